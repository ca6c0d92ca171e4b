#include "quorl/diff/diff_items.h"

#include <cstring>

#include "quorl/talk/call_messages.h"
#include "quorl/talk/message_text.h"

namespace quorl {

namespace {

// A buffer shows this many of its bytes on a changed line.
constexpr size_t kShownBufferBytes = 120;
// A message shows this many characters of its text on a context line.
constexpr size_t kShownMessageText = 80;
// The items' own hashes, compared only with each other within one run:
// eight bytes at a time, each word mixed in by a multiplication and a
// shift, where HashBytes takes a byte at a time so that a message's hash
// can be made of its parts.
uint64_t Mix(uint64_t hash) {
  hash *= 0x9E3779B97F4A7C15ull;
  return hash ^ (hash >> 29);
}

uint64_t HashWords(std::string_view bytes, uint64_t seed) {
  uint64_t hash = Mix(seed ^ bytes.size());
  size_t at = 0;
  for (; bytes.size() - at >= sizeof(uint64_t); at += sizeof(uint64_t)) {
    uint64_t word = 0;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    hash = Mix(hash ^ word);
  }
  uint64_t tail = 0;
  if (at < bytes.size()) std::memcpy(&tail, bytes.data() + at, bytes.size() - at);
  return Mix(Mix(hash ^ tail));
}

uint64_t HashNumber(uint64_t value, uint64_t seed) {
  return Mix(Mix(seed ^ value) + 0x632BE59BD9B4E019ull);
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
          HashNumber(line.bytesHash, HashNumber(line.size, HashWords(item.text, kHashBasis)));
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
  uint64_t hash = HashNumber(facts.status.size(), HashWords(item.text, kHashBasis));
  hash = HashNumber(facts.description.size(), hash);
  for (const auto& buffer : facts.buffers) {
    hash = HashNumber(buffer.bytes.size(), HashWords(buffer.bytes, HashWords(buffer.name, hash)));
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
