// quorl's bash completion, made from the command table: the commands, each
// command's options, what each option and argument takes.
#pragma once

#include <span>
#include <string>

#include "quorl/command_line/command_options.h"

namespace quorl {

// The completion script: a function _quorl and its "complete -F". added:
// the options that the recorders add to quorl record.
std::string BashCompletion(std::span<const Option> added);

}  // namespace quorl
