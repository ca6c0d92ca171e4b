#include "quorl/filter/call_filter.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

namespace quorl {

namespace {

constexpr std::string_view kWordStops = "&|!()=<>~,\"";

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsWordChar(char c) {
  return !IsBlank(c) && kWordStops.find(c) == std::string_view::npos;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Decimal digits only, within max.
std::optional<uint64_t> Decimal(std::string_view text, uint64_t max) {
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
  return value;
}

// A status value as a number: decimal, or hexadecimal after 0x.
std::optional<uint64_t> StatusNumber(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    if (!std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }))
      return std::nullopt;
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
  }
  return Decimal(text, UINT64_MAX);
}

// Digits, an optional fraction, then an optional unit: s, ms or us.
std::optional<double> Seconds(std::string_view text) {
  // Divided, not multiplied: 1.5ms is then the double nearest 0.0015, as
  // the same time written in seconds is.
  struct Unit {
    std::string_view suffix;
    double perSecond;
  };
  static constexpr Unit kUnits[] = {
      {"ms", 1e3},
      {"us", 1e6},
      {"s",  1  },
  };
  double perSecond = 1;
  for (const Unit& unit : kUnits) {
    if (text.size() > unit.suffix.size() && text.ends_with(unit.suffix)) {
      text.remove_suffix(unit.suffix.size());
      perSecond = unit.perSecond;
      break;
    }
  }
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  const auto digits = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (whole.empty() || !digits(whole) ||
      (point != std::string_view::npos && (fraction.empty() || !digits(fraction))))
    return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value / perSecond;
}

}  // namespace

// Recursive descent over the expression's characters; each message names
// the column (from 1) where the expression went wrong.
class FilterParser {
 public:
  FilterParser(std::string_view text, CallFilter& filter, std::string& message)
      : m_text(text), m_filter(filter), m_message(message) {}

  bool Parse() {
    const auto root = Or(0);
    if (!root) return false;
    SkipBlanks();
    if (m_at < m_text.size()) {
      if (m_text[m_at] == ')') return Fail("unexpected \")\"", m_at);
      return Fail("expected \"&&\" or \"||\"", m_at);
    }
    m_filter.m_root = *root;
    return true;
  }

 private:
  using Field = CallFilter::Field;
  using Compare = CallFilter::Compare;
  using Op = CallFilter::Op;

  struct Value {
    std::string text;
    size_t column = 0;  // where it starts, from 0
  };

  std::optional<int> Or(int depth) {
    return Chain(depth, Op::kOr, "||", [this](int d) { return And(d); });
  }

  std::optional<int> And(int depth) {
    return Chain(depth, Op::kAnd, "&&", [this](int d) { return Unary(d); });
  }

  // Operands joined by one connective, as one node when there are several.
  template <typename Next>
  std::optional<int> Chain(int depth, Op op, std::string_view connective, Next next) {
    auto first = next(depth);
    if (!first) return std::nullopt;
    std::vector<int> operands{*first};
    for (;;) {
      SkipBlanks();
      if (m_at >= m_text.size() || m_text[m_at] != connective[0]) break;
      if (m_at + 1 >= m_text.size() || m_text[m_at + 1] != connective[1]) {
        Fail("expected \"" + std::string(connective) + "\"", m_at);
        return std::nullopt;
      }
      m_at += 2;
      auto operand = next(depth);
      if (!operand) return std::nullopt;
      operands.push_back(*operand);
    }
    if (operands.size() == 1) return operands.front();
    return Add(CallFilter::Node{op, -1, std::move(operands)});
  }

  std::optional<int> Unary(int depth) {
    SkipBlanks();
    if (m_at < m_text.size() && (m_text[m_at] == '!' || m_text[m_at] == '(')) {
      if (depth >= CallFilter::kMaxDepth) {
        Fail("nested too deeply", m_at);
        return std::nullopt;
      }
    }
    if (m_at < m_text.size() && m_text[m_at] == '!') {
      ++m_at;
      auto operand = Unary(depth + 1);
      if (!operand) return std::nullopt;
      return Add(CallFilter::Node{Op::kNot, -1, {*operand}});
    }
    if (m_at < m_text.size() && m_text[m_at] == '(') {
      ++m_at;
      auto inner = Or(depth + 1);
      if (!inner) return std::nullopt;
      SkipBlanks();
      if (m_at >= m_text.size() || m_text[m_at] != ')') {
        Fail("expected \")\"", m_at);
        return std::nullopt;
      }
      ++m_at;
      return inner;
    }
    return Term();
  }

