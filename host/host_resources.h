// The host's own resources: the string table and the dialog template of its
// General page, carried by the host library for the program's module.
#pragma once

#include "host/host_export.h"
#include "platform/module_instance.h"

// The title of a call's property sheet.
constexpr unsigned IDS_CALL_PROPERTIES = 41190;

// The General page and its controls: a label and a read-only text for each
// of the call's number, description, status and thread.
constexpr unsigned IDD_GENERAL_PAGE = 100;
constexpr int IDC_GENERAL_NUMBER_LABEL = 1000;
constexpr int IDC_GENERAL_NUMBER = 1001;
constexpr int IDC_GENERAL_DESCRIPTION_LABEL = 1002;
constexpr int IDC_GENERAL_DESCRIPTION = 1003;
constexpr int IDC_GENERAL_STATUS_LABEL = 1004;
constexpr int IDC_GENERAL_STATUS = 1005;
constexpr int IDC_GENERAL_THREAD_LABEL = 1006;
constexpr int IDC_GENERAL_THREAD = 1007;

QUORL_CLASSES_API extern const tResourceTable g_hostResources;

// Makes the host's resources those of the program's module, where the
// framework looks after every extension library.
QUORL_CLASSES_API void RegisterHostResources();
