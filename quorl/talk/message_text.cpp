/*
 * Turns the bytes of instrument messages into text for one line and reads the header of a block
 * inside them. FindBlock is what the rest leans on: the summary prints the text before a block and
 * then the block's size, and the query test looks at that text alone, so binary data is neither
 * printed nor parsed by either. The escaping functions share one rule for which bytes stay as they
 * are, and the cutting variant counts the same escapes against its width. Nothing is kept between
 * calls: results are returned or go into the caller's strings.
 */
#include "quorl/talk/message_text.h"

#include "capture/control_bytes.h"
#include "capture/hex_digits.h"

namespace quorl {

// The result of one call can be the seed of the next, so a message hashed piece by piece gives the
// same value as hashed whole. No bytes give back the seed.
uint64_t HashBytes(std::string_view bytes, uint64_t seed) {
  uint64_t hash = seed;
  for (const char c : bytes) {
    // Where char is signed, a byte past 0x7F would otherwise extend its sign into the upper bits
    // and change the hash.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001B3ull;
  }
  return hash;
}

namespace {

// A byte that AppendMessageText keeps as it stands.
bool Plain(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && byte <= 0x7E && c != '\\';
}

// The escape of a byte that is not plain, as AppendByteEscape writes it,
// in one piece: binary messages are escapes from end to end.
void AppendEscape(std::string& out, char c) {
  // Unsigned, so that the shift below gives an index from 0 to 15 for bytes past 0x7F too.
  const auto byte = static_cast<unsigned char>(c);
  if (c == '\\' || c == '\n' || c == '\r') {
    const char escape[] = {'\\', c == '\\' ? '\\' : c == '\n' ? 'n' : 'r'};
    out.append(escape, sizeof escape);
  } else {
    const char escape[] = {'\\', 'x', capture::kUpperHexDigits[byte >> 4],
                           capture::kUpperHexDigits[byte & 0xF]};
    out.append(escape, sizeof escape);
  }
}

// The characters an escape of a byte that is not plain takes.
size_t EscapeWidth(char c) {
  // Must agree with what AppendEscape writes, since AppendCutText takes this width off its
  // remaining room.
  return c == '\\' || c == '\n' || c == '\r' ? 2 : 4;
}

}  // namespace

void AppendMessageText(std::string& out, std::string_view bytes) {
  // Runs of plain bytes go at once.
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = at;
    while (end < bytes.size() && Plain(bytes[end])) ++end;
    out.append(bytes, at, end - at);
    if (end == bytes.size()) break;
    AppendEscape(out, bytes[end]);
    at = end + 1;
  }
}

void MessageTexts(const nQuorlLog210::tConversationFacts& facts, std::vector<std::string>& texts) {
  texts.resize(facts.messages.size());
  for (size_t k = 0; k < facts.messages.size(); ++k) {
    texts[k].clear();
    AppendMessageText(texts[k], facts.messages[k].bytes);
  }
}

namespace {

// Bytes as AppendMessageText escapes them, cut after width characters (0:
// none) between escapes; whether all of them went.
bool AppendCutText(std::string& out, std::string_view bytes, size_t width) {
  if (width == 0) {
    AppendMessageText(out, bytes);
    return true;
  }
  // With width 5, "abc", a line feed and "de" go as follows: the run leaves 2, the escape \n takes
  // both, and "de" no longer fits, so the result is false. Text that fills the width exactly is
  // not cut.
  size_t room = width;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = at;
    while (end < bytes.size() && Plain(bytes[end])) ++end;
    if (end - at > room) {
      out.append(bytes, at, room);
      return false;
    }
    out.append(bytes, at, end - at);
    room -= end - at;
    if (end == bytes.size()) break;
    // An escape goes whole or not at all; half of one would read as other text.
    if (EscapeWidth(bytes[end]) > room) return false;
    AppendEscape(out, bytes[end]);
    room -= EscapeWidth(bytes[end]);
    at = end + 1;
  }
  return true;
}

}  // namespace

