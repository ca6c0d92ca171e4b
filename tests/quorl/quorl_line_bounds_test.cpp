// Lines that cannot be records, however long they run: a line of zero
// bytes, a line past the longest record taken, a control byte deep in a
// long line. Each is rejected with its line number as it is read, the
// records after it are all read, and quorl stays within an address space
// far smaller than the line, plain and compressed alike.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/quorl/quorl_runner.h"
#include "tests/support/capture_lines.h"

namespace {

using quorl_test::RunOptions;
using quorl_test::RunQuorl;
using quorl_test::TempPath;

enum class eCoding { kPlain, kGzip, kZstd };

// A stretch of a capture: text, repeated.
struct tPiece {
  std::string text;
  size_t repeat = 1;
};

// Writes the pieces into a file as they come, compressed or not, without
// holding more than one piece: a gigabyte of line takes no gigabyte here.
// Zeros in a plain file are a hole in it.
class tPieceWriter {
 public:
  tPieceWriter(const std::string& path, eCoding coding) : m_coding(coding) {
    m_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (m_fd < 0) throw std::runtime_error("cannot write " + path);
    if (coding == eCoding::kGzip &&
        deflateInit2(&m_gzip, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::runtime_error("deflateInit2");
    if (coding == eCoding::kZstd) m_zstd = ZSTD_createCCtx();
  }
  tPieceWriter(const tPieceWriter&) = delete;
  tPieceWriter& operator=(const tPieceWriter&) = delete;
  ~tPieceWriter() {
    if (m_coding == eCoding::kGzip) deflateEnd(&m_gzip);
    if (m_zstd) ZSTD_freeCCtx(m_zstd);
    if (m_fd >= 0) close(m_fd);
  }

  void Add(const tPiece& piece) {
    const bool zeros = piece.text.find_first_not_of('\0') == std::string::npos;
    for (size_t k = 0; k < piece.repeat; ++k) {
      if (m_coding == eCoding::kPlain && zeros) {
        lseek(m_fd, static_cast<off_t>(piece.text.size()), SEEK_CUR);
        m_hole = true;
      } else {
        Compress(piece.text, false);
      }
    }
  }

  void Finish() {
    Compress("", true);
    // A hole at the end is made part of the file.
    if (m_hole) ftruncate(m_fd, lseek(m_fd, 0, SEEK_CUR));
  }

 private:
  void Compress(const std::string& text, bool end) {
    if (m_coding == eCoding::kPlain) return WriteAll(text.data(), text.size());
    std::string out(1 << 20, '\0');
    if (m_coding == eCoding::kGzip) {
      m_gzip.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
      m_gzip.avail_in = static_cast<uInt>(text.size());
      int result = Z_OK;
      do {
        m_gzip.next_out = reinterpret_cast<Bytef*>(out.data());
        m_gzip.avail_out = static_cast<uInt>(out.size());
        result = deflate(&m_gzip, end ? Z_FINISH : Z_NO_FLUSH);
        WriteAll(out.data(), out.size() - m_gzip.avail_out);
      } while (m_gzip.avail_out == 0 || (end && result != Z_STREAM_END));
      return;
    }
    ZSTD_inBuffer in{text.data(), text.size(), 0};
    size_t left = 0;
    do {
      ZSTD_outBuffer output{out.data(), out.size(), 0};
      left = ZSTD_compressStream2(m_zstd, &output, &in, end ? ZSTD_e_end : ZSTD_e_continue);
      if (ZSTD_isError(left)) throw std::runtime_error("ZSTD_compressStream2");
      WriteAll(out.data(), output.pos);
    } while (in.pos < in.size || (end && left != 0));
  }

  void WriteAll(const char* bytes, size_t size) {
    while (size > 0) {
      const ssize_t wrote = write(m_fd, bytes, size);
      if (wrote <= 0) throw std::runtime_error("write");
      bytes += wrote;
      size -= static_cast<size_t>(wrote);
    }
  }

  const eCoding m_coding;
  int m_fd = -1;
  bool m_hole = false;
  z_stream m_gzip{};
  ZSTD_CCtx* m_zstd = nullptr;
};

constexpr size_t kMiB = size_t{1} << 20;
const std::string kMiBOfZeros(kMiB, '\0');
const std::string kMiBOfLetters(kMiB, 'a');

// The records of calls first to last, as the pieces of one line each.
std::vector<tPiece> Calls(int first, int last) {
  std::vector<tPiece> pieces;
  for (int call = first; call <= last; ++call) {
    pieces.push_back({quorl_test::InputLine(call, "viRead")});
    pieces.push_back({quorl_test::OutputLine(call, "viRead")});
  }
  return pieces;
}

std::string Listed(int first, int last) {
  std::string out;
  for (int call = first; call <= last; ++call) {
    const std::string number = std::to_string(call);
    out += std::string(6 - number.size(), ' ') + number + "  0           viRead (0x00000001)\n";
  }
  return out;
}

struct tCase {
  const char* what;
  std::vector<std::vector<tPiece>> parts;  // the capture after its header
  std::string error;                       // after "CAPTURE:"
  std::string listed;
  unsigned long long limit;  // of the address space, bytes
};

TEST(QuorlLineBounds, ALineThatCannotBeARecordIsRejectedAsItIsRead) {
  const std::string header = quorl_test::kCaptureHeader;
  // Each line far longer than the address space quorl is given, but the
  // one past the longest record taken, which quorl holds until then.
  const std::vector<tCase> cases = {
      {"zeros after the header, then records",
       {{{kMiBOfZeros, 320}, {"\n"}}, Calls(1, 3)},
       "2: error: byte 1 of the line is 0x00, which no record holds",          Listed(1, 3),
       256 * kMiB},
      {"records, then zeros to the end",
       {Calls(1, 2), {{kMiBOfZeros, 320}}},
       "6: error: byte 1 of the line is 0x00, which no record holds",          Listed(1, 2),
       256 * kMiB},
      {"a control byte a MiB into a line, then much more of it",
       {Calls(1, 1),
        {{"{\"x\": \""}, {kMiBOfLetters}, {"\x01"}, {kMiBOfLetters, 320}, {"\"}\n"}},
        Calls(2, 3)},
       "4: error: byte 1048584 of the line is 0x01, which no record holds",    Listed(1, 3),
       256 * kMiB},
      {"a line past the longest record taken, then records",
       {{{"{\"x\": \""}, {kMiBOfLetters, 300}, {"\"}\n"}}, Calls(1, 3)},
       "2: error: longer than 268435456 bytes, the longest record line taken", Listed(1, 3),
       640 * kMiB},
  };
  for (const tCase& c : cases) {
    for (const auto& [coding, name] : {
             std::pair{eCoding::kPlain, ".jsonl"    },
             std::pair{eCoding::kGzip,  ".jsonl.gz" },
             std::pair{eCoding::kZstd,  ".jsonl.zst"}
    }) {
      SCOPED_TRACE(std::string(c.what) + ", " + name);
      const std::string capture = TempPath(std::string("hostile") + name);
      {
        tPieceWriter writer(capture, coding);
        writer.Add({header});
        for (const auto& part : c.parts)
          for (const tPiece& piece : part) writer.Add(piece);
        writer.Finish();
      }
      RunOptions options;
      // Sanitizers reserve their own address space: the messages and the
      // records are checked all the same.
      options.addressSpaceLimit = quorl_test::kSanitized ? 0 : c.limit;
      const auto result = RunQuorl({"list", capture}, options);
      EXPECT_EQ(result.signal, 0);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, capture + ":" + c.error + "\n");
      EXPECT_EQ(result.out, c.listed);
      unlink(capture.c_str());
    }
  }
}

}  // namespace
