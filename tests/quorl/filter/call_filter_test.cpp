// --filter's expressions: which calls each selects, and the messages of
// malformed ones.
#include "quorl/filter/call_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quorl::CallFacts;
using quorl::CallFilter;

// A small capture's calls, as the host knows them. Call 3 never returned;
// call 6 has no times; call 4 returned an error. Calls 7 and 8 exchange
// messages that their descriptions show only as bytes.
std::vector<CallFacts> Calls() {
  // Static because the facts returned below point to these lists, which must outlive the function.
  // A newline is written here as a backslash and an n, the same way the descriptions show it.
  static const std::vector<std::string> kNone;
  static const std::vector<std::string> kQuery{"*IDN?\\n"};
  static const std::vector<std::string> kReply{"ACME,4200\\r\\n"};
  // number, thread, function, description, status, returned, error, start, duration,
  // messages, status name
  const std::optional<double> none;
  // clang-format off
  return {
      {1, 1, "viOpen",        "viOpen (\"TCPIP0::INSTR\")", "0",          true,  false, 0.0,  0.0374, &kNone,  "VI_SUCCESS"          },
      {2, 1, "viWrite",       "viWrite (\"*IDN?\\n\", 6)",  "0",          true,  false, 0.1,  0.0015, &kNone,  "VI_SUCCESS"          },
      {3, 2, "viWaitOnEvent", "viWaitOnEvent (PXI_INTR)",   "",           false, false, 0.2,  none,   nullptr, ""                    },
      {4, 1, "viRead",        "viRead ({0x41}, 256, 36)",   "0xBFFF0015", true,  true,  1.5,  2.0,    &kNone,  "VI_ERROR_TMO"        },
      {5, 1, "viRead",        "viRead ({0x41}, 256, 1)",    "0x3FFF0005", true,  false, 3.5,  0.0100, &kNone,  "VI_SUCCESS_TERM_CHAR"},
      {6, 3, "handler",       "handler (1)",                "",           true,  false, none, none,   nullptr, ""                    },
      {7, 1, "viWrite",       "viWrite ({0x2A,0x49,...})",  "0",          true,  false, 4.0,  0.0020, &kQuery, "VI_SUCCESS"          },
      {8, 1, "viRead",        "viRead ({0x41,0x43,...})",   "0x3FFF0005", true,  false, 4.1,  0.0020, &kReply, "VI_SUCCESS_TERM_CHAR"},
  };
  // clang-format on
}

struct Selects {
  const char* expression;
  // In the order of the calls above, since the result is compared as a list.
  std::vector<unsigned> numbers;
};

// Some rows turn on missing values or exact bounds. Calls 3 and 6 have no duration, so no
// comparison of it selects them, but its negation does. Call 5 lasts exactly 10 ms: ">" leaves it
// out and ">=" takes it. Call 6 has no status text yet counts as a success, because it returned
// without an error. Status codes compare as numbers, so 0x00 finds "0". The star in a text is a
// plain character. "&&" binds tighter than "||", as the two rows with returned=no show with and
// without brackets.
const Selects kSelects[] = {
    {"function=viRead",                         {4, 5, 8}               },
    {"function=viRead,viWrite",                 {2, 4, 5, 7, 8}         },
    {"function = \"viOpen\" , handler",         {1, 6}                  },
    {"function=viread",                         {}                      },
    {"thread=2",                                {3}                     },
    {"thread=2,3",                              {3, 6}                  },
    {"thread=02",                               {3}                     },
    {"call=2-4",                                {2, 3, 4}               },
    {"call=1,5-6",                              {1, 5, 6}               },
    {"call=4-4",                                {4}                     },
    {"status=error",                            {4}                     },
    {"status=success",                          {1, 2, 5, 6, 7, 8}      },
    {"status=0xBFFF0015",                       {4}                     },
    {"status=0xbfff0015",                       {4}                     },
    {"status=0x3FFF0005,0x00",                  {1, 2, 5, 7, 8}         },
    {"status=0",                                {1, 2, 7}               },
    {"status=error,0x3FFF0005",                 {4, 5, 8}               },
    {"returned=no",                             {3}                     },
    {"returned=yes",                            {1, 2, 4, 5, 6, 7, 8}   },
    {"duration>10ms",                           {1, 4}                  },
    {"duration>=10ms",                          {1, 4, 5}               },
    {"duration<1.5ms",                          {}                      },
    {"duration<=1.5ms",                         {2}                     },
    {"duration<=1500us",                        {2}                     },
    {"duration>1",                              {4}                     },
    {"duration=2s",                             {4}                     },
    {"!duration>10ms",                          {2, 3, 5, 6, 7, 8}      },
    {"time>=1.5",                               {4, 5, 7, 8}            },
    {"time<1.5",                                {1, 2, 3}               },
    {"time<200ms",                              {1, 2}                  },
    {"text~\"*IDN?\"",                          {2, 7}                  },
    {"text~*IDN?",                              {2, 7}                  },
    {"text~\"INSTR\\\")\"",                     {1}                     },
    {"text~\"\"",                               {1, 2, 3, 4, 5, 6, 7, 8}},
    {"text~*",                                  {2, 7}                  },
    {"status=error || duration>30ms",           {1, 4}                  },
    {"status=VI_ERROR_TMO",                     {4}                     },
    {"status=vi_error_tmo,VI_SUCCESS",          {1, 2, 4, 7}            },
    {"text~\"*IDN?\\n\"",                       {2, 7}                  },
    {"text~\"ACME,4200\\r\\n\"",                {8}                     },
    {"text~\"?\\nA\"",                          {}                      },
    {"function=viRead && !status=error",        {5, 8}                  },
    {"thread=1 && (function=viOpen || call=5)", {1, 5}                  },
    {"!(thread=1)",                             {3, 6}                  },
    {"!!thread=2",                              {3}                     },
    {"thread=1 || thread=2 && returned=no",     {1, 2, 3, 4, 5, 7, 8}   },
    {"(thread=1 || thread=2) && returned=no",   {3}                     },
    {" \tcall=1 ",                              {1}                     },
    {"call=1||call=2||call=3&&thread=2",        {1, 2, 3}               },
};

