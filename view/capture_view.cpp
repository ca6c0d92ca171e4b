#include "view/capture_view.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <ostream>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "capture/parse_record_line.h"
#include "capture/record_parser.h"
#include "host/host_resources.h"
#include "host/proc_thread_info.h"
#include "host/zeb_call.h"
#include "quorl/calls/call_driver.h"
#include "quorl/calls/call_selection.h"
#include "quorl/calls/call_timing.h"
#include "quorl/calls/export_render.h"
#include "quorl/calls/sheet_driver.h"
#include "quorl/commands/props_command.h"
#include "quorl/io/json_writer.h"
#include "quorl/talk/call_messages.h"
#include "quorl/talk/message_text.h"
#include "view/call_index.h"
#include "view/view_talk.h"

namespace quorl {

using nQuorlLog210::CProcThreadInfo;
using nQuorlLog210::CZebCall;
using nQuorlLog210::IQuorlCall;
using nQuorlLog210::IQuorlLogger;

namespace {

// Jobs taken between two slices of long work (a search, a filter).
constexpr int kJobsBetweenSlices = 64;
// How long one slice of long work runs.
constexpr auto kSlice = std::chrono::milliseconds(10);
// How long a request for filtered rows looks for matches before it answers
// with those found so far.
constexpr auto kFilterWait = std::chrono::milliseconds(150);
// A long line is read again in pieces of this size up to its line feed.
constexpr size_t kLongLinePiece = size_t{1} << 20;
// A row's messages show this many characters of each.
constexpr size_t kRowMessageText = 200;

using tClock = std::chrono::steady_clock;

// A call made again from its records, with its own thread state as the
// index kept it; the call goes before its thread's information.
struct tRemade {
  capture::ParsedLine input;
  capture::ParsedLine output;
  CProcThreadInfo thread;
  std::unique_ptr<CZebCall> call;
  bool returned = false;
};

}  // namespace

struct CaptureView::tState {
  CaptureSession session;
  std::string name;  // the capture's, as the reader's messages give it
  // Re-reads a call's lines for a row, a sheet or an export, as the reader
  // read them.
  capture::RecordParser parser;
  CallIndex index;
  // Makes the calls in the capture's order, as list does, and keeps each
  // thread's indentation, which the index notes for each record.
  std::optional<CallDriver> driver;
  // The calls still waiting for their output, by number, as the host keeps
  // them: their output goes to the same call object. They point to the
  // driver's thread information: they go before it.
  std::unordered_map<unsigned, std::unique_ptr<CZebCall>> open;
  std::string bytes;  // a line read again, with the parser's padding
  size_t lines = 0;
  int errors = 0;
  uint64_t read = 0;
  bool following = false;
  bool done = false;
  std::string failure;
  bool times = false;
  std::optional<double> firstTime;
  // The latest filter of rows, and how far it got.
  std::string filterExpression;
  std::vector<unsigned> matches;
  unsigned tested = 0;
  bool hasFilter = false;
  // The sheet as the last request left it: its tab, and the entry chosen
  // in the drop-down list of the call it was chosen on.
  std::optional<int> sheetPage;
  unsigned bufferCall = 0;
  std::optional<int> buffer;
  // The plug-in's conversations, when it offers them: a reading for the
  // messages of rows and searches, and the Talk view's, in input order.
  std::unique_ptr<nQuorlLog210::IConversationReading> reading;
  nQuorlLog210::tConversationFacts facts;
  std::vector<std::string> messageTexts;
  std::optional<ViewTalk> talk;

  ~tState() { open.clear(); }

  // The messages of a remade call: as talk shows them, cut, for its row; or
  // whole, each as a text to search.
  std::string RowMessages(const tRemade& remade) {
    std::string text;
    if (!reading) return text;
    facts.Clear();
    reading->Describe(*remade.call, facts);
    AppendCallMessages(text, facts, kRowMessageText);
    return text.size() > 2 ? text.substr(2) : std::string();
  }
  const std::vector<std::string>& MessageTextsOf(const tRemade& remade) {
    messageTexts.clear();
    if (!reading) return messageTexts;
    facts.Clear();
    reading->Describe(*remade.call, facts);
    MessageTexts(facts, messageTexts);
    return messageTexts;
  }
  bool MessagesHold(const tRemade& remade, const std::string& wanted) {
    const auto& texts = MessageTextsOf(remade);
    return std::any_of(texts.begin(), texts.end(), [&wanted](const std::string& text) {
      return text.find(wanted) != std::string::npos;
    });
  }

