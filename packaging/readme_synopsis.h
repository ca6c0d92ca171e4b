// The README's synopsis: the block under "## Using quorl", every command's
// line as the command table makes it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "quorl/command_line/command_options.h"

namespace quorl {

// The lines, each ended by a line feed. added: the options that the
// recorders add to quorl record.
std::string ReadmeSynopsis(std::span<const Option> added);

// readme with the text of its synopsis block replaced by synopsis; false,
// with error, when it has no such block.
bool ReplaceReadmeSynopsis(std::string_view readme, std::string_view synopsis,
                           std::string& replaced, std::string& error);

}  // namespace quorl
