// Writes the inputs of bench/compare.sh:
//
//   make_capture buffer BYTES CAPTURE RAW
//     a capture of one viWrite whose buffer (a type 10 pair, in hex form)
//     holds BYTES pseudo-random bytes, and the same bytes alone in RAW;
//   make_capture calls COUNT TEMPLATE CAPTURE
//     a capture of COUNT calls: the records of the TEMPLATE capture over and
//     over, each round with its own call numbers, times, handles and
//     addresses. A call of the template that never returns gets a status
//     record at the end of its round, so that no call holds back the ones
//     after it for the rest of the capture.
//
// Files are written in large blocks: the captures run to hundreds of MiB.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "capture/capture_format.h"
#include "capture/hex_digits.h"

namespace {

constexpr std::string_view kHeader = quorl::capture::kHeaderLine;
using quorl::capture::kUpperHexDigits;
constexpr size_t kBlock = 1 << 20;

class CWriter {
 public:
  explicit CWriter(const char* path) : m_file(std::fopen(path, "wb")), m_path(path) {
    if (!m_file) Fail("cannot write");
    m_buffer.reserve(kBlock * 2);
  }
  CWriter(const CWriter&) = delete;
  CWriter& operator=(const CWriter&) = delete;
  ~CWriter() {
    Flush();
    if (std::fclose(m_file) != 0) Fail("cannot write");
  }

  void Write(std::string_view text) {
    m_buffer.append(text);
    if (m_buffer.size() >= kBlock) Flush();
  }
  void Write(char c) { m_buffer.push_back(c); }
  void Flush() {
    if (!m_buffer.empty() &&
        std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file) != m_buffer.size())
      Fail("cannot write");
    m_buffer.clear();
  }

 private:
  [[noreturn]] void Fail(const char* what) const {
    std::cerr << "make_capture: " << what << " " << m_path << '\n';
    std::exit(1);
  }

  std::FILE* m_file;
  std::string m_path;
  std::string m_buffer;
};

// xorshift64: reproducible bytes that are not all alike, so that no dump
// tool gets to fold repeated lines.
class CRandom {
 public:
  uint64_t Next() {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 7;
    m_state ^= m_state << 17;
    return m_state;
  }

 private:
  uint64_t m_state = 0x9E3779B97F4A7C15ull;
};

bool ParseCount(const char* text, uint64_t& count) {
  const char* end = text + std::strlen(text);
  const auto [at, error] = std::from_chars(text, end, count);
  return error == std::errc() && at == end && count > 0;
}

int WriteBuffer(uint64_t size, const char* capturePath, const char* rawPath) {
  if (size > 0x7FFFFFFF) {
    std::cerr << "make_capture: a value holds at most 2147483647 bytes\n";
    return 2;
  }
  const std::string count = std::to_string(size);
  CWriter capture(capturePath);
  CWriter raw(rawPath);
  capture.Write(kHeader);
  capture.Write(
      "{\"call\": 1, \"phase\": \"in\", \"thread\": 1, \"time\": 0.001, \"api\": 3, \"id\": 259, "
      "\"function\": \"viWrite\", \"ret\": -1, \"values\": [{\"name\": \"vi\", \"type\": 33, "
      "\"u32\": 4100}, {\"name\": \"buf\", \"type\": 10, \"hex\": \"00001000\"}, {\"name\": "
      "\"*buf\", \"type\": 10, \"hex\": \"");
  CRandom random;
  std::string bytes;
  std::string hex;
  for (uint64_t done = 0; done < size;) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(kBlock, size - done));
    bytes.resize(chunk);
    hex.resize(2 * chunk);
    for (size_t i = 0; i < chunk; i += 8) {
      const uint64_t word = random.Next();
      for (size_t k = 0; k < 8 && i + k < chunk; ++k) {
        const auto byte = static_cast<uint8_t>(word >> (8 * k));
        bytes[i + k] = static_cast<char>(byte);
        hex[2 * (i + k)] = kUpperHexDigits[byte >> 4];
        hex[2 * (i + k) + 1] = kUpperHexDigits[byte & 0xF];
      }
    }
    raw.Write(bytes);
    capture.Write(hex);
    done += chunk;
  }
  capture.Write("\"}, {\"name\": \"count\", \"type\": 1, \"u32\": " + count +
                "}, {\"name\": \"retCount\", \"type\": 2, \"hex\": \"6CFD1900\"}]}\n");
  capture.Write(
      "{\"call\": 1, \"phase\": \"out\", \"thread\": 1, \"time\": 0.002, \"api\": 3, \"id\": 259, "
      "\"function\": \"viWrite\", \"ret\": 1, \"values\": [{\"name\": \"*retCount\", \"type\": 1, "
      "\"u32\": " +
      count + "}, {\"name\": \"status\", \"type\": 23, \"u32\": 0}]}\n");
  return 0;
}

// One record of the template, cut where a round puts its own numbers.
struct tRecord {
  uint64_t call = 0;
  bool output = false;
  double time = 0;
  std::string text;  // the whole line, without its newline
};

// The number that follows key in line, and where it ends; false without one.
bool FindNumber(std::string_view line, std::string_view key, size_t& begin, size_t& end) {
  const size_t at = line.find(key);
  if (at == std::string_view::npos) return false;
  begin = at + key.size();
  end = begin;
  while (end < line.size() && std::strchr("0123456789.-+eE", line[end]) && line[end] != '\0') ++end;
  return end > begin;
}

