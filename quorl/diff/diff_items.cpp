#include "quorl/diff/diff_items.h"

#include "quorl/talk/call_messages.h"
#include "quorl/talk/message_text.h"

namespace quorl {

namespace {

// A buffer shows this many of its bytes on a changed line.
constexpr size_t kShownBufferBytes = 120;
// A message shows this many characters of its text on a context line.
constexpr size_t kShownMessageText = 80;
uint64_t HashNumber(uint64_t value, uint64_t seed) {
  return HashBytes(std::string_view(reinterpret_cast<const char*>(&value), sizeof value), seed);
}

}  // namespace

int DiffItems::Open(const SessionOptions& options, bool talk, std::ostream& diagnostics,
                    const DiffItems* sharing) {
  m_talk = talk;
  const int status =
      m_source.Open(options, "diff", diagnostics, sharing ? &sharing->m_source : nullptr);
  if (status != kExitOk) return status;
  if (talk) {
    m_conversation = std::make_unique<Conversation>([this](const TalkLine& line) {
      DiffItem& item = m_lines.emplace_back();
      item.number = std::to_string(line.firstCall);
      if (line.lastCall != line.firstCall) {
        item.number += '-';
        item.number += std::to_string(line.lastCall);
      }
      AppendTalkBody(item.text, line);
      item.message = line.kind != TalkLine::eKind::kFailure;
      item.received = line.kind == TalkLine::eKind::kReceived;
      item.firstCall = line.firstCall;
      item.lastCall = line.lastCall;
      item.size = line.size;
      item.hidesBytes = line.block.found || line.size > line.bytes.size();
      if (m_keepBytes) item.bytes = line.bytes;
      // The body shows a block only by its length, and a long reply only
      // by its start: all of the message's bytes count too.
      item.hash =
          HashNumber(line.bytesHash, HashNumber(line.size, HashBytes(item.text, kHashBasis)));
    });
  }
  return kExitOk;
}

void DiffItems::FromCall(const TalkCall& call, DiffItem& item) const {
  const auto& facts = call.facts;
  item.number = std::to_string(call.number);
  item.text = facts.description;
  if (!facts.status.empty()) {
    item.text += "  ";
    item.text += facts.status;
  }
  item.detail.clear();
  item.messages.clear();
  AppendCallMessages(item.messages, facts, kShownMessageText);
  uint64_t hash = HashNumber(facts.status.size(), HashBytes(item.text, kHashBasis));
  hash = HashNumber(facts.description.size(), hash);
  for (const auto& buffer : facts.buffers) {
    hash = HashNumber(buffer.bytes.size(), HashBytes(buffer.bytes, HashBytes(buffer.name, hash)));
    item.detail += "  ";
    item.detail += buffer.name;
    item.detail += ": ";
    const std::string_view bytes(buffer.bytes);
    AppendMessageText(item.detail, bytes.substr(0, kShownBufferBytes));
    if (bytes.size() > kShownBufferBytes)
      item.detail += "... (" + std::to_string(bytes.size()) + " bytes)";
  }
  item.hash = hash;
}

bool DiffItems::Next(DiffItem& item) {
  if (!m_talk) {
    if (!m_source.Next(m_call)) return false;
    FromCall(m_call, item);
    return true;
  }
  while (m_lines.empty()) {
    if (m_finished) return false;
    if (m_source.Next(m_call)) {
      m_conversation->Add(m_call);
    } else {
      if (!m_source.Failed()) m_conversation->Finish();
      m_finished = true;
    }
  }
  item = std::move(m_lines.front());
  m_lines.pop_front();
  return true;
}

}  // namespace quorl
