// The man page's sections made from the command table, put into its
// hand-written markdown where the page marks them:
//   @QUORL_SYNOPSIS@          every command's synopsis
//   @QUORL_OPTIONS@           the program's options, each with its help
//   @QUORL_OPTIONS COMMAND@   the command's options
//   @QUORL_FILTER_GRAMMAR@    the grammar of --filter, as --help shows it
//   @PROJECT_VERSION@         quorl's version
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "quorl/command_line/command_options.h"

namespace quorl {

// page with its marks replaced; false, with error, for a mark it does not
// know. added: the options that the recorders add to quorl record.
bool FillManPage(std::string_view page, std::span<const Option> added, std::string_view version,
                 std::string& filled, std::string& error);

}  // namespace quorl
