// Captures of conversations for the tests of talk and diff: writes and
// reads on sessions, each call's two records.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/capture_lines.h"

namespace quorl_test {

class ConversationCapture {
 public:
  // A write of bytes on session vi, from the buffer at address.
  ConversationCapture& Write(uint32_t vi, const std::string& bytes, uint32_t address = 0x4000) {
    const int n = ++m_calls;
    m_text += Start(n, "in", "viWrite", 259) + Session(vi) + ", " + Pointer("buf", 10, address) +
              ", {\"name\": \"*buf\", \"type\": 10, \"hex\": \"" + Hex(bytes) +
              "\"}, {\"name\": \"count\", \"type\": 1, \"u32\": " + std::to_string(bytes.size()) +
              "}, " + Pointer("retCount", 2, address + 0x100) + "]}\n";
    m_text += Start(n, "out", "viWrite", 259) +
              "{\"name\": \"*retCount\", \"type\": 1, \"u32\": " + std::to_string(bytes.size()) +
              "}, " + Status(0) + "]}\n";
    return *this;
  }
  // A read on session vi that returned bytes and status.
  ConversationCapture& Read(uint32_t vi, const std::string& bytes, uint32_t status = 0x3FFF0005,
                            uint32_t count = 256) {
    const int n = ++m_calls;
    m_text += Start(n, "in", "viRead", 258) + Session(vi) + ", " + Pointer("buf", 10, 0x5000) +
              ", {\"name\": \"count\", \"type\": 1, \"u32\": " + std::to_string(count) + "}, " +
              Pointer("retCount", 2, 0x5100) + "]}\n";
    m_text += Start(n, "out", "viRead", 258) + "{\"name\": \"*buf\", \"type\": 10, \"hex\": \"" +
              Hex(bytes) + "\"}, {\"name\": \"*retCount\", \"type\": 1, \"u32\": " +
              std::to_string(bytes.size()) + "}, " + Status(status) + "]}\n";
    return *this;
  }
  // A call on session vi with no message that returned status.
  ConversationCapture& Other(uint32_t vi, const std::string& function, uint32_t status) {
    const int n = ++m_calls;
    m_text += Start(n, "in", function, 263) + Session(vi) + "]}\n";
    m_text += Start(n, "out", function, 263) + Status(status) + "]}\n";
    return *this;
  }
  // viOpen of resource, which opened session vi.
  ConversationCapture& Open(uint32_t vi, const std::string& resource) {
    const int n = ++m_calls;
    m_text +=
        Start(n, "in", "viOpen", 257) +
        "{\"name\": \"sesn\", \"type\": 33, \"u32\": 4096}, {\"name\": \"name\", \"type\": 46, "
        "\"text\": \"" +
        resource + "\"}, " + Pointer("vi", 34, 0x6000) + "]}\n";
    m_text += Start(n, "out", "viOpen", 257) + Session(vi, "*vi") + ", " + Status(0) + "]}\n";
    return *this;
  }
  // viPrintf on session vi, whose bytes a nested viWrite writes.
  ConversationCapture& Printf(uint32_t vi, const std::string& bytes) {
    const int n = Formatted(vi, "viPrintf", 291, "\"%s\\n\"", nullptr);
    Write(vi, bytes);
    return EndFormatted(n, "viPrintf", 291);
  }
  // viQueryf on session vi: the query by a nested viWrite, the reply by a
  // nested viRead.
  ConversationCapture& Queryf(uint32_t vi, const std::string& query, const std::string& reply) {
    const int n = Formatted(vi, "viQueryf", 299, "\"%s\\n\"", "\"%t\"");
    Write(vi, query);
    Read(vi, reply);
    return EndFormatted(n, "viQueryf", 299);
  }
  std::string Text() const { return kCaptureHeader + m_text; }

 private:
  static std::string Hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (const char c : bytes) {
      hex += kDigits[static_cast<unsigned char>(c) >> 4];
      hex += kDigits[static_cast<unsigned char>(c) & 0xF];
    }
    return hex;
  }
  int Formatted(uint32_t vi, const char* function, int id, const char* writeFormat,
                const char* readFormat) {
    const int n = ++m_calls;
    m_text += Start(n, "in", function, id) + Session(vi) +
              ", {\"name\": \"writeFmt\", \"type\": 45, \"text\": " + writeFormat + "}";
    if (readFormat)
      m_text +=
          std::string(", {\"name\": \"readFmt\", \"type\": 45, \"text\": ") + readFormat + "}";
    m_text += ", {\"name\": \"...\", \"type\": 94, \"hex\": \"\"}]}\n";
    return n;
  }
  // The output of a formatted call, after the calls nested in it.
  ConversationCapture& EndFormatted(int n, const char* function, int id) {
    m_text += Start(n, "out", function, id, m_calls) + Status(0) + "]}\n";
    return *this;
  }
  // Each record at the time of its call's number, or of time.
  std::string Start(int n, const char* phase, const std::string& function, int id,
                    int time = 0) const {
    return "{\"call\": " + std::to_string(n) + ", \"phase\": \"" + phase +
           "\", \"thread\": 1, \"time\": " + std::to_string(time ? time : n) +
           ", \"api\": 3, \"id\": " + std::to_string(id) + ", \"function\": \"" + function +
           "\", \"values\": [";
  }
  static std::string Session(uint32_t vi, const char* name = "vi") {
    return "{\"name\": \"" + std::string(name) +
           "\", \"type\": 33, \"u32\": " + std::to_string(vi) + "}";
  }
  static std::string Pointer(const char* name, int type, uint32_t address) {
    std::string hex;
    for (int k = 0; k < 4; ++k) hex += Hex(std::string(1, static_cast<char>(address >> (8 * k))));
    return "{\"name\": \"" + std::string(name) + "\", \"type\": " + std::to_string(type) +
           ", \"hex\": \"" + hex + "\"}";
  }
  static std::string Status(uint32_t status) {
    return "{\"name\": \"status\", \"type\": 23, \"u32\": " + std::to_string(status) + "}";
  }

  std::string m_text;
  int m_calls = 0;
};

}  // namespace quorl_test
