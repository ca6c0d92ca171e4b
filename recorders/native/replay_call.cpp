// The replay's state, made at the first call: the capture, its matcher, the
// report file and the program's call count.
#include "recorders/native/replay_call.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "recorders/native/call_record.h"
#include "recorders/native/visa_functions.h"

namespace quorl_record {

// Indexed like kFunctionNames: a ReplayCall made with an index must come from the function at that
// same index here, or its calls are matched under another name.
extern void* const kReplayFunctions[kFunctionCount];

namespace {

// The exit status of a program whose capture cannot be replayed: bad input.
constexpr int kExitUnusable = 2;

// Shared by all threads of the program. Start fills capture, matcher and timing under call_once;
// after that calls is atomic and report and pending change only under lineLock.
struct Replay {
  RecordedCapture capture;
  std::unique_ptr<Matcher> matcher;
  int report = -1;
  bool timing = false;
  std::atomic<unsigned> calls{0};
  // Apart from lineLock because FlushPending calls Say while lineLock is held; one mutex for both
  // would deadlock.
  std::mutex sayLock;
  // The report's lines not yet written: an answered call's line costs a
  // write otherwise, more than the rest of its replay.
  std::mutex lineLock;
  std::string pending;
};

// Flushes what is pending when the program exits.
struct PendingAtExit {
  ~PendingAtExit();
} pendingAtExit;

// Null until the first ReplayCall is made, which is how the exit flush knows there is nothing to
// write.
Replay* replay = nullptr;
std::once_flag once;

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte >= 0x80) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Flushing stdout first keeps the program's own output ahead of the message when both go to the
// same terminal. The line goes out in one write, so other threads cannot split it.
void Say(const std::string& message) {
  std::lock_guard<std::mutex> hold(replay->sayLock);
  std::fflush(stdout);
  const std::string line = "quorl replay: " + message + "\n";
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

constexpr std::size_t kPendingMost = std::size_t{1} << 16;

// Writes the pending lines, whole ones only; lineLock held.
void FlushPending() {
  if (replay->report >= 0 && !replay->pending.empty() &&
      write(replay->report, replay->pending.data(), replay->pending.size()) !=
          static_cast<ssize_t>(replay->pending.size())) {
    Say(std::string("cannot write the report: ") + std::strerror(errno));
    // Ends reporting after one failure: Line returns early from then on, so the error is said once
    // and pending does not grow.
    replay->report = -1;
  }
  replay->pending.clear();
}

// A line of the report; a departure's goes out at once, with those before it.
void Line(const std::string& line, bool now) {
  std::lock_guard<std::mutex> hold(replay->lineLock);
  if (replay->report < 0) return;
  replay->pending += line;
  replay->pending += '\n';
  if (now || replay->pending.size() >= kPendingMost) FlushPending();
}

PendingAtExit::~PendingAtExit() {
  if (replay == nullptr) return;
  std::lock_guard<std::mutex> hold(replay->lineLock);
  FlushPending();
}

// Runs once, inside call_once, so other threads' first calls wait for it. replay is set before
// anything else because Say and Line both go through it, and the report is opened before the
// capture is loaded so that a capture that fails to load can still be reported.
void Start() {
  replay = new Replay;  // lives as long as the program: its calls may come from exit handlers
  const char* path = std::getenv("QUORL_REPLAY");
  if (const char* report = std::getenv("QUORL_REPLAY_REPORT");
      report != nullptr && *report != '\0') {
    replay->report = open(report, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (replay->report < 0)
      Say(std::string("cannot write the report ") + report + ": " + std::strerror(errno));
  }
  const char* timing = std::getenv("QUORL_REPLAY_TIMING");
  replay->timing = timing != nullptr && std::strcmp(timing, "1") == 0;
  std::string problem;
  if (!LoadCapture(path, replay->capture, problem)) {
    Say(problem);
    Line(R"({"call": null, "function": null, "capture": null, "outcome": "unusable", "message": )" +
             JsonString(problem) + "}",
         true);
    // _exit runs no static destructors, so PendingAtExit would not flush; the line above is
    // therefore written with now set.
    _exit(kExitUnusable);
  }
  if (!replay->capture.cut.empty()) {
    Say(replay->capture.path + " is cut short (" + replay->capture.cut +
        "): its calls up to there are replayed");
  }
  replay->matcher = std::make_unique<Matcher>(replay->capture);
}

}  // namespace

// Needs a ReplayCall to have been made before, since that is what loads the capture. The index is
// not checked; it comes from a recorded call's children.
const RecordedCall& CapturedCall(std::size_t index) {
  return replay->capture.calls[index];
}

// Reads only the environment and loads nothing, so it can be asked before the first call. An empty
// QUORL_REPLAY counts as unset.
bool Replaying() {
  const char* path = std::getenv("QUORL_REPLAY");
  return path != nullptr && *path != '\0';
}

void* ReplayFunction(std::size_t index) {
  return kReplayFunctions[index];
}

ReplayCall::ReplayCall(std::size_t index) {
  std::call_once(once, Start);
  m_call.function = kFunctionNames[index];
}

void ReplayCall::Resource(const char* name) {
  if (name != nullptr) m_call.resource = std::string(name);
}

// Copies size bytes, zero bytes included, so the caller's buffer need not outlive this call.
void ReplayCall::Written(const char* name, const void* data, std::size_t size) {
  m_call.written.emplace_back(name, std::string(static_cast<const char*>(data), size));
}

bool ReplayCall::Take() {
  // Numbers start at 1 and count departures too, in the order calls reach this line across
  // threads.
  const unsigned number = ++replay->calls;
  Departure departure;
  m_recorded = replay->matcher->Take(m_call, departure);
  if (m_recorded == nullptr) {
    Say(departure.message);
    const std::string recorded =
        departure.recorded != nullptr ? std::to_string(departure.recorded->number) : "null";
    // The status is written unsigned: VI_ERROR_TMO, -1073807339, appears as 3221159957.
    Line("{\"call\": " + std::to_string(number) + ", \"function\": " + JsonString(m_call.function) +
             ", \"capture\": " + recorded + ", \"outcome\": \"diverged\", \"status\": " +
             std::to_string(static_cast<std::uint32_t>(departure.status)) +
             ", \"message\": " + JsonString(departure.message) + "}",
         true);
    m_status = departure.status;
    return false;
  }
  Line("{\"call\": " + std::to_string(number) + ", \"function\": " + JsonString(m_call.function) +
           ", \"capture\": " + std::to_string(m_recorded->number) + ", \"outcome\": \"answered\"}",
       false);
  // A call recorded from 1.25 to 1.75 sleeps 0.5 seconds. No lock is held here, so other threads'
  // calls go on meanwhile.
  if (replay->timing && m_recorded->end > m_recorded->start) {
    std::this_thread::sleep_for(std::chrono::duration<double>(m_recorded->end - m_recorded->start));
  }
  // A recorded call that holds no status is answered as a success.
  m_status = m_recorded->Status().value_or(VI_SUCCESS);
  return true;
}

// Only after Take returned true, as m_recorded is null otherwise; the same holds for the two
// methods below. With no recorded value the argument is left untouched.
void ReplayCall::Out(const char* name, void* to, std::size_t size) const {
  const RecordedValue* value = m_recorded->Output(std::string("*") + name);
  if (value == nullptr) return;
  // Clears the bytes a shorter recorded value does not reach: 2 bytes copied into a 4-byte
  // argument leave the last 2 zero.
  std::memset(to, 0, size);
  std::memcpy(to, value->bytes.data(), std::min(size, value->bytes.size()));
}

// Adds no terminator. 10 recorded bytes with room for 4 copy 4 and return 4; 0 means an empty
// value, no room or none recorded.
std::size_t ReplayCall::OutBuffer(const char* name, void* to, std::size_t room) const {
  const RecordedValue* value = m_recorded->Output(std::string("*") + name);
  if (value == nullptr) return 0;
  const std::size_t size = std::min(room, value->bytes.size());
  std::memcpy(to, value->bytes.data(), size);
  return size;
}

void ReplayCall::OutAttribute(const char* name, ViAttr attribute, void* to) const {
  const RecordedValue* value = m_recorded->Output(std::string("*") + name);
  if (value == nullptr) return;
  const AttributeType* type =
      std::find_if(kAttributeTypes, kAttributeTypes + kAttributeTypeCount,
                   [&](const AttributeType& row) { return row.code == attribute; });
  // Text is cut to leave room for its terminator, so at most VI_FIND_BUFLEN bytes are written to
  // the caller's buffer.
  if (type != kAttributeTypes + kAttributeTypeCount && type->kind == AttributeKind::kString) {
    const std::size_t size = std::min<std::size_t>(value->bytes.size(), VI_FIND_BUFLEN - 1);
    std::memcpy(to, value->bytes.data(), size);
    static_cast<char*>(to)[size] = '\0';
    return;
  }
  // A listed attribute writes exactly its type's size, whatever was recorded; one not in the table
  // has only the recorded length to go by.
  const std::size_t size =
      type != kAttributeTypes + kAttributeTypeCount ? type->size : value->bytes.size();
  std::memset(to, 0, size);
  std::memcpy(to, value->bytes.data(), std::min(size, value->bytes.size()));
}

}  // namespace quorl_record