  // Seconds from the capture's first time stamp to the call's start.
  std::optional<double> Since(const tRemade& remade) const {
    const CallStream::tOutcome outcome =
        CallStream::OutcomeOf(remade.returned ? &remade.output.record : nullptr, firstTime, {});
    return TimingOf(*remade.call, outcome).start;
  }

  // Whether calls nested in a call with messages the capture does not hold
  // (formatted I/O) exchanged messages on its channel: its nested calls
  // are the thread's next calls deeper than it. talk tells it as calls
  // complete, inner first; the view takes them in input order and looks
  // ahead: they were read before the call's output.
  bool NestedMessages(CaptureSource& source, unsigned number, const tRemade& remade) {
    if (!reading) return false;
    facts.Clear();
    reading->Describe(*remade.call, facts);
    if (!facts.hasChannel || std::all_of(facts.messages.begin(), facts.messages.end(),
                                         [](const auto& message) { return message.whole; }))
      return false;
    const uint64_t channel = facts.channel;
    const tIndexedCall& outer = index[number];
    for (unsigned next = number + 1; next <= index.Size(); ++next) {
      const tIndexedCall& entry = index[next];
      if (entry.thread != outer.thread) continue;
      if (entry.inputIndent <= outer.inputIndent) break;
      const auto nested = Remake(source, next);
      if (!nested) continue;
      facts.Clear();
      reading->Describe(*nested->call, facts);
      if (facts.hasChannel && facts.channel == channel && !facts.messages.empty()) return true;
    }
    return false;
  }

  // Takes further calls into the Talk view, in input order, each once it is
  // complete (or the capture is read), until the time is up.
  void AdvanceTalk(CaptureSource& source, tClock::time_point until) {
    if (!talk) return;
    int sinceClock = 0;
    while (talk->Next() <= index.Size()) {
      const unsigned number = talk->Next();
      if (!index[number].Returned() && !done) return;
      const auto remade = Remake(source, number);
      double end = -1;
      if (remade) {
        const CallStream::tOutcome outcome = CallStream::OutcomeOf(
            remade->returned ? &remade->output.record : nullptr, firstTime, {});
        const CallTiming timing = TimingOf(*remade->call, outcome);
        if (timing.start && timing.duration) end = *timing.start + *timing.duration;
      }
      talk->Add(remade ? remade->call.get() : nullptr, end,
                remade && NestedMessages(source, number, *remade));
      if (++sinceClock == 32) {
        sinceClock = 0;
        if (tClock::now() >= until) return;
      }
    }
    if (done) talk->Finish();
  }

  bool Has(unsigned number) const { return number >= 1 && number <= index.Size(); }

  // Reads the line at offset again and parses it; false with why, when the
  // line cannot be read.
  bool Parse(CaptureSource& source, uint64_t offset, uint64_t length, capture::ParsedLine& out,
             std::string* why = nullptr) {
    try {
      if (length == tIndexedCall::kLongLine) {
        bytes.clear();
        std::string piece;
        for (uint64_t at = offset;; at += kLongLinePiece) {
          source.Read(at, kLongLinePiece, piece);
          const size_t feed = piece.find('\n');
          bytes.append(piece, 0, feed);
          if (feed != std::string::npos) break;
        }
      } else {
        source.Read(offset, static_cast<size_t>(length), bytes);
      }
    } catch (const std::exception& exception) {
      if (why) *why = exception.what();
      return false;
    }
    capture::ParseRecordLineAgain(parser, bytes, out);
    if (!out.good && why) *why = out.message;
    return out.good;
  }

  // Call number made again, as the host made it: input, then output.
  std::unique_ptr<tRemade> Remake(CaptureSource& source, unsigned number) {
    if (!Has(number)) return nullptr;
    const tIndexedCall& entry = index[number];
    auto remade = std::make_unique<tRemade>();
    if (!Parse(source, entry.input, entry.inputLength, remade->input)) return nullptr;
    remade->returned =
        entry.Returned() && Parse(source, entry.output, entry.outputLength, remade->output);
    remade->call = CallDriver::Remake(session.Plugin(), remade->input.record,
                                      remade->returned ? &remade->output.record : nullptr, number,
                                      {entry.inputIndent, entry.outputIndent}, remade->thread);
    if (!remade->call) return nullptr;
    return remade;
  }

