#include "plugins/visa/call/visa_conversation.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "host/quorl_logger.h"
#include "host/zeb_call.h"
#include "plugins/visa/call/message_functions.h"
#include "plugins/visa/format/type_code_table.h"
#include "plugins/visa/format/visa_format.h"

namespace nQuorlLog210 {

namespace {

using tFacts = tConversationFacts;

constexpr uint32_t kStatusType = 23;
constexpr uint32_t kMaxCountStatus = 0x3FFF0006;  // VI_SUCCESS_MAX_CNT: the read filled its buffer
constexpr uint32_t kErrorBit = 0x80000000u;

std::string_view Name(const IQuorlLogger& record, int index) {
  const char* name = nullptr;
  record.GetArgName(index, name);
  return name ? std::string_view(name) : std::string_view();
}

uint32_t Type(const IQuorlLogger& record, int index) {
  uint32_t type = 0;
  record.GetArgType(index, type);
  return type;
}

// The value's bytes where the record holds them.
std::string_view BytesIn(const IQuorlLogger& record, int index) {
  int size = 0;
  if (!record.GetArgSize(index, size) || size <= 0) return {};
  const void* data = nullptr;
  if (!record.GetArgData(index, data, 1, size) || !data) return {};
  return {static_cast<const char*>(data), static_cast<size_t>(size)};
}

std::string Bytes(const IQuorlLogger& record, int index) {
  return std::string(BytesIn(record, index));
}

// Whether the value's name starts with c, without measuring the name.
bool NameStartsWith(const IQuorlLogger& record, int index, char c) {
  const char* name = nullptr;
  return record.GetArgName(index, name) && name && name[0] == c;
}

// Whether the capture holds all of the value's bytes.
bool Whole(const IQuorlLogger& record, int index) {
  bool abbreviated = false;
  return !record.IsArgAbbreviated(index, abbreviated) || !abbreviated;
}

// Whether the value at index is named name: stops at the first byte that
// differs, where comparing Name's view would measure every name first.
bool NameIs(const IQuorlLogger& record, int index, std::string_view name) {
  const char* own = nullptr;
  if (!record.GetArgName(index, own) || !own) return false;
  return std::strncmp(own, name.data(), name.size()) == 0 && own[name.size()] == '\0';
}

int FindValue(const IQuorlLogger* record, std::string_view name) {
  if (!record) return -1;
  for (int index = 0; index < record->GetArgCount(); ++index)
    if (NameIs(*record, index, name)) return index;
  return -1;
}

// The status value of an output record, or -1: its return value where
// that is a status, else the value named "status".
int StatusIndex(const IQuorlLogger& output) {
  const int returned = output.GetReturnValueIndex();
  if (returned >= 0 && returned < output.GetArgCount() && Type(output, returned) == kStatusType)
    return returned;
  for (int index = output.GetArgCount() - 1; index >= 0; --index)
    if (Type(output, index) == kStatusType && NameIs(output, index, "status")) return index;
  return -1;
}

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (byte < 0x20 || byte > 0x7E) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  out += '"';
}

class CVisaConversationReading final : public IConversationReading {
 public:
  void Describe(const CZebCall& call, tFacts& facts) override {
    DescribeParts(call, facts, kFactsAll);
  }

