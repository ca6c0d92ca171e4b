// Where one message ends and the next begins on a byte stream, for the
// recorded messages of a channel and a client's alike: at the channel's
// termination byte, except within the data of a definite-length block
// ("#3400" and 400 bytes), which may hold that byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorl {

class MessageSplitter {
 public:
  // limit: the longest message kept; past it the message is dropped, and
  // what comes of it is read past up to its end without being kept.
  MessageSplitter(char terminator, size_t limit);

  enum class eEvent : uint8_t {
    kMore,     // every byte is taken and no message ended
    kMessage,  // a message ended: Message() holds it, termination included
    kDropped,  // the message being read just grew past the limit
  };
  // Takes bytes from the front of data up to the next event, and says how
  // many it took in taken.
  eEvent Take(std::string_view data, size_t& taken);
  const std::string& Message() const { return m_message; }
  // The bytes of a message that has not ended (none while dropping).
  std::string_view Unfinished() const {
    return m_ended ? std::string_view() : std::string_view(m_message);
  }
  // Forgets the message being read.
  void Reset();

 private:
  enum class eState : uint8_t { kText, kHash, kLength, kData };
  // Reads one byte outside a block's data: true when it ends the message.
  bool Step(char byte);
  void Keep(std::string_view bytes);
  void Begin();

  const char m_terminator;
  const size_t m_limit;
  eState m_state = eState::kText;
  bool m_ended = false;     // Message() is a whole message; the next byte begins another
  bool m_dropping = false;  // the message went past the limit
  bool m_grew = false;      // ... in this step, not yet said
  bool m_started = false;   // a byte of this message was read
  char m_last = 0;          // the last byte of this message, kept or not
  size_t m_size = 0;        // the bytes of this message, kept or not
  unsigned m_digits = 0;    // of the block's length, still to come
  uint64_t m_count = 0;     // the block's length read so far, then its data still to come
  std::string m_message;
};

}  // namespace quorl