  std::optional<int> Term() {
    SkipBlanks();
    const size_t start = m_at;
    while (m_at < m_text.size() && IsWordChar(m_text[m_at])) ++m_at;
    const std::string_view name = m_text.substr(start, m_at - start);
    if (name.empty()) {
      Fail("expected a term", start);
      return std::nullopt;
    }
    struct Named {
      std::string_view name;
      Field field;
    };
    static constexpr Named kFields[] = {
        {"function", Field::kFunction},
        {"thread",   Field::kThread  },
        {"call",     Field::kCall    },
        {"status",   Field::kStatus  },
        {"returned", Field::kReturned},
        {"duration", Field::kDuration},
        {"time",     Field::kTime    },
        {"text",     Field::kText    },
    };
    const auto* named = std::find_if(std::begin(kFields), std::end(kFields),
                                     [name](const Named& n) { return n.name == name; });
    if (named == std::end(kFields)) {
      Fail("unknown field \"" + std::string(name) + "\"", start);
      return std::nullopt;
    }
    CallFilter::Term term;
    term.field = named->field;
    SkipBlanks();
    const size_t opStart = m_at;
    const std::optional<Compare> compare = Operator();
    const std::string_view op = m_text.substr(opStart, m_at - opStart);
    if (op.empty()) {
      Fail("expected an operator after \"" + std::string(name) + "\"", opStart);
      return std::nullopt;
    }
    const bool ordered = term.field == Field::kDuration || term.field == Field::kTime;
    const std::string_view wanted = term.field == Field::kText ? "~" : "=";
    if (!compare || (ordered ? op == "~" : op != wanted)) {
      Fail("\"" + std::string(name) + "\" takes " +
               (ordered ? std::string("<, >, <=, >= or =") : "\"" + std::string(wanted) + "\"") +
               ", not \"" + std::string(op) + "\"",
           opStart);
      return std::nullopt;
    }
    term.compare = *compare;
    const std::string after = std::string(name) + std::string(op);
    std::vector<Value> values;
    const bool list = term.field == Field::kFunction || term.field == Field::kThread ||
                      term.field == Field::kCall || term.field == Field::kStatus;
    do {
      auto value = ReadValue(after);
      if (!value) return std::nullopt;
      values.push_back(std::move(*value));
    } while (list && Comma());
    if (!Fill(term, values)) return std::nullopt;
    m_filter.m_terms.push_back(std::move(term));
    return Add(CallFilter::Node{Op::kTerm, static_cast<int>(m_filter.m_terms.size() - 1), {}});
  }

  // The operator at the current place, if it is one; ~ too, which only text takes.
  std::optional<Compare> Operator() {
    if (m_at >= m_text.size()) return std::nullopt;
    const char c = m_text[m_at];
    const bool equalNext = m_at + 1 < m_text.size() && m_text[m_at + 1] == '=';
    switch (c) {
      case '=':
        ++m_at;
        return Compare::kEqual;
      case '~':
        ++m_at;
        return Compare::kEqual;
      case '<':
        m_at += equalNext ? 2 : 1;
        return equalNext ? Compare::kLessOrEqual : Compare::kLess;
      case '>':
        m_at += equalNext ? 2 : 1;
        return equalNext ? Compare::kGreaterOrEqual : Compare::kGreater;
      default:
        return std::nullopt;
    }
  }

  bool Comma() {
    SkipBlanks();
    if (m_at < m_text.size() && m_text[m_at] == ',') {
      ++m_at;
      return true;
    }
    return false;
  }