  void DescribeParts(const CZebCall& call, tFacts& facts, uint32_t parts) override {
    facts.Clear();
    const IQuorlLogger* input = call.GetInputLogger();
    const IQuorlLogger* output = call.GetOutputLogger();
    if (!input) return;
    const std::string_view function =
        input->GetFunctionName() ? std::string_view(input->GetFunctionName()) : std::string_view();
    // The values go through one walk, which makes the description, the
    // buffers or both.
    const bool values = parts & (kFactsDescription | kFactsBuffers);
    if (values) {
      facts.description.assign(function);
      facts.description += " (";
      AppendValues(*input, facts, kNoStatus, parts);
      facts.description += ')';
    }
    uint32_t status = 0;
    bool failed = false;
    if (output) {
      const int statusIndex = StatusIndex(*output);
      if (values) {
        const size_t before = facts.description.size();
        facts.description += " -> ";
        const size_t start = facts.description.size();
        AppendValues(*output, facts, statusIndex, parts);
        if (facts.description.size() == start) facts.description.resize(before);
      }
      if (statusIndex >= 0) {
        output->GetArgUInt32(statusIndex, status);
        failed = status & kErrorBit;
        if (parts & kFactsStatus) {
          facts.status = StatusName(*output, statusIndex);
          facts.outcome = failed                                ? tFacts::eOutcome::kFailed
                          : facts.status.starts_with("VI_WARN") ? tFacts::eOutcome::kWarning
                                                                : tFacts::eOutcome::kSucceeded;
        }
      } else if (parts & kFactsStatus) {
        facts.outcome = tFacts::eOutcome::kSucceeded;
      }
    }
    if (!(parts & kFactsDescription)) facts.description.clear();
    if (parts & kFactsMessages) {
      if (input->GetArgCount() > 0 && NameIs(*input, 0, "vi") &&
          TypeCodeFormat(Type(*input, 0)).scalar == EScalarClass::kHandle) {
        facts.hasChannel = input->GetArgUInt64(0, facts.channel);
      }
      if (facts.hasChannel) AddMessages(function, *input, output, status, facts);
    }
    if ((parts & kFactsOpening) && output && !failed) AddOpening(*input, *output, facts);
  }

 private:
  // The values of a record in the description; data behind pointers go to
  // the buffers instead, and the output's status to the status. Without
  // kFactsDescription in parts no value is formatted (and no handle named),
  // only the separators, which go; without kFactsBuffers no buffer is kept.
  static constexpr int kNoStatus = -2;  // the input record's

  void AppendValues(const IQuorlLogger& record, tFacts& facts, int statusIndex, uint32_t parts) {
    const bool isOutput = statusIndex != kNoStatus;
    const bool described = parts & kFactsDescription;
    bool first = true;
    for (int index = 0; index < record.GetArgCount(); ++index) {
      if (index == statusIndex) continue;
      const uint32_t type = Type(record, index);
      const EScalarClass scalar = TypeCodeFormat(type).scalar;
      const bool data = NameStartsWith(record, index, '*');
      if (data &&
          (!isOutput || scalar == EScalarClass::kPointer || scalar == EScalarClass::kString)) {
        if (parts & kFactsBuffers)
          facts.buffers.push_back({std::string(Name(record, index)), Bytes(record, index)});
        continue;
      }
      if (!described) continue;
      if (!first) facts.description += ", ";
      first = false;
      AppendValue(record, index, type, scalar, facts.description);
    }
  }

  void AppendValue(const IQuorlLogger& record, int index, uint32_t type, EScalarClass scalar,
                   std::string& out) {
    uint64_t value = 0;
    switch (scalar) {
      case EScalarClass::kHandle:
        record.GetArgUInt64(index, value);
        if (value == 0) {
          out += '0';
        } else {
          const auto [entry, added] = m_handles.try_emplace(value, m_handles.size() + 1);
          out += 'H';
          out += std::to_string(entry->second);
        }
        return;
      case EScalarClass::kPointer:
        record.GetArgUInt64(index, value);
        out += value == 0 ? "NULL" : "ADDR";
        return;
      case EScalarClass::kString:
        AppendQuoted(out, BytesIn(record, index));
        return;
      default: {
        char text[512];
        const int length = CVisaFormat::GetSingletonVisaFormatter()->FormatScalarOfType(
            record, index, type, text, sizeof text, true, nullptr);
        if (length > 0)
          out.append(text, std::min<size_t>(static_cast<size_t>(length), std::strlen(text)));
        return;
      }
    }
  }

  static std::string StatusName(const IQuorlLogger& output, int index) {
    char text[512];
    const int length = CVisaFormat::GetSingletonVisaFormatter()->FormatScalarOfType(
        output, index, kStatusType, text, sizeof text, false, nullptr);
    const std::string_view full(text, length > 0 ? std::strlen(text) : 0);
    // "0xBFFF0015 (VI_ERROR_TMO)": the name, where the status has one.
    const size_t open = full.find('(');
    const size_t close = full.rfind(')');
    if (open != std::string_view::npos && close != std::string_view::npos && close > open + 1)
      return std::string(full.substr(open + 1, close - open - 1));
    return std::string(full);
  }

