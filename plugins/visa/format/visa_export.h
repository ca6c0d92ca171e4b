// Visibility of what the VISA plug-in exports.
#pragma once

#define QUORL_VISA_API __attribute__((visibility("default")))