TEST(CallFilter, SelectsTheCallsOfEachExpression) {
  const std::vector<CallFacts> calls = Calls();
  for (const Selects& row : kSelects) {
    std::string message;
    const auto filter = CallFilter::Parse(row.expression, message);
    // Stops the test when the expression does not parse, since the filter is used right after.
    ASSERT_TRUE(filter) << row.expression << ": " << message;
    std::vector<unsigned> selected;
    for (const CallFacts& call : calls)
      if (filter->Matches(call)) selected.push_back(call.number);
    EXPECT_EQ(selected, row.numbers) << row.expression;
  }
}

struct Malformed {
  const char* expression;
  const char* message;
};

// Columns count from 1. "duration>" is nine characters long, so its missing value is reported at
// 10, and a blank after it moves that to 11. A bad value is reported where it begins, not at the
// character that spoils it: "10xs" at 10. 4294967296 is one more than 32 bits can hold and gets
// the same message as text that is no number.
const Malformed kMalformed[] = {
    {"",                    "expected a term at column 1"                                               },
    {"   ",                 "expected a term at column 4"                                               },
    {"duration>",           "expected a value after \"duration>\" at column 10"                         },
    {"duration> ",          "expected a value after \"duration>\" at column 11"                         },
    {"duration>10xs",       "\"10xs\" is not a time (digits, a fraction, then s, ms or us) at column 10"},
    {"duration>1.ms",       "\"1.ms\" is not a time (digits, a fraction, then s, ms or us) at column 10"},
    {"time>-1",             "\"-1\" is not a time (digits, a fraction, then s, ms or us) at column 6"   },
    {"time>1e3",            "\"1e3\" is not a time (digits, a fraction, then s, ms or us) at column 6"  },
    {"colour=red",          "unknown field \"colour\" at column 1"                                      },
    {"thread",              "expected an operator after \"thread\" at column 7"                         },
    {"thread 2",            "expected an operator after \"thread\" at column 8"                         },
    {"function<viRead",     "\"function\" takes \"=\", not \"<\" at column 9"                           },
    {"text=IDN",            "\"text\" takes \"~\", not \"=\" at column 5"                               },
    {"time~1",              "\"time\" takes <, >, <=, >= or =, not \"~\" at column 5"                   },
    {"thread=0x2",          "\"0x2\" is not a thread number at column 8"                                },
    {"thread=4294967296",   "\"4294967296\" is not a thread number at column 8"                         },
    {"thread=1,",           "expected a value after \"thread=\" at column 10"                           },
    {"call=200-100",        "\"200-100\" is an empty range at column 6"                                 },
    {"call=1-",             "\"1-\" is not a call number or range N-M at column 6"                      },
    {"call=-3",             "\"-3\" is not a call number or range N-M at column 6"                      },
    {"returned=maybe",      "\"returned\" takes yes or no, not \"maybe\" at column 10"                  },
    {"text~\"*IDN?",        "unterminated text at column 6"                                             },
    {"thread=1 & thread=2", "expected \"&&\" at column 10"                                              },
    {"thread=1 | thread=2", "expected \"||\" at column 10"                                              },
    {"thread=1 thread=2",   "expected \"&&\" or \"||\" at column 10"                                    },
    {"thread=1)",           "unexpected \")\" at column 9"                                              },
    {"(thread=1",           "expected \")\" at column 10"                                               },
    {"thread=1 &&",         "expected a term at column 12"                                              },
    {"&& thread=1",         "expected a term at column 1"                                               },
    {"!",                   "expected a term at column 2"                                               },
    {"()",                  "expected a term at column 2"                                               },
    {"status=",             "expected a value after \"status=\" at column 8"                            },
};

