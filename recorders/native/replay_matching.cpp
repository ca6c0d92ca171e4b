/*
 * Reads a capture into a list of RecordedCall entries and answers a replayed program's calls from
 * that list. LoadCapture decompresses the file and pairs each call's "in" record with the later
 * record that closes it. Matcher's constructor runs Split, which sorts the calls into one queue
 * per opened session and a global table keyed by function and resource. Take then sends a
 * program's call to OnChannel or Global, which find the next recorded call and have Check compare
 * the arguments. Matcher keeps pointers into the capture's calls, so the capture must outlive it
 * and its list must not change meanwhile.
 */
#include "recorders/native/replay_matching.h"

#include <simdjson.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace quorl_record {
namespace {

// The scalar inputs a program's call must carry as recorded, besides its
// buffers: the attribute it sets and the value it sets it to.
struct Checked {
  const char* function;
  // An unused second slot is nullptr, which Check skips.
  const char* names[2];
};
constexpr Checked kChecked[] = {
    {"viSetAttribute", {"attrName", "attrValue"}},
    {"viGetAttribute", {"attrName", nullptr}    },
};

// A function as the capture names it: the variadic form for the va_list
// form that it reaches.
std::string Canonical(const std::string& function) {
  static constexpr std::pair<const char*, const char*> kForms[] = {
      {"viVPrintf",  "viPrintf" },
      {"viVScanf",   "viScanf"  },
      {"viVQueryf",  "viQueryf" },
      {"viVSPrintf", "viSPrintf"},
      {"viVSScanf",  "viSScanf" }
  };
  // Names outside the table come back unchanged, so both sides of a comparison can go through
  // here: viVPrintf and viPrintf both give viPrintf, while viRead stays viRead.
  for (const auto& [form, variadic] : kForms)
    if (function == form) return variadic;
  return function;
}

// The calls whose nested writes and reads the replay makes again.
bool Formatted(const std::string& function) {
  // Both spellings are listed because callers pass the recorded name without putting it through
  // Canonical first.
  return function == "viPrintf" || function == "viVPrintf" || function == "viScanf" ||
         function == "viVScanf" || function == "viQueryf" || function == "viVQueryf";
}

// The leading bytes choose the form, not the file's name: 1F 8B is gzip, 28 B5 2F FD is zstd, and
// anything else is returned as it is. A stream that breaks off still gives the text decoded before
// the break.
std::string Decompressed(const std::string& raw) {
  std::string out;
  if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0x1F &&
      static_cast<unsigned char>(raw[1]) == 0x8B) {
    std::size_t at = 0;
    // A gzip file may hold several members end to end, so each turn decodes one and moves past it.
    // With members of 100 and 40 bytes, at goes from 0 to 100 to 140.
    while (at < raw.size()) {
      z_stream stream{};
      // 31 is the largest window, 15 bits, plus 16, which makes zlib expect a gzip header and
      // trailer.
      if (inflateInit2(&stream, 31) != Z_OK) break;
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data() + at));
      stream.avail_in = static_cast<uInt>(raw.size() - at);
      char block[1 << 16];
      int result = Z_OK;
      while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(block);
        stream.avail_out = sizeof block;
        result = inflate(&stream, Z_NO_FLUSH);
        // The block is kept before result is judged, so bytes from a call that ends or fails the
        // stream are not lost.
        out.append(block, sizeof block - stream.avail_out);
        if (result == Z_BUF_ERROR && stream.avail_in == 0) break;
      }
      // avail_in is what inflate left untouched, so the difference is this member's length. It
      // must be read before the next member gets a fresh stream.
      const std::size_t used = raw.size() - at - stream.avail_in;
      inflateEnd(&stream);
      if (result != Z_STREAM_END) break;  // cut short: what decoded is the capture
      at += used;
    }
    return out;
  }
  if (raw.size() >= 4 && std::memcmp(raw.data(), "\x28\xb5\x2f\xfd", 4) == 0) {
    ZSTD_DStream* stream = ZSTD_createDStream();
    ZSTD_inBuffer in{raw.data(), raw.size(), 0};
    char block[1 << 16];
    while (in.pos < in.size) {
      ZSTD_outBuffer to{block, sizeof block, 0};
      const std::size_t result = ZSTD_decompressStream(stream, &to, &in);
      out.append(block, to.pos);
      // As with gzip, an error ends the decoding but keeps the text before it.
      if (ZSTD_isError(result)) break;
      if (to.pos == 0 && result != 0 && in.pos == in.size) break;
    }
    ZSTD_freeDStream(stream);
    return out;
  }
  return raw;
}

