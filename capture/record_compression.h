// Compressed captures: a capture whose name ends in .gz or .zst is written as
// gzip or zstd. Its header is a member or frame of its own (quorl record
// writes it so); the records then go into one member or frame, each flushed
// to a whole block as it is written, so that whatever a killed program
// leaves reads to its last record, and the member or frame is ended when
// the program exits.
#ifndef QUORL_RECORD_NATIVE_RECORD_COMPRESSION_H
#define QUORL_RECORD_NATIVE_RECORD_COMPRESSION_H

#include <sys/uio.h>

#include <cstddef>

namespace quorl_record {

enum class Compression { kNone, kGzip, kZstd };

// By the name's ending, as quorl record and the PyVISA recorder take it.
Compression CompressionOf(const char* path);

// Compresses the parts, one after the other, into one whole member or frame
// of their own: *out and *size then say where it is (valid until the next
// call of any of these). False when memory ran out or the compressor failed.
bool Compress(Compression compression, const iovec* parts, int count, const char** out,
              std::size_t* size);

// Compresses the parts into the open member or frame (a new one when none
// is open) and flushes it to a whole block: the bytes to append. Not
// thread-safe, as none of these: the caller holds the capture's lock.
bool CompressRecord(Compression compression, const iovec* parts, int count, const char** out,
                    std::size_t* size);

// Ends the open member or frame: its last bytes (none when none is open).
bool EndRecords(Compression compression, const char** out, std::size_t* size);

// In a forked child: the member or frame its parent has open is not its.
void ForgetRecords();

// bytes are exactly text compressed as one member or frame.
bool HoldsCompressed(Compression compression, const char* bytes, std::size_t size, const char* text,
                     std::size_t length);

}  // namespace quorl_record

#endif