// What a call's input record alone tells: the function, thread, number and
// start. No call an expression selects is rejected from them, and an
// expression of those terms alone is decided by them exactly.
TEST(CallFilter, TheInputRecordRejectsOnlyCallsThatCannotMatch) {
  for (const Selects& selects : kSelects) {
    SCOPED_TRACE(selects.expression);
    std::string message;
    const auto filter = CallFilter::Parse(selects.expression, message);
    ASSERT_TRUE(filter) << message;
    // An expression that looks at neither the return nor the description has nothing left open
    // once the input record is known.
    const bool inputTermsOnly = !filter->UsesOutput() && !filter->UsesDescription();
    for (const CallFacts& call : Calls()) {
      // Holds only what is copied in below; the other fields keep their defaults, as they would
      // before the call's return has been read.
      CallFacts input;
      input.number = call.number;
      input.thread = call.thread;
      input.function = call.function;
      input.start = call.start;
      if (filter->Matches(call)) {
        // The one error that would lose calls: a call turned away here would never get to the full
        // match. The reverse is allowed, so nothing is asserted for a call that does not match.
        EXPECT_TRUE(filter->MayMatchInput(input)) << call.number;
      }
      if (inputTermsOnly) {
        // thread=2, for example, must give the same answer both ways, while returned=no is held
        // only to the check above.
        EXPECT_EQ(filter->MayMatchInput(input), filter->Matches(call)) << call.number;
      }
    }
  }
  // Decided from the terms it knows, whatever the others would say.
  std::string message;
  const auto mixed = CallFilter::Parse("function=viRead && (status=error || text~x)", message);
  ASSERT_TRUE(mixed);
  CallFacts write;
  write.function = "viWrite";
  CallFacts read;
  read.function = "viRead";
  // A wrong function makes the whole "&&" false whatever the status or text turns out to be. For
  // viRead the bracket is still open, so the call must be kept.
  EXPECT_FALSE(mixed->MayMatchInput(write));
  EXPECT_TRUE(mixed->MayMatchInput(read));
  const auto either = CallFilter::Parse("function=viRead || returned=no", message);
  ASSERT_TRUE(either);
  // The function is wrong, but the call may yet turn out not to return, which would satisfy the
  // other side.
  EXPECT_TRUE(either->MayMatchInput(write));
  const auto negated = CallFilter::Parse("!(function=viWrite || status=error)", message);
  ASSERT_TRUE(negated);
  EXPECT_FALSE(negated->MayMatchInput(write));
  // Here the unknown must stay unknown through the negation. Taking the status term as true would
  // make the bracket true and the whole false, and a viRead that succeeds would be lost. For
  // viWrite the bracket is true already, so its rejection is certain.
  EXPECT_TRUE(negated->MayMatchInput(read));
}

TEST(CallFilter, MalformedExpressionsSayWhereTheyWentWrong) {
  for (const Malformed& row : kMalformed) {
    std::string message;
    EXPECT_FALSE(CallFilter::Parse(row.expression, message)) << row.expression;
    // The whole message is compared, column included, so rewording one in the parser means
    // changing its row here.
    EXPECT_EQ(message, row.message) << row.expression;
  }
}

