#include "viewer/diff/diff_items.h"

#include "viewer/talk/message_text.h"

namespace quorl {

namespace {

constexpr uint64_t kFnvBasis = 0xCBF29CE484222325ull;
// A buffer shows this many of its bytes on a changed line.
constexpr size_t kShownBufferBytes = 120;

uint64_t HashSize(size_t size, uint64_t seed) {
  const auto value = static_cast<uint64_t>(size);
  return HashBytes(std::string_view(reinterpret_cast<const char*>(&value), sizeof value), seed);
}

}  // namespace

uint64_t HashBytes(std::string_view bytes, uint64_t seed) {
  uint64_t hash = seed;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001B3ull;
  }
  return hash;
}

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
      // The body shows a block only by its length: its bytes count too.
      item.hash = HashBytes(
          line.bytes, HashSize(static_cast<size_t>(line.size), HashBytes(item.text, kFnvBasis)));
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
  uint64_t hash = HashSize(facts.status.size(), HashBytes(item.text, kFnvBasis));
  hash = HashSize(facts.description.size(), hash);
  for (const auto& buffer : facts.buffers) {
    hash = HashSize(buffer.bytes.size(), HashBytes(buffer.bytes, HashBytes(buffer.name, hash)));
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
