// The plug-in's string table, sorted by id, and the resource table that
// carries it with the dialog templates.
#include <iterator>

#include "platform/module_instance.h"
#include "plugins/visa/res/plugin_dialogs.h"
#include "plugins/visa/res/plugin_resources.h"
#include "plugins/visa/res/resource_ids.h"

namespace {

constexpr tStringResource kStrings[] = {
    {IDS_NO_HELP_AVAILABLE,           "No help is available for this message."},
    {IDS_BUFFER_CONTENTS,             "Buffer Contents"                       },
    {IDS_BUFFER_CONTENTS_ABBREVIATED, "Buffer Contents (Abbreviated)"         },
    {IDS_FUNCTION_RETURNED,           "Function returned:"                    },
    {IDS_STATUS_DESCRIPTION,          "Status description:"                   },
    {IDS_COLUMN_PARAMETER,            "Parameter"                             },
    {IDS_COLUMN_VALUE,                "Value"                                 },
    {IDS_STATUS_LINE_FORMAT,          "Status: %s"                            },
};

}  // namespace

const tResourceTable g_visaPluginResources = {kStrings, std::size(kStrings), g_visaPluginDialogs,
                                              kVisaPluginDialogCount};
