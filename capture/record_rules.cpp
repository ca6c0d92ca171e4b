/*
 * Makes the texts and integer bounds for messages about a record line. IntegerFormRange derives a
 * range from a form's width; RangeText words such a range. ShownName escapes and cuts, while
 * Quoted copies the name unchanged.
 */
#include "capture/record_rules.h"

#include "capture/hex_digits.h"

namespace quorl::capture {

std::string RangeText(tRange range) {
  return "must be an integer from " + std::to_string(range.min) + " to " +
         std::to_string(range.max);
}

tRange IntegerFormRange(const tByteForm& form) {
  const int bits = form.size * 8;
  if (form.form == eForm::kUnsigned)
    return {0, bits == 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t{1} << bits) - 1};
  // One byte gives -128 to 127. Size 0, as hex and text have, must not get here: the shift would
  // be by -1.
  return {bits == 64 ? std::numeric_limits<int64_t>::min() : -(int64_t{1} << (bits - 1)),
          (uint64_t{1} << (bits - 1)) - 1};
}

std::string ShownName(std::string_view name) {
  bool cut = false;
  if (name.size() > kMaxShownNameBytes) {
    // A three-byte character at bytes 63 to 65 moves the cut from 64 to 63.
    size_t length = kMaxShownNameBytes;
    // Cut before a character, not inside its UTF-8 sequence.
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
    name = name.substr(0, length);
    cut = true;
  }
  std::string shown = "\"";
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      shown += '\\';
      shown += c;
    } else if (b < 0x20 || b == 0x7F) {
      shown += "\\u00";
      shown += kUpperHexDigits[b >> 4];
      shown += kUpperHexDigits[b & 0xF];
    } else {
      shown += c;
    }
  }
  if (cut) shown += "...";
  shown += '"';
  return shown;
}

std::string Quoted(std::string_view name) {
  return "\"" + std::string(name) + "\"";
}

}  // namespace quorl::capture
