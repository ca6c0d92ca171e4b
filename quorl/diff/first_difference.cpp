/*
 * Compares two messages piece by piece until a byte differs or one of them ends, and renders the
 * place found as text. A Side wraps each source and refills its piece as needed, so the two may be
 * cut at different points and a long message need not be held whole. The comparison moves both
 * sides along together and remembers the last few equal bytes, which then lead each side's
 * excerpt.
 */
#include "quorl/diff/first_difference.h"

#include <algorithm>

#include "capture/hex_digits.h"

namespace quorl {

namespace {

class ViewSource : public ByteSource {
 public:
  explicit ViewSource(std::string_view bytes) : m_bytes(bytes) {}
  bool Next(std::string& piece) override {
    if (m_done) return false;
    piece.assign(m_bytes);
    m_done = true;
    return true;
  }

 private:
  std::string_view m_bytes;
  bool m_done = false;
};

// One side of the comparison: the piece in hand and where in it.
struct Side {
  explicit Side(ByteSource& source) : source(source) {}
  ByteSource& source;
  std::string piece;
  size_t at = 0;
  bool ended = false;

  // False at the end: no byte left.
  bool Fill() {
    // A loop, as a source may hand out empty pieces; once ended is set, the source is not asked
    // again.
    while (!ended && at == piece.size()) {
      at = 0;
      if (!source.Next(piece)) {
        piece.clear();
        ended = true;
      }
    }
    return !ended;
  }
  // Up to count bytes from here on.
  std::string Take(size_t count) {
    std::string taken;
    while (taken.size() < count && Fill()) {
      const size_t n = std::min(count - taken.size(), piece.size() - at);
      taken.append(piece, at, n);
      at += n;
    }
    return taken;
  }
};

void AppendSide(std::string& out, char op, std::string_view bytes, size_t differing) {
  out += op;
  // With differing 4, nine bytes show as four, the bracketed fifth and four more; with just four
  // bytes, k reaches the size at 4 and [end] takes the fifth's place.
  for (size_t k = 0; k <= std::max(bytes.size(), differing); ++k) {
    if (k == bytes.size()) {
      // The message ends here: at the difference, or after it.
      if (k == differing) out += " [end]";
      break;
    }
    const auto byte = static_cast<unsigned char>(bytes[k]);
    out += k == differing ? " [" : " ";
    out += capture::kUpperHexDigits[byte >> 4];
    out += capture::kUpperHexDigits[byte & 0xF];
    if (k == differing) out += ']';
  }
}

}  // namespace

std::optional<ByteDifference> FirstDifference(ByteSource& aSource, ByteSource& bSource) {
  Side a(aSource);
  Side b(bSource);
  uint64_t offset = 0;
  std::string before;  // the last equal bytes, kDifferenceContext at most
  const auto keep = [&before](std::string_view equal) {
    before += equal.substr(equal.size() - std::min(equal.size(), kDifferenceContext));
    // Bytes kept from earlier pieces fill up a short run: "abcd" and then "ef" leave "cdef".
    if (before.size() > kDifferenceContext) before.erase(0, before.size() - kDifferenceContext);
  };
  for (;;) {
    const bool aHas = a.Fill();
    const bool bHas = b.Fill();
    if (!aHas && !bHas) return std::nullopt;
    if (!aHas || !bHas) break;
    // Pieces of 10 and 6 bytes compare 6; if those are equal, b refills while a goes on from its
    // seventh byte.
    const size_t n = std::min(a.piece.size() - a.at, b.piece.size() - b.at);
    const auto aBegin = a.piece.begin() + static_cast<std::ptrdiff_t>(a.at);
    const auto [aStop, bStop] = std::mismatch(aBegin, aBegin + static_cast<std::ptrdiff_t>(n),
                                              b.piece.begin() + static_cast<std::ptrdiff_t>(b.at));
    const auto equal = static_cast<size_t>(aStop - aBegin);
    keep(std::string_view(a.piece).substr(a.at, equal));
    offset += equal;
    a.at += equal;
    b.at += equal;
    if (equal < n) break;
  }
  ByteDifference difference;
  difference.offset = offset;
  // Cannot go below zero, as before holds at most offset bytes. At offset 23 it holds 4, so from
  // is 19 and each side takes up to 5 bytes more.
  difference.from = offset - before.size();
  difference.a = before + a.Take(kDifferenceContext + 1);
  difference.b = before + b.Take(kDifferenceContext + 1);
  return difference;
}

std::optional<ByteDifference> FirstDifference(std::string_view a, std::string_view b) {
  ViewSource aSource(a);
  ViewSource bSource(b);
  return FirstDifference(aSource, bSource);
}

void AppendDifferenceText(std::string& out, const ByteDifference& difference) {
  const auto differing = static_cast<size_t>(difference.offset - difference.from);
  out += "differs at offset " + std::to_string(difference.offset) + ": ";
  AppendSide(out, '-', difference.a, differing);
  out += "  ";
  AppendSide(out, '+', difference.b, differing);
}

std::string HexOf(std::string_view bytes) {
  std::string hex;
  for (const char c : bytes) {
    // Through unsigned char, since a negative char would index before the digits.
    const auto byte = static_cast<unsigned char>(c);
    hex += capture::kUpperHexDigits[byte >> 4];
    hex += capture::kUpperHexDigits[byte & 0xF];
  }
  return hex;
}

}  // namespace quorl
