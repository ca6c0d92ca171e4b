// The grammar of --filter, as `quorl --help` shows it (README.md shows the same).
#pragma once

#include <string_view>

namespace quorl {

// Holds the help text of --filter as one raw string, built at compile time and shared by the
// sources that include it. The text is for readers and nothing here parses it, so a change to the
// syntax or to what a term tests has to be made in the code and here alike. Line breaks,
// indentation and backslashes reach the reader as they stand, and a closing parenthesis directly
// followed by a double quote would end the literal early. By the precedence given, a || b && c
// reads as a || (b && c), and !a && b negates a alone.
inline constexpr std::string_view kFilterGrammar =
    R"(--filter EXPR (list, export, stats, timeline, view, talk) keeps the calls EXPR selects;
calls keep their numbers from the whole capture.
  EXPR  := TERM | !EXPR | (EXPR) | EXPR && EXPR | EXPR || EXPR
           (! binds tightest, then &&, then ||)
  TERM  := function=NAME[,NAME...]   the input record's function: any of the names
         | thread=N[,N...]           the thread
         | call=N[-M][,N[-M]...]     call numbers, M included
         | status=S[,S...]           S: error (a return value of type code 23 with
                                     bit 31 set), success (returned without one),
                                     the status column's value: 0xBFFF0015, or
                                     the status's name the plug-in gives: VI_ERROR_TMO
         | returned=yes|no           whether its output record was read
         | duration OP TIME          returned calls with both times only
         | time OP TIME              its start, since the capture's first time
         | text~TEXT                 TEXT is in the description, or in one of the
                                     call's messages as talk shows them (line ends
                                     as \n), literally (* and ? are characters)
  OP    := < | > | <= | >= | =
  TIME  := digits, an optional fraction, then s (the default), ms or us
  N, M  := decimal digits
  NAME, S, TEXT := a word (no blanks, none of & | ! ( ) = < > ~ , ") or a
           "quoted" text, in which \" and \\ stand for " and \
  Blanks may stand between tokens. A term on a time a call lacks is false.
  A status value and the column's compare as numbers when both are (decimal,
  or hexadecimal after 0x), else as text without regard to case.
  Example: --filter 'status=error || duration>100ms'
)";

}  // namespace quorl
