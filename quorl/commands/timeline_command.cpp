#include "quorl/commands/timeline_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

#include "capture/control_bytes.h"
#include "quorl/calls/call_driver.h"
#include "quorl/calls/call_selection.h"
#include "quorl/io/json_writer.h"
#include "quorl/io/output_sink.h"
#include "quorl/talk/call_messages.h"

namespace quorl {

using nQuorlLog210::CZebCall;
using nQuorlLog210::IQuorlCall;

namespace {

// An event's messages show this many characters of each.
constexpr size_t kShownMessageText = 1000;

// Seconds as whole nanoseconds; empty past what an int64_t holds.
std::optional<int64_t> Nanoseconds(double seconds) {
  const double scaled = seconds * 1e9;
  constexpr double kLimit = 9223372036854775808.0;
  if (!std::isfinite(scaled) || std::fabs(scaled) >= kLimit) return std::nullopt;
  return std::llround(scaled);
}

// The events of a capture, each on a line of its own. Calls are rendered as
// they complete, not in the order they go out: every event but the first
// (the process's name, in the opening) comes after a comma of its own.
class TraceEvents {
 public:
  TraceEvents(std::string process, bool args) : m_process(std::move(process)), m_args(args) {}

  // The plug-in's conversations, when it offers them, give the messages;
  // the reading goes before the plug-in (null).
  void Plugin(const nQuorlLog210::CPluginLibrary* plugin) {
    m_reading.reset();
    if (auto* extension = plugin ? plugin->ConversationExtension() : nullptr; m_args && extension)
      m_reading = extension->NewReading();
  }
  // An event shows a call's status and messages, not the rest of its facts.
  static constexpr uint32_t kParts = nQuorlLog210::kFactsStatus | nQuorlLog210::kFactsMessages;

  void Call(const CZebCall& call, const CallStream::tOutcome& outcome,
            const CallStream::tEmit& emit) {
    const auto* input = call.GetInputLogger();
    double entered = 0;
    std::optional<int64_t> start;
    if (input && outcome.firstTime && input->GetTimeStamp(entered))
      start = Nanoseconds(entered - *outcome.firstTime);
    if (!start) {
      ++m_untimed;
      return;
    }
    // The end: its output's time, else the capture's last; never before its start.
    const auto* output = call.GetOutputLogger();
    double ended = 0;
    std::optional<int64_t> end;
    if (outcome.returned && output && output->GetTimeStamp(ended))
      end = Nanoseconds(ended - *outcome.firstTime);
    else if (!outcome.returned && outcome.lastTime)
      end = Nanoseconds(*outcome.lastTime - *outcome.firstTime);
    const int64_t finish = end ? std::max(*end, *start) : *start;
    const unsigned thread = input->GetThreadId();
    m_text.clear();
    // Runs of calls come from one thread: the set is asked for another.
    if (!m_latestThread || *m_latestThread != thread) {
      m_latestThread = thread;
      if (m_threads.insert(thread).second)
        Metadata("thread_name", thread, "thread " + std::to_string(thread));
    }
    m_text += ",\n";
    JsonWriter json(m_text);
    json.BeginObject()
        .Key("name")
        .String(input->GetFunctionName())
        .Key("ph")
        .String("X")
        .Key("pid")
        .Number(1)
        .Key("tid")
        .Number(thread)
        .Key("ts")
        .Decimal(*start, 3)
        .Key("dur")
        .Decimal(finish - *start, 3);
    if (m_args) {
      m_facts.Clear();
      if (m_reading) m_reading->DescribeParts(call, m_facts, m_parts);
      std::string column;
      if (m_facts.status.empty()) column = call.FormatColumnText(IQuorlCall::eColumnStatus);
      json.Key("args")
          .BeginObject()
          .Key("n")
          .Number(call.GetNumber())
          .Key("description")
          .String(call.GetDescription())
          .Key("status")
          .String(m_facts.status.empty() ? std::string_view(column) : m_facts.status)
          .Key("returned")
          .Bool(outcome.returned);
      if (!outcome.exception.empty()) json.Key("exception").String(outcome.exception);
      m_messages.clear();
      AppendCallMessages(m_messages, m_facts, kShownMessageText);
      if (!m_messages.empty()) json.Key("messages").String(std::string_view(m_messages).substr(2));
      json.EndObject();
    }
    json.EndObject();
    emit(m_text);
  }

