// Visibility of the platform stand-ins' interface.
#pragma once

#define QUORL_PLATFORM_API __attribute__((visibility("default")))