  // viOpen's session, named by its resource (its value "name", as the
  // recorders' table calls it); a raw socket's resource ends in ::SOCKET,
  // in any case.
  static void AddOpening(const IQuorlLogger& input, const IQuorlLogger& output, tFacts& facts) {
    // Most calls open nothing: the session is looked for first.
    const int session = FindValue(&output, "*vi");
    if (session < 0) return;
    // The resource's value is "name", as visa.h declares it, or "rsrcName".
    int resource = FindValue(&input, "name");
    if (resource < 0) resource = FindValue(&input, "rsrcName");
    if (resource < 0 || TypeCodeFormat(Type(output, session)).scalar != EScalarClass::kHandle)
      return;
    uint64_t channel = 0;
    if (!output.GetArgUInt64(session, channel) || channel == 0) return;
    facts.opens = true;
    facts.opened.channel = channel;
    facts.opened.name = Bytes(input, resource);
    constexpr std::string_view kSocket = "::SOCKET";
    const std::string_view name = facts.opened.name;
    facts.opened.byteStream =
        name.size() >= kSocket.size() &&
        std::equal(kSocket.begin(), kSocket.end(), name.end() - kSocket.size(),
                   [](char upper, char c) {
                     return upper == std::toupper(static_cast<unsigned char>(c));
                   });
  }

  static void AddMessages(std::string_view function, const IQuorlLogger& input,
                          const IQuorlLogger* output, uint32_t status, tFacts& facts) {
    const tMessageFunction* row = FindMessageFunction(function);
    if (!row) return;
    const auto add = [&facts](tFacts::eDirection direction, const IQuorlLogger* record, int index,
                              const tMessageFunction& row, bool ends) {
      tFacts::tMessage message;
      message.direction = direction;
      message.ends = ends;
      if (row.bytes == tMessageFunction::kData || row.bytes == tMessageFunction::kLater) {
        if (index >= 0) {
          message.bytes = Bytes(*record, index);
          message.whole = Whole(*record, index);
          if (!message.whole) message.note = "bytes cut short in the capture";
        } else {
          message.whole = false;
          message.note = row.bytes == tMessageFunction::kLater
                             ? "the data comes with the completion event, not captured"
                             : "no bytes captured";
        }
      } else {
        message.whole = false;
        std::string what;
        if (index >= 0) AppendQuoted(what, BytesIn(*record, index));
        message.note = row.bytes == tMessageFunction::kFile
                           ? "the contents of file " + what + ", not captured"
                           : "formatted by " + what + ", bytes not captured";
      }
      facts.messages.push_back(std::move(message));
    };
    const bool filled = status == kMaxCountStatus;
    if (row->directions & tMessageFunction::kSends) {
      const int index = FindValue(&input, row->data);
      add(tFacts::eDirection::kSent, &input, index, *row, true);
    }
    if (row->directions & tMessageFunction::kReceives) {
      // A read that has not returned received nothing yet.
      if (!output) return;
      const bool data =
          row->bytes != tMessageFunction::kFormatted && row->bytes != tMessageFunction::kFile;
      const IQuorlLogger* record = data ? output : &input;
      // viQueryf's row names its write format; its read format says what it read.
      const bool both = row->directions & tMessageFunction::kSends;
      const int shown = FindValue(record, both ? "readFmt" : row->data);
      add(tFacts::eDirection::kReceived, record, shown, *row, !filled);
    }
  }

  std::unordered_map<uint64_t, size_t> m_handles;
};

}  // namespace

std::unique_ptr<IConversationReading> CVisaConversation::NewReading() const {
  return std::make_unique<CVisaConversationReading>();
}

CVisaConversation& CVisaConversation::Instance() {
  static CVisaConversation instance;
  return instance;
}

}  // namespace nQuorlLog210