  // Whether the filter selects a remade call, tested on what the list's
  // filter tests.
  // Whether the filter takes a remade call; text~ and status= see its
  // messages and status name, as the commands' filters do.
  bool Selects(const tRemade& remade, const CallFilter& filter) {
    const CallStream::tOutcome outcome =
        CallStream::OutcomeOf(remade.returned ? &remade.output.record : nullptr, firstTime, {});
    std::string status;
    CallFacts called = FactsOf(*remade.call, outcome, TimingOf(*remade.call, outcome),
                               filter.UsesStatusColumn(), status);
    if (filter.UsesMessages() && reading) {
      facts.Clear();
      reading->Describe(*remade.call, facts);
      MessageTexts(facts, messageTexts);
      called.messages = &messageTexts;
      called.statusName = facts.status;
    }
    return filter.Matches(called);
  }

  bool Matches(CaptureSource& source, unsigned number, const CallFilter& filter) {
    const auto remade = Remake(source, number);
    return remade && Selects(*remade, filter);
  }

  // Tests further calls against the filter until every call is tested, or
  // the time is up.
  void TestFilter(CaptureSource& source, const tViewFilter& filter, tClock::time_point until) {
    if (!hasFilter || filterExpression != filter.expression) {
      hasFilter = true;
      filterExpression = filter.expression;
      matches.clear();
      matches.shrink_to_fit();
      tested = 0;
    }
    int sinceClock = 0;
    while (tested < index.Size()) {
      ++tested;
      if (Matches(source, tested, filter.filter)) matches.push_back(tested);
      if (++sinceClock == 32) {
        sinceClock = 0;
        if (tClock::now() >= until) break;
      }
    }
  }

  // A call that returns after it was tested may match otherwise now.
  void Returned(unsigned number) {
    if (!hasFilter || number > tested) return;
    matches.erase(std::lower_bound(matches.begin(), matches.end(), number), matches.end());
    tested = number - 1;
  }