// A text value's characters, each U+0000 to U+00FF, as bytes.
std::string Latin1(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0xC0 && c < 0xE0 && i + 1 < utf8.size()) {
      // Joins a two-byte UTF-8 sequence into one byte and steps over its second half. C3 A9 gives
      // (3 << 6) | 0x29, which is 0xE9.
      out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Tries the byte forms in a fixed order, hex, text, unsigned, signed, then real, and takes the
// first one present. Missing descriptive fields leave the defaults; false means no form was found,
// which LoadCapture treats as a broken record.
bool ParseValue(simdjson::dom::element element, RecordedValue& value) {
  std::string_view text;
  if (element["name"].get(text) == simdjson::SUCCESS) value.name = std::string(text);
  int64_t type = 0;
  if (element["type"].get(type) == simdjson::SUCCESS) value.type = static_cast<int>(type);
  bool flag = false;
  if (element["abbreviated"].get(flag) == simdjson::SUCCESS) value.abbreviated = flag;
  uint64_t full = 0;
  if (element["fullSize"].get(full) == simdjson::SUCCESS) value.fullSize = full;
  if (element["hex"].get(text) == simdjson::SUCCESS) {
    // Two digits make a byte, so "0a41" gives 0A 41. The i + 1 bound leaves out an odd last digit.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
      value.bytes += static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
    }
    return true;
  }
  if (element["text"].get(text) == simdjson::SUCCESS) {
    value.bytes = Latin1(text);
    return true;
  }
  static constexpr std::pair<const char*, unsigned> kUnsigned[] = {
      {"u8",  1},
      {"u16", 2},
      {"u32", 4},
      {"u64", 8}
  };
  static constexpr std::pair<const char*, unsigned> kSigned[] = {
      {"i8",  1},
      {"i16", 2},
      {"i32", 4},
      {"i64", 8}
  };
  for (const auto& [form, size] : kUnsigned) {
    uint64_t number = 0;
    if (element[form].get(number) == simdjson::SUCCESS) {
      value.integer = true;
      value.number = number;
      // Copies the first bytes of the number in memory, which are the low-order ones on a
      // little-endian host: a u16 of 0x1234 gives 34 12.
      value.bytes.assign(reinterpret_cast<const char*>(&number), size);
      return true;
    }
  }
  for (const auto& [form, size] : kSigned) {
    int64_t number = 0;
    if (element[form].get(number) == simdjson::SUCCESS) {
      value.integer = true;
      // The cast extends the sign, so an i32 of -1 becomes 0xFFFFFFFFFFFFFFFF in number while
      // bytes holds just four FF bytes.
      value.number = static_cast<uint64_t>(number);
      value.bytes.assign(reinterpret_cast<const char*>(&number), size);
      return true;
    }
  }
  double real = 0;
  // Reals fill only bytes. With integer left false, Check does not compare them as scalars.
  if (element["f64"].get(real) == simdjson::SUCCESS) {
    value.bytes.assign(reinterpret_cast<const char*>(&real), sizeof real);
    return true;
  }
  if (element["f32"].get(real) == simdjson::SUCCESS) {
    // JSON gives a double; narrowing it first makes bytes four long, the width of the recorded
    // float.
    const float single = static_cast<float>(real);
    value.bytes.assign(reinterpret_cast<const char*>(&single), sizeof single);
    return true;
  }
  return false;
}

// A record without a values array is valid and adds nothing. False means an element had no
// readable form, and that element stays behind as the last entry.
bool ParseValues(simdjson::dom::element record, std::vector<RecordedValue>& values) {
  simdjson::dom::array array;
  if (record["values"].get(array) != simdjson::SUCCESS) return true;
  for (simdjson::dom::element element : array) {
    values.emplace_back();
    if (!ParseValue(element, values.back())) return false;
  }
  return true;
}

// The first of several equal names wins. The pointer leads into the vector, so it holds only while
// the vector is not changed.
const RecordedValue* Named(const std::vector<RecordedValue>& values, const std::string& name) {
  for (const RecordedValue& value : values)
    if (value.name == name) return &value;
  return nullptr;
}

// Small numbers read best in decimal, identifiers and codes in hex: 5000 is shown as 5000,
// 0x3FFF001A as 0x3FFF001A.
std::string Shown(std::uint64_t value) {
  char text[32];
  if (value >= 0x10000) {
    std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value));
  } else {
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
  }
  return text;
}

