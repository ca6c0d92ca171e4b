// The plug-in's dialog templates: its three property pages.
#pragma once

#include <cstddef>

#include "platform/module_instance.h"

// The bound is part of the declaration so that the resource table can count
// the templates while it is built as a constant.
constexpr size_t kVisaPluginDialogCount = 3;
extern const tDialogTemplate g_visaPluginDialogs[kVisaPluginDialogCount];
