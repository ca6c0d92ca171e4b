#include "quorl/commands/stats_command.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "capture/control_bytes.h"
#include "quorl/calls/call_selection.h"
#include "quorl/calls/call_timing.h"
#include "quorl/io/csv_writer.h"
#include "quorl/io/json_writer.h"

namespace quorl {

using nQuorlLog210::CZebCall;

void CallStats::Add(std::string_view function, unsigned thread, bool error, bool returned,
                    std::optional<double> duration) {
  Row& row =
      m_byThread ? m_rows[tKey{thread, std::string()}] : m_rows[tKey{0, std::string(function)}];
  ++row.calls;
  if (error) ++row.errors;
  if (!returned) ++row.notReturned;
  if (duration) {
    ++row.timed;
    row.total += *duration;
    row.max = row.max ? std::max(*row.max, *duration) : *duration;
  }
}

std::vector<std::pair<const CallStats::tKey*, const CallStats::Row*>> CallStats::Sorted() const {
  std::vector<std::pair<const tKey*, const Row*>> rows;
  rows.reserve(m_rows.size());
  for (const auto& [key, row] : m_rows) rows.emplace_back(&key, &row);
  // By total time, then by calls; the map's order, by name or number, last.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    if (a.second->total != b.second->total) return a.second->total > b.second->total;
    return a.second->calls > b.second->calls;
  });
  return rows;
}

CallStats::Row CallStats::Total() const {
  Row total;
  for (const auto& [key, row] : m_rows) {
    total.calls += row.calls;
    total.errors += row.errors;
    total.notReturned += row.notReturned;
    total.timed += row.timed;
    total.total += row.total;
    if (row.max) total.max = total.max ? std::max(*total.max, *row.max) : *row.max;
  }
  return total;
}

std::optional<double> OwnTime::Of(unsigned thread, int indent, std::optional<double> duration) {
  std::map<int, double>& nested = m_nested[thread];
  double inner = 0;
  const auto deeper = nested.upper_bound(indent);
  for (auto entry = deeper; entry != nested.end(); ++entry) inner += entry->second;
  nested.erase(deeper, nested.end());
  if (!duration) return std::nullopt;
  nested[indent] += *duration;
  // Clocks that step back must not make a time negative.
  return std::max(0.0, *duration - inner);
}

namespace {

std::optional<double> Mean(uint64_t timed, double total) {
  if (timed == 0) return std::nullopt;
  return total / static_cast<double>(timed);
}

// None for a row without times, or when no call took any time.
std::optional<double> Share(uint64_t timed, double part, double whole) {
  if (timed == 0 || !(whole > 0)) return std::nullopt;
  return part / whole;
}

// Cells of a table, the first column left-aligned, the others right-aligned,
// two blanks between columns.
std::string Aligned(const std::vector<std::vector<std::string>>& cells) {
  std::vector<size_t> widths;
  for (const auto& row : cells) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  std::string text;
  for (const auto& row : cells) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      const std::string padding(widths[i] - row[i].size(), ' ');
      if (i > 0) line += "  ";
      line += i == 0 ? row[i] + padding : padding + row[i];
    }
    line.erase(line.find_last_not_of(' ') + 1);
    text += line;
    text += '\n';
  }
  return text;
}

std::string Percent(std::optional<double> share) {
  if (!share) return {};
  char text[400];
  const int length = std::snprintf(text, sizeof text, "%.1f%%", *share * 100);
  return std::string(text, length > 0 ? static_cast<size_t>(length) : 0);
}

std::string Milliseconds(std::optional<double> seconds) {
  return seconds ? FormatMilliseconds(*seconds) : std::string();
}

}  // namespace