  // A word or a quoted text.
  std::optional<Value> ReadValue(const std::string& after) {
    SkipBlanks();
    Value value;
    value.column = m_at;
    if (m_at < m_text.size() && m_text[m_at] == '"') {
      ++m_at;
      for (;;) {
        if (m_at >= m_text.size()) {
          Fail("unterminated text", value.column);
          return std::nullopt;
        }
        const char c = m_text[m_at++];
        if (c == '"') break;
        if (c == '\\' && m_at < m_text.size() && (m_text[m_at] == '"' || m_text[m_at] == '\\'))
          value.text += m_text[m_at++];
        else
          value.text += c;
      }
      return value;
    }
    while (m_at < m_text.size() && IsWordChar(m_text[m_at])) value.text += m_text[m_at++];
    if (value.text.empty()) {
      Fail("expected a value after \"" + after + "\"", value.column);
      return std::nullopt;
    }
    return value;
  }

  bool Fill(CallFilter::Term& term, const std::vector<Value>& values) {
    for (const Value& value : values) {
      const std::string quoted = "\"" + value.text + "\"";
      switch (term.field) {
        case Field::kFunction:
        case Field::kText:
          term.texts.push_back(value.text);
          break;
        case Field::kStatus:
          if (value.text == "error")
            term.wantError = true;
          else if (value.text == "success")
            term.wantSuccess = true;
          else
            term.texts.push_back(value.text);
          break;
        case Field::kReturned:
          if (value.text != "yes" && value.text != "no")
            return Fail("\"returned\" takes yes or no, not " + quoted, value.column);
          term.yes = value.text == "yes";
          break;
        case Field::kThread: {
          const auto number = Decimal(value.text, UINT32_MAX);
          if (!number) return Fail(quoted + " is not a thread number", value.column);
          term.ranges.push_back({*number, *number});
          break;
        }
        case Field::kCall: {
          const size_t dash = value.text.find('-');
          const auto first = Decimal(value.text.substr(0, dash), UINT32_MAX);
          const auto last =
              dash == std::string::npos
                  ? first
                  : Decimal(std::string_view(value.text).substr(dash + 1), UINT32_MAX);
          if (!first || !last)
            return Fail(quoted + " is not a call number or range N-M", value.column);
          if (*last < *first) return Fail(quoted + " is an empty range", value.column);
          term.ranges.push_back({*first, *last});
          break;
        }
        case Field::kDuration:
        case Field::kTime: {
          const auto seconds = Seconds(value.text);
          if (!seconds)
            return Fail(quoted + " is not a time (digits, a fraction, then s, ms or us)",
                        value.column);
          term.seconds = *seconds;
          break;
        }
      }
    }
    return true;
  }

  int Add(CallFilter::Node node) {
    m_filter.m_nodes.push_back(std::move(node));
    return static_cast<int>(m_filter.m_nodes.size() - 1);
  }

  void SkipBlanks() {
    while (m_at < m_text.size() && IsBlank(m_text[m_at])) ++m_at;
  }

  bool Fail(const std::string& what, size_t at) {
    m_message = what + " at column " + std::to_string(at + 1);
    return false;
  }

  std::string_view m_text;
  size_t m_at = 0;
  CallFilter& m_filter;
  std::string& m_message;
};

std::optional<CallFilter> CallFilter::Parse(std::string_view expression, std::string& message) {
  CallFilter filter;
  if (!FilterParser(expression, filter, message).Parse()) return std::nullopt;
  std::vector<std::string> names;
  for (const Term& term : filter.m_terms)
    if (term.field == Field::kFunction)
      for (const std::string& name : term.texts)
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  if (!names.empty()) {
    filter.m_seen = std::make_shared<tSeen>();
    filter.m_seen->seen = std::make_unique<std::atomic<bool>[]>(names.size());
    filter.m_seen->left = names.size();
    filter.m_seen->names = std::move(names);
  }
  return filter;
}

void CallFilter::NoteFunction(std::string_view function) const {
  tSeen& seen = *m_seen;
  if (!seen.asked.load(std::memory_order_relaxed))
    seen.asked.store(true, std::memory_order_relaxed);
  if (seen.left.load(std::memory_order_relaxed) == 0) return;
  for (size_t k = 0; k < seen.names.size(); ++k)
    if (seen.names[k] == function && !seen.seen[k].exchange(true, std::memory_order_relaxed))
      seen.left.fetch_sub(1, std::memory_order_relaxed);
}

