// `quorl stats`: where the time went, per function or per thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "quorl/calls/capture_session.h"
#include "quorl/filter/call_filter.h"
#include "quorl/io/output_sink.h"

namespace quorl {

struct StatsOptions {
  bool byThread = false;  // rows per thread, not per function
  bool json = false;
  bool inclusive = false;  // a call's time with the time of the calls nested in it
  bool csv = false;        // the fields of json as CSV, with a header row
};

// The columns of stats --csv: every field of stats --json, per function or
// per thread.
inline constexpr std::string_view kStatsCsvColumns[] = {
    "function", "calls", "errors", "not_returned", "total", "mean", "max", "share"};
inline constexpr std::string_view kStatsByThreadCsvColumns[] = {
    "thread", "calls", "errors", "not_returned", "total", "mean", "max", "share"};

// A call's own time: its duration less the durations of the calls nested in
// it (the calls of its thread at a greater indent that complete while it
// runs). Calls are given as they complete, inner first, every call of the
// capture whether it is counted or not.
class OwnTime {
 public:
  std::optional<double> Of(unsigned thread, int indent, std::optional<double> duration);

 private:
  // Per thread and indent: the time of the calls completed there that the
  // call they are nested in has not taken yet.
  std::map<unsigned, std::map<int, double>> m_nested;
};

// The rows of the table, added call by call.
class CallStats {
 public:
  explicit CallStats(bool byThread) : m_byThread(byThread) {}

  void Add(std::string_view function, unsigned thread, bool error, bool returned,
           std::optional<double> duration);

  // Text form: a heading, one row per function or thread by total time
  // (largest first), then the total row; columns aligned, trailing blanks
  // trimmed. JSON: one object per row and line, the total row's key null.
  std::string Text() const;
  std::string Json() const;
  std::string Csv() const;

 private:
  struct Row {
    uint64_t calls = 0;
    uint64_t errors = 0;
    uint64_t notReturned = 0;
    uint64_t timed = 0;  // calls with a duration
    double total = 0;
    std::optional<double> max;
  };
  using tKey = std::pair<unsigned, std::string>;  // the thread, or the function

  // The rows in their order, and the total row.
  std::vector<std::pair<const tKey*, const Row*>> Sorted() const;
  Row Total() const;

  bool m_byThread;
  std::map<tKey, Row> m_rows;
};

// Reads the capture and writes its table to out; the exit status as for list.
int RunStats(const SessionOptions& session, const std::optional<CallFilter>& filter,
             const StatsOptions& options, OutputSink& out, std::ostream& diagnostics);

}  // namespace quorl
