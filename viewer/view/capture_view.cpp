/*
 * Turns a capture's records into numbered call objects and answers queries about them as JSON or
 * text. Start launches a thread that runs Read, which opens the session, reports the status back
 * and then adds records, pausing at intervals to run queued queries. After the last record it
 * serves queries until Stop closes the queue. Each query is a lambda run on that thread, so the
 * call state needs no lock of its own; once the queue is closed, queries return their empty
 * initial value.
 */
#include "viewer/view/capture_view.h"

#include <sys/stat.h>

#include <algorithm>
#include <ostream>
#include <string_view>

#include "host/zeb_call.h"
#include "res/host_resources.h"
#include "viewer/call_driver.h"
#include "viewer/export_command.h"
#include "viewer/json_writer.h"
#include "viewer/props_command.h"
#include "viewer/sheet_driver.h"

namespace quorl {

using nQuorlLog210::CZebCall;
using nQuorlLog210::IQuorlCall;
using nQuorlLog210::IQuorlLogger;

namespace {

// Records read between two looks at the page's requests.
constexpr int kRecordsBetweenRequests = 256;
// The type code of a status value; bit 31 set makes it an error.
constexpr uint32_t kStatusType = 23;
constexpr uint32_t kErrorBit = 0x80000000u;

// A negative index, a failed read or another type counts as no error. With type 23, 0x80000001 is
// an error and 0x00000001 is not.
bool IsErrorStatus(const IQuorlLogger& output) {
  const int index = output.GetReturnValueIndex();
  uint32_t type = 0;
  uint32_t value = 0;
  return index >= 0 && output.GetArgType(index, type) && type == kStatusType &&
         output.GetArgUInt32(index, value) && (value & kErrorBit) != 0;
}

}  // namespace

struct CaptureView::tCalls {
  // Declared first, so destroyed last: the driver is built on this session's plug-in.
  CaptureSession session;
  // Calls point to the driver's thread information: it goes after them.
  std::unique_ptr<CallDriver> driver;
  std::vector<std::unique_ptr<CZebCall>> calls;  // by number, from 1
  std::unordered_map<uint64_t, unsigned> open;   // capture id to number
  std::map<unsigned, std::string> exceptions;    // what calls raised
  size_t lines = 0;
  long long size = -1;
  bool done = false;
  bool times = false;

  ~tCalls() {
    calls.clear();
    driver.reset();
  }

  // Number 3 is calls[2]. Null for 0, for a number past the end and for a gap.
  CZebCall* Find(unsigned number) const {
    return number >= 1 && number <= calls.size() ? calls[number - 1].get() : nullptr;
  }