  // A record the reader took, with its place: the index notes where it is
  // and where its thread's nesting stands, and the driver makes its call.
  void Index(tItem& item) {
    errors = item.errors;
    read = item.read;
    if (item.end) {
      done = true;
      following = false;
      if (failure.empty()) failure = item.failure;
      return;
    }
    lines = item.record.line;
    following = item.following;
    CaptureRecord& record = item.record;
    if (!record.output) {
      tIndexedCall& entry = index.Add();
      const auto number = static_cast<unsigned>(index.Size());
      // The reader numbers calls as the index does; a record past that
      // would stand for another call.
      if (record.number != number && failure.empty())
        failure = name + ":" + std::to_string(record.line) + ": error: call " +
                  std::to_string(record.number) + " taken as call " + std::to_string(number);
      entry.input = record.offset;
      entry.inputLength = tIndexedCall::Length(record.length);
      entry.thread = record.thread;
      entry.inputIndent = tIndexedCall::Indent(driver->Indent(record.thread));
      double seconds = 0;
      if (record.record.GetTimeStamp(seconds)) {
        times = true;
        if (!firstTime) firstTime = seconds;
      }
      // A plug-in that makes no call object leaves a gap; its number stays.
      if (auto call = driver->Input(record)) open.emplace(number, std::move(call));
      return;
    }
    if (record.number == 0 || record.number > index.Size()) return;
    const auto number = static_cast<unsigned>(record.number);
    tIndexedCall& entry = index[number];
    entry.output = record.offset;
    entry.outputLength = tIndexedCall::Length(record.length);
    entry.outputIndent = tIndexedCall::Indent(driver->Indent(entry.thread));
    if (const auto found = open.find(number); found != open.end()) {
      CallDriver::Output(*found->second, record);
      open.erase(found);
    }
    Returned(number);
  }
};

namespace {

// One row of the list, as the page shows it.
void WriteRow(JsonWriter& json, unsigned number, const tRemade& remade, const std::string& messages,
              std::optional<double> since) {
  const CZebCall& call = *remade.call;
  const IQuorlLogger* input = call.GetInputLogger();
  const IQuorlLogger* output = remade.returned ? call.GetOutputLogger() : nullptr;
  json.BeginObject()
      .Key("n")
      .Number(static_cast<int64_t>(number))
      .Key("thread")
      .Number(input ? input->GetThreadId() : 0)
      .Key("indent")
      .Number(call.GetIndent())
      .Key("status")
      .String(call.FormatColumnText(IQuorlCall::eColumnStatus))
      .Key("description")
      .String(call.GetDescription());
  // Times in microseconds, whole: JSON numbers without a fraction.
  double start = 0;
  double end = 0;
  if (input && input->GetTimeStamp(start)) {
    json.Key("start_us").Number(static_cast<int64_t>(start * 1e6 + 0.5));
    if (output && output->GetTimeStamp(end))
      json.Key("duration_us").Number(static_cast<int64_t>((end - start) * 1e6 + 0.5));
  }
  json.Key("returned").Bool(output != nullptr);
  json.Key("error").Bool(call.ErrorReturned());
  // What the page adds to list's fields: the start as list --times gives it,
  // and the messages.
  if (since) json.Key("since_us").Number(static_cast<int64_t>(std::llround(*since * 1e6)));
  json.Key("messages").String(messages);
  if (remade.returned && !remade.output.record.exception.empty())
    json.Key("exception").String(remade.output.record.exception);
  json.EndObject();
}

// The sheet's active page, as its JSON tells it.
std::optional<int> ActivePage(const std::string& json) {
  constexpr std::string_view kKey = "\"active\": ";
  const size_t at = json.find(kKey);
  if (at == std::string::npos) return std::nullopt;
  return std::atoi(json.c_str() + at + kKey.size());
}

}  // namespace

CaptureView::CaptureView() = default;

CaptureView::~CaptureView() {
  Stop();
}

int CaptureView::Start(const SessionOptions& options, std::ostream& diagnostics) {
  m_thread = std::thread([this, options, &diagnostics] { Run(options, diagnostics); });
  int status = kExitFatal;
  m_started.Pop(status);
  if (status != kExitOk) Stop();
  return status;
}

void CaptureView::Stop() {
  if (m_stopped || !m_thread.joinable()) return;
  m_stopped = true;
  // Long work still running is dropped; the reading thread stops waiting.
  tItem stop;
  stop.stop = true;
  m_work.Put(stop);
  m_source->Interrupt();
  m_work.Close();
  m_thread.join();
}

void CaptureView::Run(const SessionOptions& options, std::ostream& diagnostics) {
  auto state = std::make_unique<tState>();
  state->name = options.capturePath;
  const int status = state->session.Open(
      options, diagnostics,
      [this](int fd) -> std::streambuf* {
        m_source->Attach(fd);
        return m_source.get();
      },
      nullptr, [this](uint64_t offset, std::string_view text) { m_source->Keep(offset, text); });
  if (status == kExitOk) {
    RegisterHostResources();
    state->driver.emplace(state->session.Plugin());
    if (auto* extension = state->session.Plugin().ConversationExtension()) {
      state->reading = extension->NewReading();
      state->talk.emplace(extension->NewReading());
    }
    state->following = m_source->Following();
    m_state = std::move(state);
  }
  int told = status;
  m_started.Push(told);
  if (status != kExitOk) {
    m_work.Close();
    m_source->Interrupt();
    return;
  }

  std::thread feeding([this, &diagnostics] { Feed(diagnostics); });
  std::deque<tWork::tJob> slow;
  bool stopping = false;
  int sinceSlice = 0;
  const auto slice = [&slow] {
    tWork::tJob job = std::move(slow.front());
    slow.pop_front();
    if ((*job.work)()) {
      tWork::Finish(job, true);
    } else {
      slow.push_back(std::move(job));
    }
  };
  for (;;) {
    tWork::tJob job;
    if (!m_work.Take(job, slow.empty())) {
      if (slow.empty()) break;
      slice();
      continue;
    }
    if (job.work) {
      if (stopping) {
        tWork::Finish(job, false);
      } else if ((*job.work)()) {
        tWork::Finish(job, true);
      } else {
        slow.push_back(std::move(job));
      }
    } else if (job.item.stop) {
      stopping = true;
      for (tWork::tJob& dropped : slow) tWork::Finish(dropped, false);
      slow.clear();
    } else if (!stopping) {
      m_state->Index(job.item);
    }
    if (!slow.empty() && ++sinceSlice >= kJobsBetweenSlices) {
      sinceSlice = 0;
      slice();
    }
  }
  feeding.join();
  // The call objects go on the thread that made them, before the plug-in.
  m_state.reset();
}

void CaptureView::Feed(std::ostream& diagnostics) {
  CaptureReader& reader = m_state->session.Reader();
  CaptureRecord record;
  while (reader.Next(record)) {
    tItem item;
    item.record = std::move(record);
    // Its contents are the reader's, which fills them again: the plug-in's
    // thread gets its own.
    item.record.record.Unshare();
    item.errors = reader.ErrorCount();
    item.read = m_source->BytesRead();
    item.following = m_source->StillFollowing();
    if (!m_work.Put(item)) return;
  }
  tItem end;
  end.end = true;
  end.errors = reader.ErrorCount();
  end.read = m_source->BytesRead();
  // A failure is the view's to show; one that Stop made is none.
  if (!reader.FatalMessage().empty() && !m_source->Interrupted()) {
    diagnostics << reader.FatalMessage() << '\n';
    end.failure = reader.FatalMessage();
  }
  m_work.Put(end);
}

std::string CaptureView::StateJson() {
  std::string text;
  OnPluginThread([this, &text] {
    const tState& state = *m_state;
    JsonWriter json(text);
    json.BeginObject()
        .Key("calls")
        .Number(static_cast<int64_t>(state.index.Size()))
        .Key("lines")
        .Number(static_cast<int64_t>(state.lines))
        .Key("size")
        .Number(m_source->Size())
        .Key("errors")
        .Number(state.errors)
        .Key("done")
        .Bool(state.done)
        .Key("times")
        .Bool(state.times)
        .Key("following")
        .Bool(state.following)
        .Key("read")
        .Number(static_cast<int64_t>(state.read))
        .Key("failure")
        .String(state.failure)
        .EndObject();
  });
  return text;
}

std::string CaptureView::RowsJson(unsigned from, unsigned count, const tViewFilter* filter) {
  std::string text;
  const tClock::time_point until = tClock::now() + kFilterWait;
  m_work.Run([&] {
    tState& state = *m_state;
    const size_t first = std::max(from, 1u);
    const size_t end = size_t{first} + count;
    if (filter) {
      // Every request tests a slice more, so that the count of matches grows
      // to the whole while the page asks.
      state.TestFilter(*m_source, *filter, tClock::now() + kSlice);
      const bool all = state.tested == state.index.Size();
      if (state.matches.size() < end - 1 && !all && tClock::now() < until) return false;
    }
    JsonWriter json(text);
    json.BeginObject().Key("rows").BeginArray();
    for (size_t at = first; at < end; ++at) {
      unsigned number = static_cast<unsigned>(at);
      if (filter) {
        if (at > state.matches.size()) break;
        number = state.matches[at - 1];
      } else if (!state.Has(number)) {
        break;
      }
      if (const auto remade = state.Remake(*m_source, number))
        WriteRow(json, number, *remade, state.RowMessages(*remade), state.Since(*remade));
    }
    json.EndArray();
    if (filter) {
      json.Key("matches")
          .Number(static_cast<int64_t>(state.matches.size()))
          .Key("done")
          .Bool(state.tested == state.index.Size());
    } else {
      json.Key("calls").Number(static_cast<int64_t>(state.index.Size()));
    }
    json.EndObject();
    return true;
  });
  return text;
}

std::string CaptureView::FindJson(const std::string& text, unsigned from, bool next,
                                  const tViewFilter* filter) {
  std::optional<unsigned> found;
  // The call looked at last; the search goes on from there slice by slice.
  int64_t at = from;
  m_work.Run([&] {
    tState& state = *m_state;
    const tClock::time_point until = tClock::now() + kSlice;
    int sinceClock = 0;
    const auto calls = static_cast<int64_t>(state.index.Size());
    if (at > calls + 1) at = calls + 1;
    for (;;) {
      at += next ? 1 : -1;
      // Before the first call, or after the last read so far.
      if (at < 1 || at > calls) return true;
      const auto number = static_cast<unsigned>(at);
      if (const auto remade = state.Remake(*m_source, number)) {
        bool match = remade->call->GetDescription().find(text) != std::string::npos ||
                     state.MessagesHold(*remade, text);
        if (match && filter) match = state.Selects(*remade, filter->filter);
        if (match) {
          found = number;
          return true;
        }
      }
      if (++sinceClock == 32) {
        sinceClock = 0;
        if (tClock::now() >= until) return false;
      }
    }
  });
  if (!found) return "{\"n\": null}";
  std::string json;
  JsonWriter(json).BeginObject().Key("n").Number(static_cast<int64_t>(*found)).EndObject();
  return json;
}

std::string CaptureView::TalkJson(unsigned from, unsigned count) {
  std::string text;
  const tClock::time_point until = tClock::now() + kFilterWait;
  m_work.Run([&] {
    tState& state = *m_state;
    JsonWriter json(text);
    if (!state.talk) {
      json.BeginObject().Key("lines").BeginArray().EndArray().Key("total").Number(0);
      json.Key("channels").BeginArray().EndArray().Key("done").Bool(true);
      json.Key("available").Bool(false).EndObject();
      return true;
    }
    // Every request takes a slice more, as a filter is tested.
    state.AdvanceTalk(*m_source, tClock::now() + kSlice);
    const bool all = state.talk->Finished();
    if (state.talk->Size() < size_t{from} + count - 1 && !all && tClock::now() < until)
      return false;
    state.talk->WriteJson(json, from, count);
    json.Key("done").Bool(all).Key("available").Bool(true).EndObject();
    return true;
  });
  return text;
}

std::optional<std::string> CaptureView::SheetJson(unsigned number, std::optional<int> page,
                                                  std::optional<int> buffer,
                                                  std::optional<int> click) {
  std::optional<std::string> text;
  OnPluginThread([&] {
    tState& state = *m_state;
    const auto remade = state.Remake(*m_source, number);
    if (!remade) return;
    // Without a tab, the sheet opens where it was left, and with the entry
    // chosen in its drop-down list while it stays on that call.
    if (!page) page = state.sheetPage;
    if (buffer) {
      state.bufferCall = number;
      state.buffer = buffer;
    } else if (state.bufferCall == number) {
      buffer = state.buffer;
    } else {
      state.buffer.reset();
    }
    // Shown twice when a tab is named: the tab is clicked after the first
    // turn, so that the second opens on it, as `props --page` does.
    PropsOptions props;
    props.json = true;
    props.calls = page ? std::vector<unsigned>{number, number} : std::vector<unsigned>{number};
    props.page = page;
    props.buffer = buffer;
    props.click = click;
    std::string all;
    ShowSheets([&remade, number](unsigned n) { return n == number ? remade->call.get() : nullptr; },
               props, [&all](std::string_view part) { all += part; });
    // The last line is the last turn's sheet.
    if (!all.empty() && all.back() == '\n') all.pop_back();
    text = all.substr(all.rfind('\n') + 1);
    if (const auto active = ActivePage(*text)) state.sheetPage = *active;
  });
  return text;
}

std::string CaptureView::ExportText(unsigned from, unsigned to, int use, const tViewFilter* filter,
                                    size_t most, size_t* next) {
  std::string text;
  size_t done = to + size_t{1};
  OnPluginThread([&] {
    tState& state = *m_state;
    const auto exportUse = static_cast<IQuorlCall::eCallExportUse>(use);
    const auto emit = [&text](std::string_view part) { text += part; };
    for (size_t number = std::max(from, 1u); number <= to && number <= state.index.Size();
         ++number) {
      if (text.size() >= most) {
        done = number;
        break;
      }
      const auto remade = state.Remake(*m_source, static_cast<unsigned>(number));
      if (!remade) continue;
      if (filter && !state.Selects(*remade, filter->filter)) continue;
      EmitExportText(*remade->call, exportUse, emit);
    }
  });
  if (next) *next = done;
  return text;
}

}  // namespace quorl