  // The opening, with the process's name.
  std::string Begin() {
    m_text = "{\"traceEvents\": [\n";
    Metadata("process_name", std::nullopt, m_process);
    return m_text;
  }

  // The end of the array, and of the object.
  static std::string End() { return "\n], \"displayTimeUnit\": \"ms\"}\n"; }

  unsigned long long Untimed() const { return m_untimed; }

 private:
  // Appended to the text being built.
  void Metadata(const char* name, std::optional<unsigned> thread, const std::string& value) {
    if (thread) m_text += ",\n";
    JsonWriter json(m_text);
    json.BeginObject().Key("name").String(name).Key("ph").String("M").Key("pid").Number(1);
    if (thread) json.Key("tid").Number(*thread);
    json.Key("args").BeginObject().Key("name").String(value).EndObject().EndObject();
  }

  std::string m_process;
  const bool m_args;
  const uint32_t m_parts = PlainCalls() ? nQuorlLog210::kFactsAll : kParts;
  std::unique_ptr<nQuorlLog210::IConversationReading> m_reading;
  nQuorlLog210::tConversationFacts m_facts;
  std::string m_messages;
  std::string m_text;
  unsigned long long m_untimed = 0;
  std::set<unsigned> m_threads;
  std::optional<unsigned> m_latestThread;
};

}  // namespace

int RunTimeline(const SessionOptions& session, const std::optional<CallFilter>& filter,
                const TimelineOptions& options, std::ostream& diagnostics) {
  int fd = STDOUT_FILENO;
  int opened = -1;
  if (!options.outputPath.empty()) {
    // Writing over the capture being read would lose it.
    struct stat target {};
    struct stat capture {};
    if (session.capturePath != "-" && stat(options.outputPath.c_str(), &target) == 0 &&
        stat(session.capturePath.c_str(), &capture) == 0 && target.st_dev == capture.st_dev &&
        target.st_ino == capture.st_ino) {
      diagnostics << "quorl: -o " << Escaped(options.outputPath) << " is the capture itself\n";
      return kExitFatal;
    }
    opened = open(options.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (opened < 0) {
      diagnostics << "quorl: cannot write " << Escaped(options.outputPath) << ": "
                  << std::strerror(errno) << '\n';
      return kExitFatal;
    }
    fd = opened;
  }
  int status = kExitOk;
  {
    OutputSink out(fd);
    TraceEvents events(session.capturePath, options.args);
    const CallStream::tRender render =
        [&events](CZebCall& call, const CallStream::tOutcome& outcome,
                  const CallStream::tEmit& emit) { events.Call(call, outcome, emit); };
    const CaptureFrame frame{
        [&] { out.Write(events.Begin()); },
        [&] {
          out.Write(TraceEvents::End());
          if (!out.Flush()) return;
          if (events.Untimed() > 0)
            diagnostics << "quorl: warning: " << events.Untimed()
                        << (events.Untimed() == 1 ? " call without a time stamp is"
                                                  : " calls without a time stamp are")
                        << " not in the timeline\n";
        },
        [&](const nQuorlLog210::CPluginLibrary* plugin) { events.Plugin(plugin); }};
    // Without args an event shows no description, unless the filter reads it.
    const bool described = options.args || (filter && filter->UsesDescription());
    status = RunCapture(
        session, Selected(filter, render), out, diagnostics, frame,
        {described ? Descriptions::kShown : Descriptions::kNone, filter ? &*filter : nullptr});
    if (status == kExitOk && !out.Flush()) status = ReportWriteError(out, diagnostics);
  }
  if (opened >= 0 && close(opened) != 0 && status == kExitOk) {
    diagnostics << "quorl: write error: " << std::strerror(errno) << '\n';
    status = kExitFatal;
  }
  return status;
}

}  // namespace quorl
