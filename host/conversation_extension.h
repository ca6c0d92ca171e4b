// What a format plug-in may tell of its calls besides what the list shows:
// the messages a call exchanges on a channel, and a description of the call
// with the values that differ from run to run replaced. A plug-in offers it
// through one more exported entry; one that does not still works for
// everything else.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nQuorlLog210 {

class CZebCall;

// The name under which a plug-in exports its tConversationEntry.
constexpr const char* kConversationEntryName = "QuorlConversationExtension";

// What one call did, in terms any traced interface has.
struct tConversationFacts {
  enum class eDirection : uint8_t { kSent, kReceived };
  enum class eOutcome : uint8_t { kSucceeded, kWarning, kFailed, kNotReturned };

  struct tMessage {
    eDirection direction = eDirection::kSent;
    std::string bytes;  // what the capture holds of it
    bool whole = true;  // false: the capture holds only part of the bytes, or none
    bool ends = true;   // false: the next message of the channel in this direction goes on
    std::string note;   // why the bytes are not whole, or empty
  };
  struct tBuffer {
    std::string name;
    std::string bytes;
  };

  // A channel the call opened: the run's own name of it, its name in the
  // interface's terms (the resource it reaches) and whether it carries a
  // plain stream of bytes, as a network socket does, so that a TCP server
  // can stand in for what it reaches.
  struct tOpening {
    uint64_t channel = 0;
    std::string name;
    bool byteStream = false;
  };

  bool hasChannel = false;
  uint64_t channel = 0;  // the run's own name of the channel
  bool opens = false;    // the call opened a channel, the one opened says
  tOpening opened;
  std::vector<tMessage> messages;
  eOutcome outcome = eOutcome::kNotReturned;
  std::string status;            // the status's name, or empty when the call did not return
  std::string description;       // the call with run-specific values replaced
  std::vector<tBuffer> buffers;  // every buffer of the call, whole, in record order

  // Names every member, as quorl's talk_call_source.cpp SwapFacts does: a new
  // member goes into both.
  void Clear() {
    hasChannel = false;
    channel = 0;
    opens = false;
    opened = {};
    messages.clear();
    outcome = eOutcome::kNotReturned;
    status.clear();
    description.clear();
    buffers.clear();
  }
};

// The parts of the facts, for asking a reading for some of them only: a
// command that shows a call's messages need not have its description made.
enum eConversationParts : uint32_t {
  kFactsMessages = 1u << 0,     // hasChannel, channel and messages
  kFactsStatus = 1u << 1,       // outcome and status
  kFactsDescription = 1u << 2,  // description
  kFactsBuffers = 1u << 3,      // buffers
  kFactsOpening = 1u << 4,      // opens and opened
  kFactsAll = (1u << 5) - 1,
};

// One capture's reading: replacing run-specific values may depend on the
// calls before (names given in order of first appearance), so the calls of
// one capture go to one reading, in one order.
class IConversationReading {
 public:
  virtual ~IConversationReading() = default;
  // Facts of a call object of the plug-in that has had its records.
  virtual void Describe(const CZebCall& call, tConversationFacts& facts) = 0;
  // The same, for the parts asked for only (a set of eConversationParts;
  // kFactsAll is Describe); the others are left as Clear leaves them. Names
  // given in order of first appearance count the calls whose description
  // was asked for.
  virtual void DescribeParts(const CZebCall& call, tConversationFacts& facts, uint32_t parts) = 0;
};

class IConversationExtension {
 public:
  static constexpr uint32_t kVersion = 3;

  virtual ~IConversationExtension() = default;
  virtual uint32_t Version() const = 0;
  virtual std::unique_ptr<IConversationReading> NewReading() const = 0;
};

// The entry: the plug-in's extension for a host of the given version, or
// null when it has none for that version. The object lives as long as the
// library is loaded.
using tConversationEntry = IConversationExtension* (*)(uint32_t hostVersion);

}  // namespace nQuorlLog210
