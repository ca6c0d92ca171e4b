// Everything the plug-in carries besides code.
#pragma once

#include "platform/module_instance.h"

extern const tResourceTable g_visaPluginResources;