void AppendMessagesSummary(std::string& out, const nQuorlLog210::tConversationFacts& facts,
                           size_t width) {
  bool first = true;
  for (const auto& message : facts.messages) {
    if (!first) out += "  ";
    first = false;
    out += message.direction == nQuorlLog210::tConversationFacts::eDirection::kSent ? "-> " : "<- ";
    const std::string_view bytes(message.bytes);
    // A block's declared length is compared with the bytes at hand, so a message with bytes
    // missing is shown as text with its note instead of as a short block.
    const MessageBlock block = message.whole ? FindBlock(bytes) : MessageBlock();
    bool whole = true;
    if (block.found) {
      whole = AppendCutText(out, bytes.substr(0, block.start), width);
      // The block's own text does not count against width.
      if (whole) AppendBlockText(out, block);
    } else {
      // A line end alone is shown, not taken for the end of some text.
      const std::string_view text = WithoutFinalLineEnd(bytes);
      whole = AppendCutText(out, text.empty() ? bytes : text, width);
    }
    if (!whole) {
      out += "...";
    } else if (!message.whole) {
      if (!bytes.empty()) out += ' ';
      out += '(';
      AppendMessageText(out, message.note);
      out += ')';
    }
  }
}

std::string_view WithoutFinalLineEnd(std::string_view bytes) {
  // Tested before the lone line feed, which would otherwise match first and leave the carriage
  // return behind.
  if (bytes.ends_with("\r\n")) return bytes.substr(0, bytes.size() - 2);
  if (bytes.ends_with('\n')) return bytes.substr(0, bytes.size() - 1);
  return bytes;
}

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Gives the index of the '#', or npos. In ":TRAC:DATA #3400" the first blank is at 10 and the
// result is 11; later blanks are not tried.
size_t BlockStart(std::string_view bytes) {
  if (bytes.starts_with('#')) return 0;
  const size_t blank = bytes.find(' ');
  if (blank == std::string_view::npos || blank == 0) return std::string_view::npos;
  // A command header: no ',' or ';' before its blank.
  if (bytes.substr(0, blank).find_first_of(",;") != std::string_view::npos)
    return std::string_view::npos;
  return blank + 1 < bytes.size() && bytes[blank + 1] == '#' ? blank + 1 : std::string_view::npos;
}

}  // namespace

MessageBlock FindBlock(std::string_view bytes) {
  return FindBlock(bytes, bytes.size(), bytes.substr(bytes.size() < 2 ? 0 : bytes.size() - 2));
}

namespace {

// The length of the line end that closes the last rest bytes of a message.
uint64_t LineEndLength(uint64_t rest, std::string_view tail) {
  // rest keeps data from being taken for a line end. In "#15ABCD\r\n" the carriage return is the
  // fifth data byte, so rest is 1 and only the line feed counts.
  if (rest >= 2 && tail.ends_with("\r\n")) return 2;
  if (rest >= 1 && tail.ends_with('\n')) return 1;
  return 0;
}

}  // namespace

