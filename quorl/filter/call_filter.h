// --filter: which calls a command shows, as an expression over what the host
// knows of each call.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorl {

// What the host knows of one call, for a filter to test.
struct CallFacts {
  unsigned number = 0;  // its number in the whole capture, from 1
  unsigned thread = 0;
  std::string_view function;       // the input record's function name
  std::string_view description;    // the list's description, as the plug-in gave it
  std::string_view status;         // the list's status column
  bool returned = false;           // its output record was read
  bool error = false;              // the return value: type code 23, bit 31 set
  std::optional<double> start;     // seconds since the capture's first time
  std::optional<double> duration;  // seconds; returned calls with times only
  // What the plug-in's conversation extension tells, when the filter asks
  // for it (UsesMessages): the call's messages as talk shows them (line ends
  // as \n) and its status's name ("VI_ERROR_TMO"). Null and empty else.
  const std::vector<std::string>* messages = nullptr;
  std::string_view statusName;
};

// An expression of the grammar in filter_grammar.h, parsed once and tested
// against each call.
class CallFilter {
 public:
  // A parsed expression, or nullopt with `message` set to the text that
  // follows "quorl: --filter: " (e.g. `expected a value after "duration>" at column 10`).
  static std::optional<CallFilter> Parse(std::string_view expression, std::string& message);
  bool Matches(const CallFacts& call) const;
  // Whether Matches looks at the description / at what the output record brings
  // (returned, error, status, duration), so a caller can skip work it does not need.
  bool UsesDescription() const;
  bool UsesOutput() const;
  // Whether Matches looks at the status column's text (status=VALUE).
  bool UsesStatusColumn() const;
  // False when a call with this input record matches for no output and no
  // description: its terms on the function, thread, call and time (set in
  // input, with the number it will get) reject it whatever the others say.
  // Defined in input_terms.cpp, beside Matches.
  bool MayMatchInput(const CallFacts& input) const;
  // Whether Matches looks at the messages and the status's name (text~,
  // status=VALUE), which the plug-in's conversation extension gives.
  bool UsesMessages() const;

  // The names of function= terms that none of the calls Matches was asked
  // about had, in the expression's order; empty when it was asked about none.
  std::vector<std::string> UnseenFunctions() const;

  // The deepest nesting of parentheses and "!" taken: the evaluation recurses.
  static constexpr int kMaxDepth = 64;

 private:
  friend class FilterParser;

  enum class Field { kFunction, kThread, kCall, kStatus, kReturned, kDuration, kTime, kText };
  enum class Compare { kLess, kGreater, kLessOrEqual, kGreaterOrEqual, kEqual };
  struct Range {
    uint64_t first = 0;
    uint64_t last = 0;
  };
  struct Term {
    Field field = Field::kFunction;
    Compare compare = Compare::kEqual;
    std::vector<std::string> texts;  // function, status and text values
    std::vector<Range> ranges;       // thread and call numbers
    bool wantError = false;          // status=error among the values
    bool wantSuccess = false;        // status=success among the values
    bool yes = false;                // returned=yes
    double seconds = 0;              // duration and time
  };
  enum class Op { kTerm, kNot, kAnd, kOr };
  // And and or hold all their operands at once, so that a long chain of
  // terms does not make a deep tree.
  struct Node {
    Op op = Op::kTerm;
    int term = -1;              // kTerm's
    std::vector<int> operands;  // the nodes of kNot (one), kAnd and kOr
  };

  bool Evaluate(int node, const CallFacts& call) const;
  static bool TermMatches(const Term& term, const CallFacts& call);

  void NoteFunction(std::string_view function) const;

  std::vector<Term> m_terms;
  std::vector<Node> m_nodes;
  int m_root = -1;
  // The function names the terms take, and which of them calls had: shared
  // by the filter's copies, which render steps may use on several threads.
  struct tSeen {
    std::vector<std::string> names;
    std::unique_ptr<std::atomic<bool>[]> seen;
    std::atomic<size_t> left{0};
    std::atomic<bool> asked{false};
  };
  std::shared_ptr<tSeen> m_seen;
};

}  // namespace quorl