// What a call sends, as talk shows it: its first input buffer.
std::string Sends(const ProgramCall& call) {
  // The leading space lets messages append the result straight after a function name; with no
  // buffer nothing is added.
  return call.written.empty() ? std::string() : " " + MessageText(call.written.front().second);
}

std::string Sends(const RecordedCall& call) {
  // Recorded buffers carry a '*' before the parameter's name, the same spelling Check builds to
  // find them.
  for (const RecordedValue& value : call.inputs)
    if (value.type == 10 && !value.name.empty() && value.name[0] == '*')
      return " " + MessageText(value.bytes);
  return {};
}

// Whether talk shows a line for the call: it moves bytes, formats them, or
// it failed.
bool Talks(const RecordedCall& call) {
  // A call without a readable status does not count as failed here.
  const std::optional<std::int32_t> status = call.Status();
  if ((status && *status < 0) || Formatted(call.function)) return true;
  for (const auto* values : {&call.inputs, &call.outputs})
    for (const RecordedValue& value : *values)
      if (value.type == 10) return true;
  return false;
}

// "call 13 (S1 RESOURCE)", or "call 13" for one on no channel.
std::string Where(const RecordedCall& recorded, const std::string* label) {
  std::string where = "call " + std::to_string(recorded.number);
  return label != nullptr ? where + " (" + *label + ")" : where;
}

// An abbreviated value holds the head and tail of the original joined together, with the odd byte
// going to the head. A kept "ABCGH" splits into 3 and 2, so it matches "ABCDEFGH". Total length is
// not tested here; Check compares it with fullSize.
bool KeptEndsMatch(const std::string& whole, const std::string& kept) {
  const std::size_t first = (kept.size() + 1) / 2;
  const std::size_t last = kept.size() - first;
  return whole.compare(0, first, kept, 0, first) == 0 &&
         (last == 0 || (whole.size() >= last &&
                        whole.compare(whole.size() - last, last, kept, first, last) == 0));
}

}  // namespace

const RecordedValue* RecordedCall::Input(const std::string& name) const {
  return Named(inputs, name);
}

const RecordedValue* RecordedCall::Output(const std::string& name) const {
  return Named(outputs, name);
}

std::optional<std::int32_t> RecordedCall::Status() const {
  // ret is an index into outputs, not the status itself. A call that never returned, or whose
  // index is negative or past the end, has no status.
  if (!returned || ret < 0 || static_cast<std::size_t>(ret) >= outputs.size()) return std::nullopt;
  // Narrowing to 32 bits gives the same result whether the status was recorded signed or unsigned:
  // 0xBFFF0015 becomes -1073807339 either way.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(outputs[ret].number));
}

