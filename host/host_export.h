// Visibility of the host class library's interface.
#pragma once

#define QUORL_CLASSES_API __attribute__((visibility("default")))
