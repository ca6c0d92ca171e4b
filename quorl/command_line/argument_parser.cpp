#include "quorl/command_line/argument_parser.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "quorl/command_line/decimal_argument.h"
#include "quorl/command_line/nearest_names.h"
#include "quorl/command_table.h"

namespace quorl {
namespace {

// "list: " before a message about a command's words; nothing for the
// program's own.
std::string Of(std::string_view command) {
  return command.empty() ? std::string() : std::string(command) + ": ";
}

// An option's word: "-" alone is standard input, and "-1" a number.
bool IsOptionWord(std::string_view word) {
  return word.size() > 1 && word[0] == '-' && !(word[1] >= '0' && word[1] <= '9');
}

const Option* Named(std::span<const OptionUse> options, std::string_view name) {
  for (const OptionUse& use : options) {
    if (IsArgument(use.option)) continue;
    for (const std::string_view each : NamesOf(use.option))
      if (each == name) return &use.option;
  }
  return nullptr;
}

// Suggestions are sought among the names without their dashes, so that
// "-x" is not taken for a slip of "-h".
std::string UnknownOption(std::string_view command, std::span<const OptionUse> options,
                          std::string_view name) {
  std::vector<std::string_view> bare;
  for (const OptionUse& use : options) {
    if (IsArgument(use.option)) continue;
    for (const std::string_view each : NamesOf(use.option))
      bare.push_back(each.substr(each.find_first_not_of('-')));
  }
  std::vector<std::string_view> nearest =
      NearestNames(name.substr(std::min(name.find_first_not_of('-'), name.size())), bare);
  std::vector<std::string> named;
  for (const std::string_view each : nearest)
    named.push_back((each.size() == 1 ? "-" : "--") + std::string(each));
  const std::vector<std::string_view> views(named.begin(), named.end());
  const std::string hint = !views.empty() ? DidYouMean(views)
                           : command.empty()
                               ? std::string("; quorl --help shows the options")
                               : "; quorl help " + std::string(command) + " shows the options";
  return Of(command) + "unknown option \"" + std::string(name) + "\"" + hint;
}

// The value checked against what the option takes: the number it is, for
// a decimal one; nothing, with error set, when it is not taken.
std::optional<int64_t> Checked(const Option& option, std::string_view name, std::string_view value,
                               std::string& error) {
  const Takes& takes = option.takes;
  if (takes.kind == eTakes::kDecimal) return ParseDecimal(name, value, takes.min, takes.max, error);
  if (takes.kind == eTakes::kWords) {
    std::string words;
    bool found = false;
    for (std::string_view rest = takes.words; !rest.empty();) {
      const size_t blank = std::min(rest.find(' '), rest.size());
      const std::string_view word = rest.substr(0, blank);
      found = found || word == value;
      words += (words.empty() ? "" : ", ") + std::string(word);
      rest.remove_prefix(std::min(blank + 1, rest.size()));
    }
    if (!found) {
      error = std::string(name) + ": \"" + std::string(value) + "\" is not one of " + words;
      return std::nullopt;
    }
  }
  return 0;
}

}  // namespace

std::vector<std::string_view> NamesOf(const Option& option) {
  std::vector<std::string_view> names;
  for (std::string_view rest = option.names; !rest.empty();) {
    const size_t comma = std::min(rest.find(", "), rest.size());
    names.push_back(rest.substr(0, comma));
    rest.remove_prefix(std::min(comma + 2, rest.size()));
  }
  return names;
}

std::string ValueOf(const Option& option) {
  if (!option.value.empty()) return std::string(option.value);
  if (IsArgument(option)) return std::string(option.names);
  std::string words(option.takes.words);
  std::replace(words.begin(), words.end(), ' ', '|');
  return words;
}

bool Arguments::Has(const Option& option) const {
  return std::any_of(m_given.begin(), m_given.end(),
                     [&option](const Given& given) { return given.option == &option; });
}

std::string Arguments::Text(const Option& option, std::string_view fallback) const {
  for (const Given& given : m_given)
    if (given.option == &option) return given.text;
  if (!option.env.empty()) {
    const std::string variable(option.env);
    const char* value = std::getenv(variable.c_str());
    if (value != nullptr && *value != '\0') return value;
  }
  return std::string(fallback);
}

int64_t Arguments::Decimal(const Option& option, int64_t fallback) const {
  for (const Given& given : m_given)
    if (given.option == &option) return given.number;
  return fallback;
}

std::vector<int64_t> Arguments::Decimals(const Option& option) const {
  std::vector<int64_t> numbers;
  for (const Given& given : m_given)
    if (given.option == &option) numbers.push_back(given.number);
  return numbers;
}

bool ParseArguments(std::string_view command, std::span<const OptionUse> options,
                    std::span<const std::string> words, Arguments& arguments, std::string& error) {
  arguments.m_rest.clear();
  std::vector<const Option*> positional;
  for (const OptionUse& use : options)
    if (IsArgument(use.option)) positional.push_back(&use.option);
  size_t next = 0;  // the argument the next word is
  bool optionsEnded = false;
  for (size_t at = 0; at < words.size(); ++at) {
    const std::string_view word = words[at];
    if (!optionsEnded && word == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && IsOptionWord(word)) {
      // --NAME=VALUE, or -oVALUE for a short option that takes a value.
      std::string_view name = word;
      std::optional<std::string_view> value;
      if (word.starts_with("--")) {
        if (const size_t equals = word.find('='); equals != std::string_view::npos) {
          name = word.substr(0, equals);
          value = word.substr(equals + 1);
        }
      } else if (word.size() > 2) {
        name = word.substr(0, 2);
        value = word.substr(2);
      }
      const Option* option = Named(options, name);
      if (option == nullptr ||
          (value && !word.starts_with("--") && option->takes.kind == eTakes::kNothing)) {
        error = UnknownOption(command, options, word.starts_with("--") ? name : word);
        return false;
      }
      if (option->takes.kind == eTakes::kNothing) {
        if (value) {
          error = std::string(name) + ": takes no value";
          return false;
        }
      } else if (!value) {
        if (at + 1 == words.size()) {
          error = std::string(name) + ": no value given (" + std::string(name) + " " +
                  ValueOf(*option) + ")";
          return false;
        }
        value = words[++at];
      }
      if (arguments.Has(*option)) {
        error = std::string(name) + ": given twice";
        return false;
      }
      const std::optional<int64_t> number =
          Checked(*option, name, value.value_or(std::string_view()), error);
      if (!number) return false;
      arguments.m_given.push_back({option, std::string(value.value_or("")), *number});
      continue;
    }
    if (next == positional.size()) {
      error = Of(command) + "unexpected argument \"" + std::string(word) + "\"";
      return false;
    }
    const Option& argument = *positional[next];
    if (argument.takes.kind == eTakes::kProgram) {
      arguments.m_rest.assign(words.begin() + static_cast<std::ptrdiff_t>(at), words.end());
      next = positional.size();
      break;
    }
    const std::optional<int64_t> number = Checked(argument, argument.names, word, error);
    if (!number) return false;
    arguments.m_given.push_back({&argument, std::string(word), *number});
    if (argument.count != eCount::kOneOrMore) ++next;
  }
  if (arguments.Has(kHelp) || arguments.Has(kVersion)) return true;
  for (; next < positional.size(); ++next) {
    const Option& argument = *positional[next];
    const bool given = argument.count == eCount::kOneOrMore && arguments.Has(argument);
    if (argument.count == eCount::kOptional || given) continue;
    error = Of(command) + std::string(argument.names) + " is missing";
    return false;
  }
  return true;
}

}  // namespace quorl