std::vector<std::string> CallFilter::UnseenFunctions() const {
  std::vector<std::string> unseen;
  if (!m_seen || !m_seen->asked.load()) return unseen;
  for (size_t k = 0; k < m_seen->names.size(); ++k)
    if (!m_seen->seen[k].load()) unseen.push_back(m_seen->names[k]);
  return unseen;
}

bool CallFilter::Matches(const CallFacts& call) const {
  // Every call is noted, whatever the evaluation looks at.
  if (m_seen) NoteFunction(call.function);
  return Evaluate(m_root, call);
}

bool CallFilter::Evaluate(int index, const CallFacts& call) const {
  const Node& node = m_nodes[static_cast<size_t>(index)];
  switch (node.op) {
    case Op::kTerm:
      return TermMatches(m_terms[static_cast<size_t>(node.term)], call);
    case Op::kNot:
      return !Evaluate(node.operands.front(), call);
    case Op::kAnd:
      return std::all_of(node.operands.begin(), node.operands.end(),
                         [&](int operand) { return Evaluate(operand, call); });
    case Op::kOr:
      return std::any_of(node.operands.begin(), node.operands.end(),
                         [&](int operand) { return Evaluate(operand, call); });
  }
  return false;
}

bool CallFilter::TermMatches(const Term& term, const CallFacts& call) {
  const auto inRanges = [&term](uint64_t value) {
    return std::any_of(term.ranges.begin(), term.ranges.end(),
                       [value](const Range& r) { return value >= r.first && value <= r.last; });
  };
  const auto compare = [&term](std::optional<double> value) {
    if (!value) return false;
    switch (term.compare) {
      case Compare::kLess:
        return *value < term.seconds;
      case Compare::kGreater:
        return *value > term.seconds;
      case Compare::kLessOrEqual:
        return *value <= term.seconds;
      case Compare::kGreaterOrEqual:
        return *value >= term.seconds;
      case Compare::kEqual:
        return *value == term.seconds;
    }
    return false;
  };
  switch (term.field) {
    case Field::kFunction:
      return std::find(term.texts.begin(), term.texts.end(), call.function) != term.texts.end();
    case Field::kThread:
      return inRanges(call.thread);
    case Field::kCall:
      return inRanges(call.number);
    case Field::kStatus: {
      if (term.wantError && call.error) return true;
      if (term.wantSuccess && call.returned && !call.error) return true;
      const auto columnNumber = StatusNumber(call.status);
      return std::any_of(term.texts.begin(), term.texts.end(), [&](const std::string& text) {
        if (!call.statusName.empty() && EqualNoCase(text, call.statusName)) return true;
        if (call.status.empty()) return false;
        const auto number = StatusNumber(text);
        if (number && columnNumber) return *number == *columnNumber;
        return EqualNoCase(text, call.status);
      });
    }
    case Field::kReturned:
      return call.returned == term.yes;
    case Field::kDuration:
      return call.returned && compare(call.duration);
    case Field::kTime:
      return compare(call.start);
    case Field::kText: {
      const std::string& text = term.texts.front();
      if (call.description.find(text) != std::string_view::npos) return true;
      return call.messages && std::any_of(call.messages->begin(), call.messages->end(),
                                          [&text](const std::string& message) {
                                            return message.find(text) != std::string::npos;
                                          });
    }
  }
  return false;
}

bool CallFilter::UsesDescription() const {
  return std::any_of(m_terms.begin(), m_terms.end(),
                     [](const Term& term) { return term.field == Field::kText; });
}

bool CallFilter::UsesOutput() const {
  return std::any_of(m_terms.begin(), m_terms.end(), [](const Term& term) {
    return term.field == Field::kStatus || term.field == Field::kReturned ||
           term.field == Field::kDuration;
  });
}

bool CallFilter::UsesMessages() const {
  return UsesDescription() || UsesStatusColumn();
}

bool CallFilter::UsesStatusColumn() const {
  return std::any_of(m_terms.begin(), m_terms.end(), [](const Term& term) {
    return term.field == Field::kStatus && !term.texts.empty();
  });
}

}  // namespace quorl
