// The words of a command line read by the rows of the options it may hold:
// options anywhere before "--" (--NAME VALUE, --NAME=VALUE, -o VALUE,
// -oVALUE), arguments in their order, and a program with its arguments
// taken as they are.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorl/command_line/command_options.h"

namespace quorl {

struct OptionUse;

// What a command line gave, by option.
class Arguments {
 public:
  bool Has(const Option& option) const;
  // The value given; else the value of the option's variable, when it is set
  // and not empty; else fallback.
  std::string Text(const Option& option, std::string_view fallback = {}) const;
  // A kDecimal option's value, checked as it was read; fallback when not given.
  int64_t Decimal(const Option& option, int64_t fallback) const;
  // Every value of an argument that stands more than once, in their order.
  std::vector<int64_t> Decimals(const Option& option) const;
  // The program and its arguments (kProgram), exactly as given.
  const std::vector<std::string>& Rest() const { return m_rest; }

 private:
  friend bool ParseArguments(std::string_view, std::span<const OptionUse>,
                             std::span<const std::string>, Arguments&, std::string&);
  struct Given {
    const Option* option;
    std::string text;
    int64_t number;
  };
  std::vector<Given> m_given;
  std::vector<std::string> m_rest;
};

// Reads words by options into arguments, which may hold what an earlier
// part of the command line gave (an option given in both is given twice).
// False, with the message (without "quorl: ") in error, at the first word
// that the options do not take, or when an argument is missing; with -h,
// --help or --version given, missing arguments are not looked for. command
// names the command in messages; empty for the program's own options.
bool ParseArguments(std::string_view command, std::span<const OptionUse> options,
                    std::span<const std::string> words, Arguments& arguments, std::string& error);

// The names of an option ("-o, --output"), one by one.
std::vector<std::string_view> NamesOf(const Option& option);
// What help shows for its value: its name, or its words ("function|thread");
// an argument's name when it has no other.
std::string ValueOf(const Option& option);

}  // namespace quorl