std::string CallStats::Text() const {
  const Row total = Total();
  std::vector<std::vector<std::string>> cells;
  cells.push_back({m_byThread ? "thread" : "function", "calls", "errors", "not returned", "total",
                   "mean", "max", "share"});
  const auto addRow = [&](std::string name, const Row& row) {
    cells.push_back({std::move(name), std::to_string(row.calls), std::to_string(row.errors),
                     std::to_string(row.notReturned),
                     row.timed ? FormatMilliseconds(row.total) : std::string(),
                     Milliseconds(Mean(row.timed, row.total)), Milliseconds(row.max),
                     Percent(Share(row.timed, row.total, total.total))});
  };
  for (const auto& [key, row] : Sorted())
    addRow(m_byThread ? std::to_string(key->first) : Escaped(key->second), *row);
  addRow("total", total);
  return Aligned(cells);
}

std::string CallStats::Json() const {
  const Row total = Total();
  std::string text;
  const auto addRow = [&](const tKey* key, const Row& row) {
    JsonWriter json(text);
    json.BeginObject().Key(m_byThread ? "thread" : "function");
    if (!key)
      json.Null();
    else if (m_byThread)
      json.Number(key->first);
    else
      json.String(key->second);
    json.Key("calls").Number(static_cast<int64_t>(row.calls));
    json.Key("errors").Number(static_cast<int64_t>(row.errors));
    json.Key("not_returned").Number(static_cast<int64_t>(row.notReturned));
    json.Key("total").Real(row.total, 9);
    const auto optional = [&json](std::optional<double> value) {
      if (value)
        json.Real(*value, 9);
      else
        json.Null();
    };
    json.Key("mean");
    optional(Mean(row.timed, row.total));
    json.Key("max");
    optional(row.max);
    json.Key("share");
    optional(Share(row.timed, row.total, total.total));
    json.EndObject();
    text += '\n';
  };
  for (const auto& [key, row] : Sorted()) addRow(key, *row);
  addRow(nullptr, total);
  return text;
}

std::string CallStats::Csv() const {
  CsvFromJson csv(m_byThread ? std::span<const std::string_view>(kStatsByThreadCsvColumns)
                             : std::span<const std::string_view>(kStatsCsvColumns));
  std::string text;
  csv.AppendHeader(text);
  const std::string json = Json();
  for (size_t start = 0; start < json.size();) {
    const size_t end = json.find('\n', start);
    csv.AppendRowOrThrow(text, std::string_view(json).substr(start, end - start));
    start = end + 1;
  }
  return text;
}

int RunStats(const SessionOptions& session, const std::optional<CallFilter>& filter,
             const StatsOptions& options, OutputSink& out, std::ostream& diagnostics) {
  CallStats stats(options.byThread);
  // Every call's own time is known before the filter picks the calls counted.
  OwnTime own;
  std::optional<double> duration;
  const CallStream::tRender count = [&](CZebCall& call, const CallStream::tOutcome& outcome,
                                        const CallStream::tEmit&) {
    const auto* input = call.GetInputLogger();
    stats.Add(input ? input->GetFunctionName() : "", input ? input->GetThreadId() : 0,
              call.ErrorReturned(), outcome.returned, duration);
  };
  const CallStream::tRender selected = Selected(filter, count);
  const CallStream::tRender timed = [&](CZebCall& call, const CallStream::tOutcome& outcome,
                                        const CallStream::tEmit& emit) {
    const auto* input = call.GetInputLogger();
    duration = TimingOf(call, outcome).duration;
    const std::optional<double> ownTime =
        own.Of(input ? input->GetThreadId() : 0, call.GetIndent(), duration);
    if (!options.inclusive) duration = ownTime;
    selected(call, outcome, emit);
  };
  // The figures need no description; text~ reads the one the list shows.
  // Every call is made, even one the filter rejects: its time is taken off
  // the call it is nested in.
  const CallWork work{
      filter && filter->UsesDescription() ? Descriptions::kShown : Descriptions::kNone, nullptr};
  return RunCapture(
      session, timed, out, diagnostics,
      {{}, [&] {
         out.Write(options.csv ? stats.Csv() : options.json ? stats.Json() : stats.Text());
       }},
      work);
}

}  // namespace quorl
