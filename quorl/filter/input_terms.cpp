// The filter's terms that a call's input record decides alone, so that a call
// they reject is never described.
#include <algorithm>

#include "quorl/filter/call_filter.h"

namespace quorl {

namespace {
enum class Known { kNo, kYes, kUnknown };
}  // namespace

bool CallFilter::MayMatchInput(const CallFacts& input) const {
  // A call rejected here is a call of its function all the same.
  if (m_seen) NoteFunction(input.function);
  // Three-valued: a term on what the output or the description brings is
  // unknown, and only what the known terms settle is decided.
  const auto decide = [&](const auto& self, int index) -> Known {
    const Node& node = m_nodes[static_cast<size_t>(index)];
    if (node.op == Op::kTerm) {
      const Term& term = m_terms[static_cast<size_t>(node.term)];
      const bool known = term.field == Field::kFunction || term.field == Field::kThread ||
                         term.field == Field::kCall || term.field == Field::kTime;
      if (!known) return Known::kUnknown;
      return TermMatches(term, input) ? Known::kYes : Known::kNo;
    }
    if (node.op == Op::kNot) {
      const Known operand = self(self, node.operands.front());
      if (operand == Known::kUnknown) return operand;
      return operand == Known::kYes ? Known::kNo : Known::kYes;
    }
    // And is decided by a no, or by all yes; or the other way round.
    const Known decisive = node.op == Op::kAnd ? Known::kNo : Known::kYes;
    Known result = node.op == Op::kAnd ? Known::kYes : Known::kNo;
    for (const int operand : node.operands) {
      const Known value = self(self, operand);
      if (value == decisive) return decisive;
      if (value == Known::kUnknown) result = Known::kUnknown;
    }
    return result;
  };
  return m_root < 0 || decide(decide, m_root) != Known::kNo;
}

}  // namespace quorl
