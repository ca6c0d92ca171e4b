#include "quorl/io/queued_text.h"

#include <algorithm>

namespace quorl {

void QueuedText::Append(std::string_view text, QueueStore& store) {
  if (text.empty()) return;
  if (store.inMemory + text.size() <= store.memoryBound) {
    if (m_pieces.empty() || m_pieces.back().offset >= 0) m_pieces.emplace_back();
    m_pieces.back().text.append(text);
    store.inMemory += text.size();
    return;
  }
  const off_t offset = store.file.Append(text);
  if (!m_pieces.empty() && m_pieces.back().offset >= 0 &&
      m_pieces.back().offset + static_cast<off_t>(m_pieces.back().length) == offset) {
    m_pieces.back().length += text.size();
    return;
  }
  m_pieces.push_back(tPiece{{}, offset, text.size()});
}

void QueuedText::Splice(QueuedText& other) {
  for (tPiece& piece : other.m_pieces) {
    if (!m_pieces.empty()) {
      tPiece& last = m_pieces.back();
      if (last.offset < 0 && piece.offset < 0) {
        last.text.append(piece.text);
        continue;
      }
      if (last.offset >= 0 && piece.offset == last.offset + static_cast<off_t>(last.length)) {
        last.length += piece.length;
        continue;
      }
    }
    m_pieces.push_back(std::move(piece));
  }
  other.m_pieces.clear();
}

void QueuedText::EmitTo(const std::function<void(std::string_view)>& emit, QueueStore& store) {
  constexpr size_t kReadBack = size_t{1} << 20;
  std::string chunk;
  for (tPiece& piece : m_pieces) {
    if (piece.offset < 0) {
      emit(piece.text);
      store.inMemory -= std::min(store.inMemory, piece.text.size());
    } else {
      for (size_t done = 0; done < piece.length;) {
        const size_t length = std::min(kReadBack, piece.length - done);
        store.file.Read(piece.offset + static_cast<off_t>(done), length, chunk);
        emit(chunk);
        done += length;
      }
      store.file.Release(piece.length);
    }
  }
  m_pieces.clear();
}

}  // namespace quorl
