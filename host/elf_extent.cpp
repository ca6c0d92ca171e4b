/*
 * Decides whether an ELF file ends before the data that its own headers place in it.
 * ElfFileTruncated looks at the magic number, byte order and class, then passes the open
 * descriptor and the file's size to the 32-bit or 64-bit form of Truncated. That one compares the
 * ranges of the header tables and segments with the size, so it reads headers but no segment
 * contents.
 */
#include "host/elf_extent.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace nQuorlLog210 {

namespace {

// Reads count bytes at offset; false when the file holds fewer.
bool ReadAt(int fd, uint64_t offset, void* out, size_t count) {
  auto* at = static_cast<char*>(out);
  // pread may return fewer bytes than asked for, so the loop goes on where it stopped.
  while (count > 0) {
    const ssize_t got = pread(fd, at, count, static_cast<off_t>(offset));
    if (got <= 0) return false;
    at += got;
    offset += static_cast<uint64_t>(got);
    count -= static_cast<size_t>(got);
  }
  return true;
}

// offset + length within size, without overflow.
bool Within(uint64_t offset, uint64_t length, uint64_t size) {
  // With size 100, offset 90 and length 20, the test is 20 <= 10: false. Checking offset first
  // keeps the subtraction from wrapping.
  return offset <= size && length <= size - offset;
}

template <typename tEhdr, typename tPhdr>
bool Truncated(int fd, uint64_t size) {
  tEhdr header;
  if (!ReadAt(fd, 0, &header, sizeof header)) return true;
  if (header.e_phnum > 0) {
    if (header.e_phentsize < sizeof(tPhdr)) return false;  // malformed: dlopen's to refuse
    if (!Within(header.e_phoff, uint64_t{header.e_phnum} * header.e_phentsize, size)) return true;
    for (unsigned i = 0; i < header.e_phnum; ++i) {
      tPhdr segment;
      // Steps by the file's own entry size, which may be larger than tPhdr.
      if (!ReadAt(fd, header.e_phoff + uint64_t{i} * header.e_phentsize, &segment, sizeof segment))
        return true;
      if (!Within(segment.p_offset, segment.p_filesz, size)) return true;
    }
  }
  // An e_shoff of 0 means that there is no section header table.
  if (header.e_shoff != 0 &&
      !Within(header.e_shoff, uint64_t{header.e_shnum} * header.e_shentsize, size))
    return true;
  return false;
}

}  // namespace

bool ElfFileTruncated(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool truncated = false;
  struct stat status;
  unsigned char ident[EI_NIDENT] = {};
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    const auto size = static_cast<uint64_t>(status.st_size);
    const ssize_t got = pread(fd, ident, sizeof ident, 0);
    // A file cut inside the magic number is an ELF file cut short too.
    const size_t magic = std::min<size_t>(got > 0 ? static_cast<size_t>(got) : 0, SELFMAG);
    if (magic > 0 && std::memcmp(ident, ELFMAG, magic) == 0) {
      // Too short to hold the class and byte order read below.
      if (size < EI_NIDENT) {
        truncated = true;
      } else if (ident[EI_DATA] ==
                 (std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB)) {
        // Another byte order is not this machine's: dlopen refuses it.
        if (ident[EI_CLASS] == ELFCLASS64) truncated = Truncated<Elf64_Ehdr, Elf64_Phdr>(fd, size);
        if (ident[EI_CLASS] == ELFCLASS32) truncated = Truncated<Elf32_Ehdr, Elf32_Phdr>(fd, size);
      }
    }
  }
  close(fd);
  return truncated;
}

}  // namespace nQuorlLog210