bool ReadTemplate(const char* path, std::vector<tRecord>& records) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    if (header) {
      header = false;
      continue;
    }
    tRecord record;
    size_t begin = 0;
    size_t end = 0;
    if (!FindNumber(line, "\"call\": ", begin, end)) continue;
    std::from_chars(line.data() + begin, line.data() + end, record.call);
    record.output = line.find("\"phase\": \"out\"") != std::string::npos;
    if (FindNumber(line, "\"time\": ", begin, end))
      record.time = std::strtod(line.substr(begin, end - begin).c_str(), nullptr);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    record.text = std::move(line);
    records.push_back(std::move(record));
  }
  return !records.empty();
}

// The status record of a call that the template leaves running.
tRecord ReturnOf(const tRecord& input, double time) {
  tRecord record;
  record.call = input.call;
  record.output = true;
  record.time = time;
  std::string text = input.text;
  const size_t phase = text.find("\"phase\": \"in\"");
  if (phase != std::string::npos) text.replace(phase, 13, "\"phase\": \"out\"");
  const size_t ret = text.find("\"ret\": -1");
  if (ret != std::string::npos) text.replace(ret, 9, "\"ret\": 0");
  const size_t values = text.find("\"values\": [");
  if (values != std::string::npos)
    text.replace(values, std::string::npos,
                 "\"values\": [{\"name\": \"status\", \"type\": 23, \"u32\": 0}]}");
  record.text = std::move(text);
  return record;
}

// A handle of the template's sessions (0x1000 to 0x10FF), moved by the round.
void AppendU32(std::string& out, std::string_view digits, uint64_t round) {
  uint64_t value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (value >= 0x1000 && value <= 0x10FF) value = 0x1000 + (value - 0x1000 + 16 * round) % 0xF000;
  out += std::to_string(value);
}

// The template line with the round's call number, time, handles and
// addresses (the second byte of every 4-byte hex value).
void AppendRound(std::string& out, const tRecord& record, uint64_t callBase, double timeBase,
                 uint64_t round) {
  const std::string_view text = record.text;
  size_t at = 0;
  auto copyTo = [&](size_t position) {
    out.append(text.substr(at, position - at));
    at = position;
  };
  size_t begin = 0;
  size_t end = 0;
  if (FindNumber(text, "\"call\": ", begin, end)) {
    copyTo(begin);
    out += std::to_string(record.call + callBase);
    at = end;
  }
  if (FindNumber(text.substr(at), "\"time\": ", begin, end)) {
    copyTo(at + begin);
    char time[32];
    std::snprintf(time, sizeof time, "%.6f", record.time + timeBase);
    out += time;
    at += end - begin;
  }
  for (;;) {
    const size_t u32 = text.find("\"u32\": ", at);
    const size_t hex = text.find("\"hex\": \"", at);
    if (u32 == std::string_view::npos && hex == std::string_view::npos) break;
    if (u32 < hex) {
      copyTo(u32 + 7);
      size_t digitsEnd = at;
      while (digitsEnd < text.size() && text[digitsEnd] >= '0' && text[digitsEnd] <= '9')
        ++digitsEnd;
      AppendU32(out, text.substr(at, digitsEnd - at), round);
      at = digitsEnd;
    } else {
      copyTo(hex + 8);
      const size_t close = text.find('"', at);
      if (close == at + 8 && text.substr(at, 8) != "00000000") {
        const auto byte = static_cast<uint8_t>(round * 37 + 0x11);
        out.append(text.substr(at, 2));
        out += kUpperHexDigits[byte >> 4];
        out += kUpperHexDigits[byte & 0xF];
        at += 4;
      }
    }
  }
  copyTo(text.size());
  out += '\n';
}

int WriteCalls(uint64_t count, const char* templatePath, const char* capturePath) {
  std::vector<tRecord> records;
  if (!ReadTemplate(templatePath, records)) {
    std::cerr << "make_capture: no records in " << templatePath << '\n';
    return 2;
  }
  // Calls are numbered by their input records; the template's numbers are
  // taken as they are and the rounds follow on from the largest.
  std::set<uint64_t> returned;
  uint64_t span = 0;
  double duration = 0;
  for (const tRecord& record : records) {
    if (record.output) returned.insert(record.call);
    span = std::max(span, record.call);
    duration = std::max(duration, record.time);
  }
  const double end = duration + 0.001;
  for (size_t i = 0, n = records.size(); i < n; ++i) {
    if (!records[i].output && !returned.count(records[i].call)) {
      records.push_back(ReturnOf(records[i], end));
      returned.insert(records[i].call);
    }
  }
  size_t callsPerRound = 0;
  for (const tRecord& record : records) callsPerRound += record.output ? 0 : 1;

  CWriter capture(capturePath);
  capture.Write(kHeader);
  std::string line;
  uint64_t written = 0;
  for (uint64_t round = 0; written < count; ++round) {
    // The last round keeps the calls that still fit, inputs and outputs.
    const uint64_t left = count - written;
    std::set<uint64_t> kept;
    for (const tRecord& record : records) {
      if (record.output) continue;
      if (left >= callsPerRound || kept.size() < left) kept.insert(record.call);
    }
    for (const tRecord& record : records) {
      if (!kept.count(record.call)) continue;
      line.clear();
      AppendRound(line, record, round * span, static_cast<double>(round) * (end + 0.01), round);
      capture.Write(line);
    }
    written += kept.size();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t count = 0;
  if (argc == 5 && std::string_view(argv[1]) == "buffer" && ParseCount(argv[2], count))
    return WriteBuffer(count, argv[3], argv[4]);
  if (argc == 5 && std::string_view(argv[1]) == "calls" && ParseCount(argv[2], count))
    return WriteCalls(count, argv[3], argv[4]);
  std::cerr << "usage: make_capture buffer BYTES CAPTURE RAW\n"
               "       make_capture calls COUNT TEMPLATE CAPTURE\n";
  return 2;
}
