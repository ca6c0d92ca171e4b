// Every option and argument of quorl's command line, each written once: its
// names, the name of its value, what it takes (which also says how a shell
// completes it) and its help. The command table says which command takes
// which; --help, the man page's synopsis and options, the bash completion
// and the README's synopsis are all made from these rows.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

namespace quorl {

// What an option's value, or an argument, is.
enum class eTakes {
  kNothing,  // a flag, which has no value
  kText,     // any text
  kPath,     // a file's path, completed as one
  kWords,    // one of the words of the row
  kDecimal,  // a decimal number within the range of the row (decimal_argument.h)
  kCommand,  // one of quorl's commands
  kProgram,  // a program and its arguments: the rest of the command line, passed on exactly
};

struct Takes {
  eTakes kind;
  std::string_view words = {};  // kWords: separated by blanks
  int64_t min = 0;              // kDecimal: the range, both included
  int64_t max = 0;
};

inline constexpr Takes kFlag{eTakes::kNothing};
inline constexpr Takes kText{eTakes::kText};
inline constexpr Takes kPath{eTakes::kPath};
inline constexpr Takes kCommandName{eTakes::kCommand};
inline constexpr Takes kProgramAndArguments{eTakes::kProgram};
constexpr Takes Words(std::string_view words) {
  return {eTakes::kWords, words};
}
constexpr Takes Decimal(int64_t min, int64_t max) {
  return {eTakes::kDecimal, {}, min, max};
}

// How often an argument stands on the command line; an option stands at
// most once.
enum class eCount { kOne, kOptional, kOneOrMore };

// An option (its names begin with "-") or an argument (its name is what
// help shows for it).
struct Option {
  std::string_view names;  // "--json"; "-o, --output": the first is the one synopses show
  std::string_view value;  // the value's name ("PATH"), empty for a flag or a value of words
  Takes takes;
  std::string_view help;  // one line
  eCount count = eCount::kOne;
  std::string_view env = {};  // the variable whose value stands for the option not given
};

constexpr bool IsArgument(const Option& option) {
  return !option.names.starts_with('-');
}

// One row per option, aligned.
// clang-format off
inline constexpr int64_t kIntMin = std::numeric_limits<int>::min();
inline constexpr int64_t kIntMax = std::numeric_limits<int>::max();
inline constexpr int64_t kUnsignedMax = std::numeric_limits<unsigned>::max();
inline constexpr int64_t kCountMax = std::numeric_limits<int64_t>::max();

// The program's options, which also follow a command that reads a capture.
inline constexpr Option kPlugin      {"--plugin",        "PATH",               kPath,                       "The format plug-in (default: the one installed with quorl)"};
inline constexpr Option kRegistry    {"--registry",      "FILE",               kPath,                       "The settings, a registry editor export file", eCount::kOne, "QUORL_REGISTRY"};
inline constexpr Option kVersion     {"--version",       "",                   kFlag,                       "Print quorl's version and the plug-in's name, and exit"};
inline constexpr Option kHelp        {"-h, --help",      "",                   kFlag,                       "Print help, and exit"};

// Options of several commands.
inline constexpr Option kCapture     {"CAPTURE",         "",                   kPath,                       "The capture file, or - for standard input"};
inline constexpr Option kFilter      {"--filter",        "EXPR",               kText,                       "Only the calls the expression selects (see below)"};
inline constexpr Option kJson        {"--json",          "",                   kFlag,                       "One JSON object per call"};

inline constexpr Option kCsv         {"--csv",           "",                   kFlag,                       "CSV (RFC 4180) with a header row: the fields of --json"};
inline constexpr Option kTimes       {"--times",         "",                   kFlag,                       "Add the start and the duration of each call"};
inline constexpr Option kMessages    {"--messages",      "",                   kFlag,                       "Add each call's messages, as talk shows them"};
inline constexpr Option kColor       {"--color",         "WHEN",               Words("auto always never"),  "Colour: auto (on a terminal), always or never (default auto)"};
inline constexpr Option kUse         {"--use",           "N",                  Decimal(kIntMin, kIntMax),   "What the export is for (default 1)"};
inline constexpr Option kOmitBuffers {"--omit-buffers",  "",                   kFlag,                       "Leave out buffer dumps"};
inline constexpr Option kPage        {"--page",          "P",                  Decimal(kIntMin, kIntMax),   "The page to click after each sheet (from 0)"};
inline constexpr Option kBuffer      {"--buffer",        "K",                  Decimal(kIntMin, kIntMax),   "The entry to choose in the last sheet's drop-down list (from 0)"};
inline constexpr Option kClick       {"--click",         "ID",                 Decimal(kIntMin, kIntMax),   "The button to click on the last sheet"};
inline constexpr Option kCalls       {"N",               "",                   Decimal(0, kUnsignedMax),    "The calls to show, by number", eCount::kOneOrMore};
inline constexpr Option kInclusive   {"--inclusive",     "",                   kFlag,                       "A call's time includes that of the calls nested in it"};
inline constexpr Option kBy          {"--by",            "",                   Words("function thread"),    "What a row counts (default function)"};
inline constexpr Option kTimelineFile{"-o, --output",    "FILE",               kPath,                       "The file to write (default: standard output)"};
inline constexpr Option kNoArgs      {"--no-args",       "",                   kFlag,                       "Leave out each event's args, for viewers that tell events apart by them"};
inline constexpr Option kPort        {"--port",          "N",                  Decimal(0, 65535),           "The port to listen on (default: a free one)"};
inline constexpr Option kListen      {"--listen",        "ADDRESS",            kText,                       "The address to listen on (default 127.0.0.1)"};
inline constexpr Option kNoOpen      {"--no-open",       "",                   kFlag,                       "Do not open the page in a browser"};
inline constexpr Option kChannel     {"--channel",       "C",                  kText,                       "Only this channel (S1, S2, ...), or the channels of this resource"};
inline constexpr Option kBlocks      {"--blocks",        "",                   kFlag,                       "Dump the data of blocks in hexadecimal"};
inline constexpr Option kContext     {"--context",       "N",                  Decimal(0, kIntMax),         "Calls of context around changes (default 3)"};
inline constexpr Option kLimit       {"--limit",         "N",                  Decimal(0, kCountMax),       "Stop past this many differences (default 10000)"};
inline constexpr Option kTalk        {"--talk",          "",                   kFlag,                       "Compare the conversations instead of the calls"};
inline constexpr Option kCaptureA    {"CAPTURE_A",       "",                   kPath,                       "The first capture file"};
inline constexpr Option kCaptureB    {"CAPTURE_B",       "",                   kPath,                       "The second capture file"};
inline constexpr Option kRecordFile  {"-o, --output",    "CAPTURE",            kPath,                       "The capture (default quorl-capture.jsonl); NAME.gz, NAME.zst: compressed"};
inline constexpr Option kKeep        {"--keep",          "BYTES",              Decimal(0, kCountMax),       "Buffers longer than BYTES keep their first and last halves (default 65536; 0: up to 64 MiB)"};
inline constexpr Option kReplayFile  {"-o, --output",    "CAPTURE2",           kPath,                       "Record the replayed run into CAPTURE2, as quorl record does"};
inline constexpr Option kReport      {"--report",        "FILE",               kPath,                       "Write how each call was matched to FILE, as JSON lines"};
inline constexpr Option kTiming      {"--timing",        "",                   kFlag,                       "Answer each call after as long as it took in the capture"};
inline constexpr Option kProgram     {"PROGRAM",         "PROGRAM [ARGS...]",  kProgramAndArguments,        "The program to run, and its arguments, passed on as they are"};
inline constexpr Option kReplayed    {"PROGRAM",         "PROGRAM [ARGS...]",  kProgramAndArguments,        "The program to run, and its arguments, passed on as they are (none with --serve)", eCount::kOptional};
inline constexpr Option kServe       {"--serve",         "",                   kFlag,                       "Serve the capture's byte-stream channels (raw sockets) on TCP, one port each"};
inline constexpr Option kTopic       {"COMMAND",         "",                   kCommandName,                "The command to describe", eCount::kOptional};
// clang-format on

// What the program's options stand before: a command, and what it takes.
inline constexpr Option kCommandLine{"COMMAND", "COMMAND [OPTIONS] [ARGUMENTS]", kProgramAndArguments,
                                     "What to do", eCount::kOptional};

}  // namespace quorl
