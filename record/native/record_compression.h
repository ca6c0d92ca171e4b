// Compressed captures: a capture whose name ends in .gz or .zst gets its
// header and each record as a gzip member or zstd frame of its own, so that
// whatever was written whole reads whole, however the program ends.
#ifndef QUORL_RECORD_NATIVE_RECORD_COMPRESSION_H
#define QUORL_RECORD_NATIVE_RECORD_COMPRESSION_H

#include <sys/uio.h>

#include <cstddef>

namespace quorl_record {

enum class Compression { kNone, kGzip, kZstd };

// By the name's ending, as quorl record and the PyVISA recorder take it.
Compression CompressionOf(const char* path);

// Compresses the parts, one after the other, into one member or frame:
// *out and *size then say where it is (valid until the next call). Not
// thread-safe: the caller holds the capture's lock. False when memory ran
// out or the compressor failed.
bool Compress(Compression compression, const iovec* parts, int count, const char** out,
              std::size_t* size);

// bytes are exactly text compressed as one member or frame.
bool HoldsCompressed(Compression compression, const char* bytes, std::size_t size,
                     const char* text, std::size_t length);

}  // namespace quorl_record

#endif