  // An input record takes the next number and is filed under its capture id; the output record
  // with the same id then completes that call.
  void Add(CaptureRecord& record) {
    lines = record.line;
    if (!record.output) {
      std::unique_ptr<CZebCall> call = driver->Input(record);
      // A plug-in that makes no call object leaves a gap; its number stays.
      double seconds = 0;
      // One input with a time stamp is enough to set this for the whole capture.
      if (record.record.GetTimeStamp(seconds)) times = true;
      calls.push_back(std::move(call));
      // If an id comes again before its output, the newer call takes over the entry.
      open[record.call] = static_cast<unsigned>(calls.size());
      return;
    }
    const auto found = open.find(record.call);
    // An output whose input was not seen, or was already answered, changes nothing but the line
    // count.
    if (found == open.end()) return;
    const unsigned number = found->second;
    open.erase(found);
    if (CZebCall* call = Find(number)) {
      CallDriver::Output(*call, record);
      if (!record.exception.empty()) exceptions[number] = record.exception;
    }
  }
};

CaptureView::CaptureView() = default;

CaptureView::~CaptureView() {
  Stop();
}

// Blocks until Read has published its status. The thread gets its own copy of options but only a
// reference to diagnostics, which must outlive it.
int CaptureView::Start(const SessionOptions& options, std::ostream& diagnostics) {
  m_thread = std::thread([this, options, &diagnostics] { Read(options, diagnostics); });
  std::unique_lock lock(m_startMutex);
  m_started.wait(lock, [this] { return m_startStatus.has_value(); });
  const int status = *m_startStatus;
  lock.unlock();
  if (status != kExitOk) Stop();
  return status;
}

// Close must come before join: Read's last loop ends only when the queue is closed. A repeated
// call, as from the destructor, finds nothing left to join.
void CaptureView::Stop() {
  m_work.Close();
  if (m_thread.joinable()) m_thread.join();
}

void CaptureView::Read(const SessionOptions& options, std::ostream& diagnostics) {
  auto calls = std::make_unique<tCalls>();
  const int status = calls->session.Open(options, diagnostics);
  if (status == kExitOk) {
    RegisterHostResources();
    calls->driver = std::make_unique<CallDriver>(calls->session.Plugin());
    struct stat info {};
    // When stat fails, size stays -1.
    if (stat(options.capturePath.c_str(), &info) == 0) calls->size = info.st_size;
    // Set before the status is published and before any request is run, so the queries' lambdas
    // find m_calls filled.
    m_calls = std::move(calls);
  }
  {
    std::lock_guard lock(m_startMutex);
    m_startStatus = status;
    m_started.notify_all();
  }
  if (status != kExitOk) {
    // Requests are refused from here on; otherwise their callers would wait for a thread that has
    // ended.
    m_work.Close();
    return;
  }
  CaptureRecord record;
  int untilRequests = kRecordsBetweenRequests;
  while (m_calls->session.Reader().Next(record)) {
    m_calls->Add(record);
    if (--untilRequests == 0) {
      untilRequests = kRecordsBetweenRequests;
      // Runs what is queued without waiting for more; false means Stop was called, and the rest of
      // the capture is left unread. With 600 records, this happens after 256 and 512.
      if (!m_work.RunWaiting(false)) break;
    }
  }
  m_calls->done = true;
  // Sleeps until a request or Close arrives, so an idle view uses no processor time.
  while (m_work.RunWaiting(true)) {
  }
  // The call objects go on the thread that made them, before the plug-in.
  m_calls.reset();
}

std::string CaptureView::StateJson() {
  std::string text;
  // Capturing locals by reference works because OnPluginThread returns only once the lambda has
  // run or been dropped.
  OnPluginThread([this, &text] {
    JsonWriter json(text);
    json.BeginObject()
        .Key("calls")
        .Number(static_cast<int64_t>(m_calls->calls.size()))
        .Key("lines")
        .Number(static_cast<int64_t>(m_calls->lines))
        .Key("size")
        .Number(m_calls->size)
        .Key("errors")
        .Number(m_calls->session.Reader().ErrorCount())
        .Key("done")
        .Bool(m_calls->done)
        .Key("times")
        .Bool(m_calls->times)
        .EndObject();
  });
  return text;
}

std::string CaptureView::RowsJson(unsigned from, unsigned count) {
  std::string text;
  OnPluginThread([this, &text, from, count] {
    JsonWriter json(text);
    json.BeginObject().Key("rows").BeginArray();
    // One past the last row: with 50 calls, from 41 and count 20 give min(51, 61) = 51, so rows 41
    // to 50. Adding in size_t keeps a large from from wrapping at 32 bits.
    const size_t end = std::min<size_t>(m_calls->calls.size() + 1, size_t{from} + count);
    for (size_t number = std::max(from, 1u); number < end; ++number) {
      const CZebCall* call = m_calls->Find(static_cast<unsigned>(number));
      // Gaps give no row, so the page must go by "n" and not by a row's position.
      if (!call) continue;
      const IQuorlLogger* input = call->GetInputLogger();
      const IQuorlLogger* output = call->GetOutputLogger();
      json.BeginObject()
          .Key("n")
          .Number(static_cast<int64_t>(number))
          .Key("thread")
          .Number(input ? input->GetThreadId() : 0)
          .Key("indent")
          .Number(call->GetIndent())
          .Key("status")
          .String(call->FormatColumnText(IQuorlCall::eColumnStatus))
          .Key("description")
          .String(call->GetDescription());
      // Times in microseconds, whole: JSON numbers without a fraction.
      double start = 0;
      double end = 0;
      if (input && input->GetTimeStamp(start)) {
        // Adding 0.5 before the cast rounds to the nearest: 0.0000127 s becomes 13.2, then 13. The
        // duration needs both time stamps.
        json.Key("start_us").Number(static_cast<int64_t>(start * 1e6 + 0.5));
        if (output && output->GetTimeStamp(end))
          json.Key("duration_us").Number(static_cast<int64_t>((end - start) * 1e6 + 0.5));
      }
      json.Key("returned").Bool(output != nullptr);
      json.Key("error").Bool(output && IsErrorStatus(*output));
      if (const auto raised = m_calls->exceptions.find(static_cast<unsigned>(number));
          raised != m_calls->exceptions.end())
        json.Key("exception").String(raised->second);
      json.EndObject();
    }
    json.EndArray().EndObject();
  });
  return text;
}

std::optional<std::string> CaptureView::SheetJson(unsigned number, std::optional<int> page,
                                                  std::optional<int> buffer,
                                                  std::optional<int> click) {
  std::optional<std::string> text;
  OnPluginThread([&] {
    // Leaves text without a value, which the caller also gets when the thread has stopped.
    if (!m_calls->Find(number)) return;
    // Shown twice when a tab is named: the tab is clicked after the first
    // turn, so that the second opens on it, as `props --page` does.
    PropsOptions props;
    props.json = true;
    props.calls = page ? std::vector<unsigned>{number, number} : std::vector<unsigned>{number};
    props.page = page;
    props.buffer = buffer;
    props.click = click;
    std::string all;
    ShowSheets([this](unsigned n) { return m_calls->Find(n); }, props,
               [&all](std::string_view part) { all += part; });
    // The last line is the last turn's sheet.
    if (!all.empty() && all.back() == '\n') all.pop_back();
    // From "A\nB" this takes "B". With a single line rfind gives npos, and npos + 1 is 0, so the
    // whole text is kept.
    text = all.substr(all.rfind('\n') + 1);
  });
  return text;
}

std::string CaptureView::ExportText(unsigned from, unsigned to, int use) {
  std::string text;
  OnPluginThread([&] {
    const auto exportUse = static_cast<IQuorlCall::eCallExportUse>(use);
    const auto emit = [&text](std::string_view part) { text += part; };
    // Stops at the last call read so far, however large to is.
    for (size_t number = std::max(from, 1u); number <= to && number <= m_calls->calls.size();
         ++number)
      if (const CZebCall* call = m_calls->Find(static_cast<unsigned>(number)))
        EmitExportText(*call, exportUse, emit);
  });
  return text;
}

}  // namespace quorl
