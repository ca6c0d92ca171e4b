// How the bytes of a message read on one line, and what an IEEE 488.2
// block in a message looks like.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/conversation_extension.h"

namespace quorl {

// 64-bit FNV-1a of bytes, continued from seed: kHashBasis to start.
constexpr uint64_t kHashBasis = 0xCBF29CE484222325ull;
uint64_t HashBytes(std::string_view bytes, uint64_t seed);

// Appends bytes as they stand, except: a backslash as \\, and every byte
// below 0x20 or past 0x7E (a message may be binary) escaped as the other
// text outputs escape control bytes: \n, \r, else \xNN.
void AppendMessageText(std::string& out, std::string_view bytes);

// The text of each of the call's messages as talk shows its bytes, in texts
// (which keeps its strings' capacity from call to call).
void MessageTexts(const nQuorlLog210::tConversationFacts& facts, std::vector<std::string>& texts);

// The messages of a call on one line, as list --messages shows them: each
// "-> TEXT" or "<- TEXT" as talk shows its text (a block by its length, the
// bytes not captured by why), two blanks between; each text cut after
// width characters with "..." (0: whole).
void AppendMessagesSummary(std::string& out, const nQuorlLog210::tConversationFacts& facts,
                           size_t width);

// The bytes without the one line end ("\n" or "\r\n") that closes them.
std::string_view WithoutFinalLineEnd(std::string_view bytes);

// A block in a message: '#', one digit n, n digits of length and the data
// ("#3400" and 400 bytes), or '#0' and the data up to the line end.
struct MessageBlock {
  enum class eProblem : uint8_t {
    kNone,
    kShort,            // the message ends before the declared length
    kEndedAtLineFeed,  // ... and ends with a line feed: the termination character ended the read
    kExtraBytes,       // bytes follow the data, besides the closing line end
    kIndefinite,       // "#0": no length, data up to the line end
    kBadLength,        // the length field is not digits
  };
  bool found = false;
  size_t start = 0;       // where the '#' is
  size_t dataStart = 0;   // where the data begins
  uint64_t declared = 0;  // the declared length
  uint64_t received = 0;  // the data bytes there are (for #0: up to the line end)
  uint64_t extra = 0;     // bytes after the data, besides the closing line end
  eProblem problem = eProblem::kNone;
};

// The block at the start of the message, or after the first blank of a
// message that begins with a command header (":TRAC:DATA #3400..."). The
// '#' of a block header that is cut short before its digits counts as none.
MessageBlock FindBlock(std::string_view bytes);
// The same for a message of size bytes of which only the first are kept
// (head, the header within them) and its last two (tail, or all of it when
// it is shorter).
MessageBlock FindBlock(std::string_view head, uint64_t size, std::string_view tail);

// The problem's name as the talk line and its JSON give it.
std::string_view ProblemName(MessageBlock::eProblem problem);

// "<block of 400 bytes>", with its problem named: what talk shows for it.
void AppendBlockText(std::string& out, const MessageBlock& block);

// A query: a command of the message (they are separated by ';') whose
// header ends with '?'.
bool IsQuery(std::string_view bytes);

}  // namespace quorl