std::string MessageText(const std::string& bytes) {
  std::string out = "\"";
  for (const char c : bytes) {
    // Plain char may be signed; without the cast 0xE9 would reach snprintf as a negative number
    // and print more than two digits.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte > 0x7E) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// An unreadable file, a bad header or another version gives false. A broken record further on
// gives true with capture.cut set, and the calls read so far can still be replayed.
bool LoadCapture(const std::string& path, RecordedCapture& capture, std::string& problem) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    problem = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  const std::string text = Decompressed(
      std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
  capture.path = path;
  simdjson::dom::parser parser;
  std::size_t at = 0;
  std::size_t lineNumber = 0;
  // Call number to place in capture.calls, until the closing record arrives. Places are stored
  // rather than pointers because the vector moves its entries as it grows.
  std::map<unsigned, std::size_t> open;
  std::map<unsigned, std::vector<std::size_t>> stacks;  // a thread's open calls
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    const bool whole = end != std::string::npos;
    if (!whole) end = text.size();
    const std::string line = text.substr(at, end - at);
    // For a last line without a newline this passes the size of the text, which ends the loop.
    at = end + 1;
    ++lineNumber;
    // Blank lines are skipped after being counted, so line numbers in messages match the
    // decompressed text.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    simdjson::dom::element record;
    const bool parsed = parser.parse(line).get(record) == simdjson::SUCCESS && record.is_object();
    if (lineNumber == 1) {
      std::string_view format;
      int64_t version = 0;
      if (!parsed || record["format"].get(format) != simdjson::SUCCESS ||
          format != "quorl-capture") {
        problem = path + " is not a quorl capture (its first line is no capture header)";
        return false;
      }
      if (record["version"].get(version) != simdjson::SUCCESS || version != 1) {
        problem = path + " is a capture of another version than 1";
        return false;
      }
      continue;
    }
    uint64_t number = 0;
    std::string_view phase;
    if (!parsed || record["call"].get(number) != simdjson::SUCCESS ||
        record["phase"].get(phase) != simdjson::SUCCESS) {
      // Reading stops at the first broken record. Calls still open then keep returned false, and
      // Check refuses to answer from them.
      capture.cut = "line " + std::to_string(lineNumber) + " is not a whole record";
      break;
    }
    uint64_t thread = 1;
    if (record["thread"].get(thread) != simdjson::SUCCESS) thread = 1;
    double time = 0;
    if (record["time"].get(time) != simdjson::SUCCESS) time = 0;
    const auto call = static_cast<unsigned>(number);
    if (phase == "in") {
      RecordedCall entry;
      entry.number = call;
      entry.thread = static_cast<unsigned>(thread);
      std::string_view function;
      if (record["function"].get(function) == simdjson::SUCCESS)
        entry.function = std::string(function);
      entry.start = entry.end = time;
      if (!ParseValues(record, entry.inputs)) {
        capture.cut = "line " + std::to_string(lineNumber) + " is not a whole record";
        break;
      }
      std::vector<std::size_t>& stack = stacks[entry.thread];
      // The innermost open call on the same thread is the parent. If viPrintf is open at place 0
      // and viWrite comes in at place 1, viWrite gets parent "viPrintf" and the children of place
      // 0 gain 1.
      if (!stack.empty()) {
        entry.nested = true;
        entry.parent = capture.calls[stack.back()].function;
        capture.calls[stack.back()].children.push_back(capture.calls.size());
      }
      // The size before push_back is the place the new entry will take, so the stack and open must
      // be filled before the entry is appended.
      stack.push_back(capture.calls.size());
      open[call] = capture.calls.size();
      capture.calls.push_back(std::move(entry));
    } else if (const auto found = open.find(call); found != open.end()) {
      // Any phase other than "in" closes the call. A record whose number is not open is passed
      // over.
      RecordedCall& entry = capture.calls[found->second];
      open.erase(found);
      if (!ParseValues(record, entry.outputs)) {
        capture.cut = "line " + std::to_string(lineNumber) + " is not a whole record";
        break;
      }
      int64_t ret = -1;
      if (record["ret"].get(ret) != simdjson::SUCCESS) ret = -1;
      entry.ret = static_cast<int>(ret);
      // Set only after the outputs parsed, so a call whose closing record is broken still counts
      // as not returned.
      entry.returned = true;
      entry.end = time;
      std::vector<std::size_t>& stack = stacks[entry.thread];
      // Removes this call wherever it stands in its thread's stack, not just from the top. Its
      // place is found by its distance from the first entry.
      stack.erase(std::remove(stack.begin(), stack.end(),
                              static_cast<std::size_t>(&entry - capture.calls.data())),
                  stack.end());
    }
  }
  if (lineNumber == 0) {
    problem = path + " is not a quorl capture (its first line is no capture header)";
    return false;
  }
  return true;
}

Matcher::Matcher(const RecordedCapture& capture) : m_capture(capture) {
  Split();
}

// Walks the calls in the order they were entered and tracks which channel each handle means at
// that moment. If handle 7 is opened, closed and opened again, openNow maps it first to channel 0
// and then to channel 1.
void Matcher::Split() {
  std::map<std::uint64_t, std::size_t> openNow;
  unsigned numbered = 0;
  // Numbers go out in the order channels first show talk, not in the order they were opened.
  // Channels that never talk are numbered by the last loop.
  auto label = [&](Channel& channel) {
    channel.label = "S" + std::to_string(++numbered) + " " + channel.resource;
  };
  // Every channel is made first: their addresses must not move.
  std::size_t channels = 0;
  for (const RecordedCall& call : m_capture.calls)
    if (call.function == "viOpen") ++channels;
  // An upper bound, since an open that failed makes no channel; reserving it keeps push_back from
  // moving the channels.
  m_channels.reserve(channels);
  for (const RecordedCall& call : m_capture.calls) {
    const RecordedValue* resourceValue = nullptr;
    for (const RecordedValue& value : call.inputs)
      if (value.type == 46) resourceValue = resourceValue ? resourceValue : &value;
    std::optional<std::string> resource;
    // The name ends at its first NUL. Without one, find gives npos and substr takes the whole
    // value.
    if (resourceValue) resource = resourceValue->bytes.substr(0, resourceValue->bytes.find('\0'));
    // Noted ahead of the nesting test and whatever the outcome, so Opens also lists failed and
    // nested opens.
    if (call.function == "viOpen" && resource) m_resources.insert(*resource);
    if (call.nested && !Formatted(call.parent)) continue;
    std::optional<std::uint64_t> session;
    // An integer first input is taken as the session. Only viOpen results enter openNow, so a call
    // on any other handle falls through to the global table.
    if (!call.inputs.empty() && call.inputs.front().integer) session = call.inputs.front().number;
    if (session) {
      if (const auto found = openNow.find(*session); found != openNow.end()) {
        Channel& channel = m_channels[found->second];
        channel.calls.push_back(&call);
        if (channel.label.empty() && Talks(call)) label(channel);
        // The close has already joined its channel; only now is the handle freed for reuse. A
        // failed close leaves the session open.
        if (call.function == "viClose" && call.returned && call.Status().value_or(0) >= 0)
          openNow.erase(found);
        continue;
      }
    }
    m_global[{Canonical(call.function), resource}].push_back(&call);
    if (call.function == "viOpen" && call.returned && call.Status().value_or(0) >= 0 && resource) {
      if (const RecordedValue* handle = call.Output("*vi"); handle != nullptr && handle->integer) {
        // The viOpen itself stays in the global table, because the program has no session yet when
        // it makes that call. m_opened later leads from its number to the channel.
        m_channels.push_back({*resource, {}, {}, 0});
        openNow[handle->number] = m_channels.size() - 1;
        m_opened[call.number] = m_channels.size() - 1;
      }
    }
  }
  for (Channel& channel : m_channels)
    if (channel.label.empty()) label(channel);
}

const RecordedCall* Matcher::Take(const ProgramCall& call, Departure& departure) {
  // Held for the whole match, since the positions, the session map and the answer count change
  // together when a program calls from several threads.
  std::lock_guard<std::mutex> hold(m_lock);
  const RecordedCall* recorded = nullptr;
  const auto channel = call.session ? m_program.find(*call.session) : m_program.end();
  if (channel != m_program.end()) {
    const std::uint64_t session = channel->first;
    recorded = OnChannel(m_channels[channel->second], call, departure);
    // An answered, successful close forgets the session, so a later viOpen can bind the same
    // handle number to another channel.
    if (recorded != nullptr && call.function == "viClose" && recorded->Status().value_or(0) >= 0)
      m_program.erase(session);
  } else {
    recorded = Global(call, departure);
    if (recorded != nullptr) {
      // Binds the recorded handle number to the channel, so the program's later calls must carry
      // that number to be found there.
      const auto opened = m_opened.find(recorded->number);
      const RecordedValue* handle = recorded->Output("*vi");
      if (opened != m_opened.end() && handle != nullptr) m_program[handle->number] = opened->second;
    }
  }
  if (recorded != nullptr) ++m_answered;
  return recorded;
}

const RecordedCall* Matcher::OnChannel(Channel& channel, const ProgramCall& call,
                                       Departure& departure) {
  if (channel.position >= channel.calls.size()) {
    departure.message = channel.label + ": the program called " + call.function + Sends(call) +
                        " after the capture's last call on this channel";
    if (!channel.calls.empty())
      departure.message += " (call " + std::to_string(channel.calls.back()->number) + ")";
    return nullptr;
  }
  const RecordedCall& recorded = *channel.calls[channel.position];
  // A different function leaves the position alone, so the same recorded call is still due at the
  // next attempt.
  if (Canonical(recorded.function) != Canonical(call.function)) {
    departure.message = Where(recorded, &channel.label) + ": the program called " + call.function +
                        Sends(call) + " where the capture has " + recorded.function +
                        Sends(recorded);
    return nullptr;
  }
  // The place is taken before the arguments are checked: a call with the right function but wrong
  // data uses up its recorded call.
  ++channel.position;
  return Check(recorded, &channel.label, call, departure) ? &recorded : nullptr;
}

const RecordedCall* Matcher::Global(const ProgramCall& call, Departure& departure) {
  const tKey key{Canonical(call.function), call.resource};
  // Looks for the resource under every function. A name recorded only for another function passes
  // here and fails on the count below.
  if (call.resource && std::none_of(m_global.begin(), m_global.end(), [&](const auto& entry) {
        return entry.first.second == call.resource;
      })) {
    departure.status = kReplayResourceNotFound;
    departure.message = "the program called " + call.function + " (" + MessageText(*call.resource) +
                        "), a resource the capture never opened" + Opens();
    return nullptr;
  }
  const auto found = m_global.find(key);
  const std::size_t count = found == m_global.end() ? 0 : found->second.size();
  // Starts at 0 on first use of the key and moves only when a call is matched. With 2 recorded and
  // both taken, the next attempt reports 3 times against 2, and so does each one after it.
  std::size_t& position = m_globalPosition[key];
  if (position >= count) {
    // An open too many fails as a resource not found; other functions keep the default invalid
    // setup status.
    if (call.function == "viOpen") departure.status = kReplayResourceNotFound;
    const std::string what = call.resource ? " on " + MessageText(*call.resource) : "";
    departure.message = "the program called " + call.function + what + " " +
                        std::to_string(position + 1) + (position ? " times" : " time") +
                        ", where the capture has it " + std::to_string(count) +
                        (count == 1 ? " time" : " times") + AnotherProgram();
    return nullptr;
  }
  const RecordedCall& recorded = *found->second[position];
  ++position;
  return Check(recorded, nullptr, call, departure) ? &recorded : nullptr;
}

bool Matcher::Check(const RecordedCall& recorded, const std::string* label, const ProgramCall& call,
                    Departure& departure) {
  // Set before the tests, so a caller can see which recorded call was being compared whichever
  // test fails.
  departure.recorded = &recorded;
  auto where = [&] { return Where(recorded, label); };
  if (!recorded.returned) {
    departure.message =
        where() + ": the capture ends before " + recorded.function + " returned (it is cut short)";
    return false;
  }
  for (const RecordedValue& value : recorded.outputs) {
    // Only outputs are refused when abbreviated, since they would have to be handed back in full.
    // Shortened inputs can still be compared by their ends.
    if (value.abbreviated) {
      departure.message = where() + ": the capture keeps " + std::to_string(value.bytes.size()) + " of the " +
                          std::to_string(value.fullSize) + " bytes of " + value.name +
                          " (recorded with --keep), which cannot be answered whole";
      return false;
    }
  }
  for (const auto& [name, bytes] : call.written) {
    const RecordedValue* value = recorded.Input("*" + name);
    // A buffer the capture does not hold under this name is not compared.
    if (value == nullptr) continue;
    // With fullSize 1000 and 64 bytes kept, the program must write exactly 1000 bytes whose first
    // and last 32 agree; differences in between go unnoticed.
    const bool same = value->abbreviated
                          ? bytes.size() == value->fullSize && KeptEndsMatch(bytes, value->bytes)
                          : bytes == value->bytes;
    if (!same) {
      departure.message = where() + ": the program wrote " + MessageText(bytes) +
                          " where the capture has " + MessageText(value->bytes);
      return false;
    }
  }
  for (const Checked& checked : kChecked) {
    if (call.function != checked.function) continue;
    for (const char* name : checked.names) {
      if (name == nullptr) continue;
      const RecordedValue* value = recorded.Input(name);
      const auto given = std::find_if(call.scalars.begin(), call.scalars.end(),
                                      [&](const auto& scalar) { return scalar.first == name; });
      // Compared only where both sides carry the parameter and the recorded value is an integer.
      if (value == nullptr || !value->integer || given == call.scalars.end()) continue;
      if (given->second != value->number) {
        departure.message = where() + ": the program's " + call.function + " has " + name + " " +
                            Shown(given->second) + " where the capture has " + Shown(value->number);
        return false;
      }
    }
  }
  return true;
}

std::string Matcher::Opens() const {
  if (m_resources.empty()) return " (it opens none)";
  std::string shown;
  std::size_t n = 0;
  for (const std::string& name : m_resources) {
    // At most four names are shown, in the set's sorted order; with six resources the text ends in
    // "and 2 more".
    if (n == 4) break;
    shown += (n++ ? ", " : "") + MessageText(name);
  }
  if (m_resources.size() > 4) shown += " and " + std::to_string(m_resources.size() - 4) + " more";
  return " (it opens " + shown + ")";
}

std::string Matcher::AnotherProgram() const {
  // The failing call is not counted in m_answered, so the question is added only when at most one
  // call was answered before it.
  return m_answered <= 1 ? "; is " + m_capture.path + " the capture of another program?" : "";
}

}  // namespace quorl_record