MessageBlock FindBlock(std::string_view head, uint64_t size, std::string_view tail) {
  MessageBlock block;
  const size_t start = BlockStart(head);
  if (start == std::string_view::npos || start + 1 >= size || start + 1 >= head.size())
    return block;
  block.found = true;
  block.start = start;
  const char count = head[start + 1];
  if (count == '0') {
    block.problem = MessageBlock::eProblem::kIndefinite;
    block.dataStart = start + 2;
    // Cannot wrap: the check at the top ensures that size is at least start + 2.
    const uint64_t rest = size - block.dataStart;
    block.received = rest - LineEndLength(rest, tail);
    return block;
  }
  if (!IsDigit(count)) {
    block.problem = MessageBlock::eProblem::kBadLength;
    block.dataStart = start + 1;
    return block;
  }
  // From 1 to 9 here, so the declared length has at most nine digits and cannot overflow.
  const size_t digits = static_cast<size_t>(count - '0');
  const size_t lengthStart = start + 2;
  if (head.size() < lengthStart + digits) {
    // The length field itself is cut short.
    block.problem = MessageBlock::eProblem::kShort;
    block.dataStart = head.size();
    return block;
  }
  for (size_t k = 0; k < digits; ++k) {
    const char c = head[lengthStart + k];
    if (!IsDigit(c)) {
      block.problem = MessageBlock::eProblem::kBadLength;
      // Drops the digits already summed: "#34A0" had reached 4.
      block.declared = 0;
      block.dataStart = lengthStart;
      return block;
    }
    block.declared = block.declared * 10 + static_cast<uint64_t>(c - '0');
  }
  block.dataStart = lengthStart + digits;
  // Needs size to be no less than head.size(), which already covers the length field; otherwise
  // this would wrap.
  const uint64_t after = size - block.dataStart;
  if (after < block.declared) {
    // A closing line feed is counted here: "#15AB\n" declares 5 and has received 3.
    block.received = after;
    block.problem = tail.ends_with('\n') ? MessageBlock::eProblem::kEndedAtLineFeed
                                         : MessageBlock::eProblem::kShort;
    return block;
  }
  block.received = block.declared;
  const uint64_t rest = after - block.declared;
  // For "#12ABCD\n" rest is 3 and the line end 1, which leaves 2 extra bytes.
  block.extra = rest - LineEndLength(rest, tail);
  if (block.extra > 0) block.problem = MessageBlock::eProblem::kExtraBytes;
  return block;
}

std::string_view ProblemName(MessageBlock::eProblem problem) {
  switch (problem) {
    case MessageBlock::eProblem::kNone:
      return "none";
    case MessageBlock::eProblem::kShort:
      return "short";
    case MessageBlock::eProblem::kEndedAtLineFeed:
      return "ended at a line feed";
    case MessageBlock::eProblem::kExtraBytes:
      return "extra bytes";
    case MessageBlock::eProblem::kIndefinite:
      return "indefinite";
    case MessageBlock::eProblem::kBadLength:
      return "length not digits";
  }
  return "none";
}

void AppendBlockText(std::string& out, const MessageBlock& block) {
  using P = MessageBlock::eProblem;
  // These two problems return early because they have no declared length to print.
  switch (block.problem) {
    case P::kIndefinite:
      out += "<indefinite block (#0) of " + std::to_string(block.received) + " bytes>";
      return;
    case P::kBadLength:
      out += "<block whose length field is not digits>";
      return;
    default:
      break;
  }
  out += "<block of " + std::to_string(block.declared) + " bytes";
  switch (block.problem) {
    case P::kShort:
      out += ", short: " + std::to_string(block.received) + " received";
      break;
    case P::kEndedAtLineFeed:
      out += ", ended early at a line feed after " + std::to_string(block.received) +
             " bytes (termination character on?)";
      break;
    case P::kExtraBytes:
      out += ", " + std::to_string(block.extra) + " extra bytes after it";
      break;
    default:
      break;
  }
  out += '>';
}

bool IsQuery(std::string_view bytes) {
  const MessageBlock block = FindBlock(bytes);
  // The block is cut off first, as its data may hold ';' or '?' bytes.
  std::string_view text = WithoutFinalLineEnd(block.found ? bytes.substr(0, block.start) : bytes);
  while (!text.empty()) {
    const size_t semicolon = text.find(';');
    std::string_view command = text.substr(0, semicolon);
    while (!command.empty() && (command.front() == ' ' || command.front() == '\t'))
      command.remove_prefix(1);
    // Only the header counts: "*CLS;*IDN?" is a query by its second command, while "VOLT 5?" is
    // none.
    const std::string_view header = command.substr(0, command.find_first_of(" \t"));
    if (header.ends_with('?')) return true;
    if (semicolon == std::string_view::npos) break;
    text.remove_prefix(semicolon + 1);
  }
  return false;
}

}  // namespace quorl
