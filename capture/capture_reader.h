// Reading capture files: JSON Lines of captured records, one record a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "host/quorl_logger_impl.h"

namespace quorl {

// A capture is a UTF-8 text of JSON objects, one a line. Line 1 is the header
// {"format": "quorl-capture", "version": 1}; every other non-blank line is one
// record:
//
//   {"call": 2, "phase": "in", "thread": 1, "api": 3, "id": 259,
//    "function": "viWrite", "ret": -1, "values": [
//      {"name": "buf", "type": 10, "hex": "0012FF00"},
//      {"name": "*buf", "type": 10, "text": "*IDN?\n"}, ...]}
//
// Record fields: "call" (required, 1 to 2^64-1), "phase" (required, "in" or
// "out"), "thread" (0 to 2^32-1, default 1), "api" (required, 0 to 63), "id"
// (required, a 32-bit signed int; -1 is an id like any other), "function"
// (required, a string), "ret" (-1, the default, or an index into "values"),
// "suppressMark" (boolean, default false), "time" (any number: seconds since
// the capture started; absent means no time stamp), "matching" (output
// records only, boolean, default true), "exception" (output records only, a
// string read as "text" is: what the call raised instead of returning; empty
// or absent means none), "values" (required, an array of value objects, may
// be empty).
//
// Value fields: "name" (a string, or null or absent for none), "type"
// (required, 0 to 2^32-1; codes outside 1 to 98 are kept as they are),
// exactly one byte form, "abbreviated" (boolean, default false) and
// "fullSize" (0 to INT_MAX, default 0, not compared with the captured size).
// Byte forms: "hex" (pairs of hexadecimal digits, either case), "text" (each
// character U+0000 to U+00FF is one byte), "u8" to "u64" and "i8" to "i64"
// (an integer in range, written little-endian in that many bytes), "f32" and
// "f64" (a number as an IEEE 754 value, little-endian; f32 rounds to the
// nearest single, and a number that would round to infinity is an error).
// A value holds at most INT_MAX bytes.
//
// Integers are written without a fraction or an exponent: 1.0 and 1e2 are
// not integers.
//
// The header's two fields may come in either order; a first line that is not
// that object, or that names another version, ends reading.
//
// Rules for a record line; breaking one rejects the line:
// - the line is valid UTF-8 and exactly one JSON object, with nothing after
//   it but blanks; fields of unknown names must hold valid JSON too, nested
//   at most 64 levels deep;
// - no field appears twice in one object, unknown names included;
// - "function" and "name" contain no U+0000 (the record keeps C strings);
// - "matching" or "exception" on an input record is an error.
// A field of an unknown name, in a record, a value or the header, is reported
// once per name as a warning and ignored, so that newer captures still load
// and typos still show. Only the first 100 names are remembered (a note says
// when more are not reported), and a name is shown cut to 64 bytes.
//
// Lines are counted from 1, blank lines included. A line that holds only
// blanks and tabs is blank. A CR before the LF is dropped, and so is a UTF-8
// byte order mark before the header.
//
// Pairing by call id: an input record opens its call; the output record of
// an open call closes it. An output record of a call that is not open, a
// second input record of an open call and a second output record are
// rejected. An input record may reuse the id of a closed call: it opens a new
// call. Closed ids are kept as a set of intervals whose neighbours merge, at
// most 4096 of them (the lowest goes first), so that the memory for them does
// not grow with the length of a capture; an output record for an id closed
// that long ago is reported as without an open input record. A call that
// never returns stays open.

// One record as read, with what the record object does not hold in full.
// swap() below exchanges it field by field: a new field goes there too.
struct CaptureRecord {
  uint64_t call = 0;  // the call id of the file; record.GetCallId() has its low 32 bits
  // The call's number, from 1 in the order of the input records taken: an
  // output record carries that of its input record. Every command numbers
  // calls so, and finds a call's input again by it.
  uint64_t number = 0;
  bool output = false;   // the output record of the call, not its input record
  bool matching = true;  // false: an output record handed over as not matching
  unsigned thread = 1;   // as record.GetThreadId()
  size_t line = 0;       // 1-based line of the record in the capture
  // Where the record's line stands in the capture's text (decompressed), in
  // bytes from its start, and its length without the line end.
  uint64_t offset = 0;
  size_t length = 0;
  long long capturedBytes = 0;  // as record.GetCapturedByteCount()
  // What the call raised instead of returning, one byte a character as the
  // recorder wrote it; empty for none. The host's alone: the record object
  // does not carry it to the plug-in.
  std::string exception;
  nQuorlLog210::IQuorlLoggerImpl record;
};

// Exchanges two records field by field: the reader hands every record out
// so, and a move through a third would cost it three.
void swap(CaptureRecord& a, CaptureRecord& b) noexcept;

// Streams a capture: it reads it in blocks of lines, which threads of its own
// parse ahead of the records handed out, a few blocks at a time, with JSON
// parsers and buffers reused from block to block; a capture of one block is
// parsed without a thread. Records are handed out, and checked against each
// other, in line order. A rejected line is reported on the diagnostics stream
// as "CAPTURE:LINE: error: MESSAGE", where CAPTURE is the name the caller
// gives (a path, or "-" for standard input), counted, and skipped. Warnings
// take the form "CAPTURE:LINE: warning: MESSAGE". Reading throws nothing.
class CaptureReader {
 public:
  // Takes the capture's text (decompressed) as it is read, piece by piece
  // in order with the offset of each in the text, each before any record of
  // it is handed out, on the thread that reads it. A line rejected as it is
  // read is never handed on: the next piece starts past it. What it throws
  // ends reading, as a failure of the stream.
  using tKeepText = std::function<void(uint64_t offset, std::string_view)>;

  CaptureReader(std::istream& in, std::string name, std::ostream& diagnostics, tKeepText keep = {});
  ~CaptureReader();
  CaptureReader(const CaptureReader&) = delete;
  CaptureReader& operator=(const CaptureReader&) = delete;

  // Reads line 1, which must be the header. Call it once, before Next().
  // False when the capture cannot be read: fatalMessage is then the one line
  // to print, e.g. "CAPTURE:1: error: not a quorl capture ...".
  bool ReadHeader(std::string& fatalMessage);

  // Reads up to the next good record and fills record with it. False at the
  // end of the capture, when the header was not read, or when reading failed
  // (FatalMessage() then tells why).
  bool Next(CaptureRecord& record);

  // The lines rejected so far.
  int ErrorCount() const;
  // Empty unless reading stopped on a failure of the stream.
  const std::string& FatalMessage() const;

  // Calls waiting for their output record, and the intervals of closed call
  // ids: both bound the reader's memory.
  size_t OpenCallCount() const;
  size_t ClosedIntervalCount() const;

 private:
  struct tImpl;
  std::unique_ptr<tImpl> m_impl;
};

}  // namespace quorl
