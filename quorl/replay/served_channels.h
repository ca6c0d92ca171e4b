// The channels of a capture that a TCP server can stand in for (those the
// plug-in says carry a plain stream of bytes), each as the messages its
// program sent, one after the other, with the replies that followed each.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <unordered_map>
#include <vector>

#include "quorl/calls/capture_session.h"
#include "quorl/talk/talk_call_source.h"

namespace quorl {

// One message the program sent, and what came back before its next one.
struct RecordedExchange {
  std::string message;  // its bytes, termination included
  unsigned call = 0;    // the call that ended it, as list numbers it
  std::string replies;  // every byte read after it, joined
  bool repliesWhole = true;
  std::string note;  // why the replies are not all in the capture
};

struct ServedChannel {
  unsigned number = 0;  // S1, S2, ... as talk numbers the channels
  std::string name;     // what the program opened, in the interface's terms
  // Where its messages end: the last byte most of the program's writes end
  // with, a line feed when they are as many.
  char terminator = '\n';
  RecordedExchange greeting;  // what was read before any message (no message)
  std::vector<RecordedExchange> exchanges;
  size_t longestMessage = 0;
};

// Takes the calls of a capture in input order; Finish gives the byte-stream
// channels, in the order of their numbers.
class ServedChannelsBuilder {
 public:
  void Add(const TalkCall& call);
  std::vector<ServedChannel> Finish();

 private:
  // What one call sent or received on a byte-stream channel.
  struct tPiece {
    bool sent = false;
    bool whole = true;
    unsigned call = 0;
    std::string bytes;
    std::string note;
  };
  struct tChannel {
    unsigned number = 0;  // 0 until its first line in talk
    unsigned opening = 0;
    bool byteStream = false;
    std::string name;
    std::vector<tPiece> pieces;
  };

  static ServedChannel Served(tChannel& channel);

  std::unordered_map<uint64_t, tChannel> m_channels;
  unsigned m_nextNumber = 1;
  unsigned m_nextOpening = 1;
};

// Reads the capture through the plug-in and gives its byte-stream channels.
// The exit status is the reading's, as list's (its messages to
// diagnostics); channels is filled unless it is kExitFatal.
int ReadServedChannels(const SessionOptions& session, std::vector<ServedChannel>& channels,
                       std::ostream& diagnostics);

}  // namespace quorl
