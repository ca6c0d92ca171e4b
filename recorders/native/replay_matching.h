// A capture read back for a replay, and how a replayed program's calls are
// matched to its calls: the same rules as the PyVISA recorder's
// (pyvisa_quorl/replay_matching.py), which tests/recorders/test_replay.py
// holds both to.
//
// A session is the channel of the capture that opened the same resource
// name (the n-th opening of a resource is its n-th channel); on each
// channel the program's calls are taken in order against the channel's
// recorded calls. Calls on no channel are taken in order among the recorded
// calls of the same function and resource name. Calls made inside another
// call were answered with it, but for the writes and reads inside a
// formatted I/O call, which the replay of that call makes again.
#ifndef QUORL_RECORD_NATIVE_REPLAY_MATCHING_H
#define QUORL_RECORD_NATIVE_REPLAY_MATCHING_H

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quorl_record {

// What a departure fails the call with: a resource the capture never
// opened is not found; any other departure is a setup the replay cannot
// carry out.
constexpr std::int32_t kReplayResourceNotFound = static_cast<std::int32_t>(0xBFFF0011u);
constexpr std::int32_t kReplayInvalidSetup = static_cast<std::int32_t>(0xBFFF003Au);

struct RecordedValue {
  std::string name;
  int type = 0;
  std::string bytes;  // as the byte form gives them, integers little-endian
  bool integer = false;
  std::uint64_t number = 0;  // an integer's value
  bool abbreviated = false;
  std::uint64_t fullSize = 0;
};

struct RecordedCall {
  unsigned number = 0;
  unsigned thread = 1;
  std::string function;
  std::vector<RecordedValue> inputs;
  std::vector<RecordedValue> outputs;
  int ret = -1;
  bool returned = false;
  double start = 0;
  double end = 0;
  bool nested = false;
  std::string parent;                 // the function of the call it was made in
  std::vector<std::size_t> children;  // the calls made inside it, by their place in the capture

  const RecordedValue* Input(const std::string& name) const;
  const RecordedValue* Output(const std::string& name) const;
  std::optional<std::int32_t> Status() const;
};

struct RecordedCapture {
  std::string path;
  std::vector<RecordedCall> calls;  // in the order they were entered
  std::string cut;                  // where and why it stops early, or empty
};

// Reads a capture (plain, gzip or zstd); false with the reason in problem
// when it is none that can be replayed.
bool LoadCapture(const std::string& path, RecordedCapture& capture, std::string& problem);

// The bytes as talk shows them, quoted: "\\" for a backslash, \n, \r, else
// \xNN for every byte below 0x20 or past 0x7E.
std::string MessageText(const std::string& bytes);

// What the program's call carries, by its parameters' names.
struct ProgramCall {
  std::string function;  // the capture's name of it (viPrintf for viVPrintf)
  std::optional<std::uint64_t> session;
  std::optional<std::string> resource;
  std::vector<std::pair<std::string, std::string>> written;  // input buffers
  std::vector<std::pair<std::string, std::uint64_t>> scalars;
};

struct Departure {
  std::int32_t status = kReplayInvalidSetup;
  std::string message;
  const RecordedCall* recorded = nullptr;
};

class Matcher {
 public:
  explicit Matcher(const RecordedCapture& capture);

  // The recorded call that answers the program's call, its place taken; or
  // nothing, with the departure said in departure.
  const RecordedCall* Take(const ProgramCall& call, Departure& departure);

 private:
  struct Channel {
    std::string resource;
    std::string label;
    std::vector<const RecordedCall*> calls;
    std::size_t position = 0;
  };
  using tKey = std::pair<std::string, std::optional<std::string>>;

  void Split();
  const RecordedCall* OnChannel(Channel& channel, const ProgramCall& call, Departure& departure);
  const RecordedCall* Global(const ProgramCall& call, Departure& departure);
  bool Check(const RecordedCall& recorded, const std::string* label, const ProgramCall& call,
             Departure& departure);
  std::string Opens() const;
  std::string AnotherProgram() const;

  const RecordedCapture& m_capture;
  std::mutex m_lock;
  std::vector<Channel> m_channels;
  std::map<tKey, std::vector<const RecordedCall*>> m_global;
  std::map<tKey, std::size_t> m_globalPosition;
  std::map<unsigned, std::size_t> m_opened;        // a recorded viOpen: its channel
  std::map<std::uint64_t, std::size_t> m_program;  // the program's open sessions
  std::set<std::string> m_resources;
  unsigned m_answered = 0;
};

}  // namespace quorl_record

#endif
