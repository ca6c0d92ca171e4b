/*
 * Packs items into blocks, compresses each block on a worker and holds the results until their
 * total passes the budget, when all are dropped. Items go in through Add; Finish must follow, to
 * seal the last block and collect those still being compressed; Get then finds an item by its
 * position. Get unpacks a whole block and leaves it open for the next calls, which suits positions
 * asked for in rising order.
 */
#include "quorl/diff/kept_items.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "quorl/io/packed_fields.h"

namespace quorl {

namespace {

// Items are packed this far before a block is compressed: large enough to
// compress well, small enough that a hunk unpacks little besides itself.
constexpr size_t kBlockBytes = 1024 * 1024;
constexpr int kLevel = 1;

// Unpack must read the same fields in the same order and types.
void Pack(std::string& out, const DiffItem& item) {
  PutPackedText(out, item.number);
  PutPackedText(out, item.text);
  PutPackedText(out, item.detail);
  PutPacked(out, item.hash);
  PutPackedText(out, item.messages);
  PutPacked(out, static_cast<uint8_t>(item.message));
  PutPacked(out, static_cast<uint8_t>(item.received));
  PutPacked(out, item.firstCall);
  PutPacked(out, item.lastCall);
  PutPackedText(out, item.bytes);
  PutPacked(out, item.size);
  PutPacked(out, static_cast<uint8_t>(item.hidesBytes));
}

void Unpack(PackedReader& in, DiffItem& item) {
  in.GetText(item.number);
  in.GetText(item.text);
  in.GetText(item.detail);
  item.hash = in.Get<uint64_t>();
  in.GetText(item.messages);
  item.message = in.Get<uint8_t>() != 0;
  item.received = in.Get<uint8_t>() != 0;
  item.firstCall = in.Get<unsigned>();
  item.lastCall = in.Get<unsigned>();
  in.GetText(item.bytes);
  item.size = in.Get<uint64_t>();
  item.hidesBytes = in.Get<uint8_t>() != 0;
}

}  // namespace

// A budget of zero keeps nothing and needs no worker; m_kept must be declared before
// m_compressing, which reads it here.
KeptItems::KeptItems(size_t budget)
    : m_budget(budget), m_kept(budget > 0), m_compressing(4, m_kept ? 1 : 0, Compress) {}

void KeptItems::Add(const DiffItem& item) {
  ++m_count;
  if (!m_kept) return;
  Pack(m_packing, item);
  if (m_packing.size() >= kBlockBytes) Seal();
}

void KeptItems::Finish() {
  if (m_kept && !m_packing.empty()) Seal();
  std::string().swap(m_packing);
  m_compressing.Close();
  tBlock block;
  while (m_compressing.Pop(block)) Accept(block);
}

void KeptItems::Compress(tBlock& block) {
  // The one worker's room to compress into; a block keeps only its bytes.
  thread_local std::string room;
  // Noted before packed is freed: Get sizes its buffer by it.
  block.size = block.packed.size();
  room.resize(ZSTD_compressBound(block.size));
  const size_t size =
      ZSTD_compress(room.data(), room.size(), block.packed.data(), block.size, kLevel);
  block.failed = ZSTD_isError(size);
  if (!block.failed) block.compressed.assign(room, 0, size);
  std::string().swap(block.packed);
}

void KeptItems::Seal() {
  tBlock block;
  block.first = m_packingFirst;
  block.packed = std::move(m_packing);
  std::string().swap(m_packing);
  // A quarter more than a block, as sealing waits for the item that reaches the limit.
  m_packing.reserve(kBlockBytes + kBlockBytes / 4);
  // Add has counted the sealed items already, so this is the next item's position: after items 0
  // to 99 it is 100.
  m_packingFirst = m_count;
  m_compressing.Push(block);
  while (m_compressing.TryPop(block)) Accept(block);
}

void KeptItems::Accept(tBlock& block) {
  // The compressor fails only when memory runs out.
  if (block.failed) throw std::bad_alloc();
  // Blocks still under way when the budget ran out arrive here and are let go.
  if (!m_kept) return;
  m_spent += block.compressed.size();
  if (m_spent > m_budget) {
    m_kept = false;
    m_blocks = {};
    std::string().swap(m_packing);
    return;
  }
  m_blocks.push_back(std::move(block));
}

void KeptItems::Get(size_t position, DiffItem& item) {
  // With blocks starting at 0, 100 and 250, position 120 finds the third; one back is the block
  // that holds it, at index 20 of its starts.
  const auto after =
      std::upper_bound(m_blocks.begin(), m_blocks.end(), position,
                       [](size_t wanted, const tBlock& block) { return wanted < block.first; });
  const size_t index = static_cast<size_t>(after - m_blocks.begin()) - 1;
  if (index != m_open) {
    const tBlock& block = m_blocks[index];
    m_unpacked.resize(block.size);
    const size_t size = ZSTD_decompress(m_unpacked.data(), m_unpacked.size(),
                                        block.compressed.data(), block.compressed.size());
    if (ZSTD_isError(size) || size != block.size) throw std::bad_alloc();
    // Items vary in length, so a pass over the block notes where each begins.
    m_starts.clear();
    PackedReader in(m_unpacked, 0);
    DiffItem scratch;
    while (in.At() < m_unpacked.size()) {
      m_starts.push_back(in.At());
      Unpack(in, scratch);
    }
    m_open = index;
  }
  PackedReader in(m_unpacked, m_starts[position - m_blocks[index].first]);
  Unpack(in, item);
}

}  // namespace quorl