// Nesting is bounded, since the evaluation recurses; long chains of terms
// are not nested at all.
TEST(CallFilter, NestingHasALimitAndChainsHaveNone) {
  std::string message;
  const int depth = CallFilter::kMaxDepth;
  // Exactly at the limit, which must still parse; one more bracket must not.
  const std::string fits = std::string(depth, '(') + "thread=1" + std::string(depth, ')');
  EXPECT_TRUE(CallFilter::Parse(fits, message)) << message;
  const std::string deeper = "(" + fits + ")";
  EXPECT_FALSE(CallFilter::Parse(deeper, message));
  // The column is that of the first bracket past the limit. The brackets come first in the text,
  // so it is one more than the depth.
  EXPECT_EQ(message, "nested too deeply at column " + std::to_string(depth + 1));
  // Each negation counts as a level just as a bracket does, and is reported at the same column.
  EXPECT_FALSE(CallFilter::Parse(std::string(depth + 1, '!') + "thread=1", message));
  EXPECT_EQ(message, "nested too deeply at column " + std::to_string(depth + 1));

  std::string chain = "call=1";
  // One hundred thousand terms on a single level, far past the depth limit if each term were to
  // count as nested.
  for (int i = 2; i <= 100000; ++i) chain += "||call=" + std::to_string(i);
  const auto filter = CallFilter::Parse(chain, message);
  ASSERT_TRUE(filter) << message;
  CallFacts call;
  // Only the last term selects this number, so the evaluation has to go through the whole chain;
  // the next number goes through it and finds nothing.
  call.number = 100000;
  EXPECT_TRUE(filter->Matches(call));
  call.number = 100001;
  EXPECT_FALSE(filter->Matches(call));
}

TEST(CallFilter, SaysWhatItLooksAt) {
  struct Uses {
    const char* expression;
    bool description;
    bool output;
    bool statusColumn;
    bool messages;
  };
  // Terms on function, thread, call and time need none of the four. A text term looks at messages
  // as well as the description, and negating it changes nothing. status=error needs only the
  // outcome of the call, while a given code also needs the status column and the messages. One
  // such term is enough, even beside a term that needs nothing.
  const Uses kUses[] = {
      {"function=viRead && thread=1 && call=1-9 && time>1", false, false, false, false},
      {"text~IDN",                                          true,  false, false, true },
      {"!text~IDN",                                         true,  false, false, true },
      {"returned=no",                                       false, true,  false, false},
      {"duration>1ms",                                      false, true,  false, false},
      {"status=error",                                      false, true,  false, false},
      {"thread=1 || status=0xBFFF0015",                     false, true,  true,  true },
  };
  for (const Uses& row : kUses) {
    std::string message;
    const auto filter = CallFilter::Parse(row.expression, message);
    ASSERT_TRUE(filter) << row.expression << ": " << message;
    EXPECT_EQ(filter->UsesDescription(), row.description) << row.expression;
    EXPECT_EQ(filter->UsesOutput(), row.output) << row.expression;
    EXPECT_EQ(filter->UsesStatusColumn(), row.statusColumn) << row.expression;
    EXPECT_EQ(filter->UsesMessages(), row.messages) << row.expression;
  }
}

// Every call asked about counts, whatever the evaluation looked at; copies
// of the filter (one per render step) count together.
TEST(CallFilter, NamesTheFunctionsNoCallHad) {
  std::string message;
  // viRaed is misspelt on purpose and viClose is a name that none of the sample calls has; viRead
  // is named twice.
  const auto filter = CallFilter::Parse(
      "call=1 && function=viRaed,viRead || function=viRead,handler,viClose", message);
  ASSERT_TRUE(filter) << message;
  // With no calls seen, every name would count as missing, so the list stays empty until the first
  // one is asked about.
  EXPECT_EQ(filter->UnseenFunctions(), std::vector<std::string>{}) << "asked about no call yet";
  const CallFilter copy = *filter;
  const std::vector<CallFacts> calls = Calls();
  // The calls alternate between the two filters. Call 6, the only one to handler, goes to the
  // copy, so the original can leave that name out only if both share their counts.
  for (size_t k = 0; k < calls.size(); ++k) (k % 2 ? copy : *filter).Matches(calls[k]);
  // The names come in the order the expression gives them. viRead counts as seen even though the
  // "&&" it first stands in is false for each of its calls.
  EXPECT_EQ(filter->UnseenFunctions(), (std::vector<std::string>{"viRaed", "viClose"}));
  EXPECT_EQ(copy.UnseenFunctions(), filter->UnseenFunctions());
  // An expression that names no function has nothing to report.
  EXPECT_EQ(CallFilter::Parse("call=1", message)->UnseenFunctions(), std::vector<std::string>{});
}

}  // namespace
