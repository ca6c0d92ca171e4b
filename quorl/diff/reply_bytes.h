// The whole bytes of one reply, read again from its capture call by call:
// for a reply longer than what talk keeps of it.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "quorl/diff/first_difference.h"
#include "quorl/talk/talk_call_source.h"

namespace quorl {

class ReplyBytes : public ByteSource {
 public:
  // The bytes received on the channel of call firstCall in the calls
  // firstCall to lastCall. As TalkCallSource::Open.
  int Open(const SessionOptions& options, unsigned firstCall, unsigned lastCall,
           std::ostream& diagnostics, const TalkCallSource* sharing);
  bool Next(std::string& piece) override;
  // The capture ended or failed before the reply did.
  bool Lost() const { return m_lost; }

 private:
  TalkCallSource m_source;
  TalkCall m_call;
  unsigned m_first = 0;
  unsigned m_last = 0;
  uint64_t m_channel = 0;
  size_t m_message = 0;  // the next of m_call's messages
  bool m_inCall = false;
  bool m_lost = false;
};

}  // namespace quorl
