// Formatted I/O replayed: the call itself is matched and answered with its
// recorded status, and the writes and reads the library made inside it are
// made again through the library's own viWrite and viRead, so that they are
// matched (and recorded, under quorl replay -o) as in the recorded run.
//
// viPrintf's output is formatted from the program's arguments and checked
// against the recorded writes; viScanf's input is the recorded reads'
// bytes, scanned into the program's arguments. The conversions scanned and
// formatted are the common ones: d i u o x X c s f F e E g G a A, %t and %T
// (the rest of the data, its line end included) and %[...], with flags,
// widths, precisions (* too) and the length modifiers hh h l ll L z j t.
// A format with any other (VISA's arrays ",", binary blocks b B y, ...) is
// answered as recorded: the recorded bytes are written, the program's input
// arguments are left as they are.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "recorders/native/replay_call.h"
#include "recorders/native/visa_functions.h"
#include "recorders/native/visa_prototypes.h"

namespace quorl_record {

const RecordedCall& CapturedCall(std::size_t index);

namespace {

struct Spec {
  std::string text;  // "%-08.3lf"
  char conversion = 0;
  std::string length;
  bool suppressed = false;  // scanf's '*'
  bool starWidth = false;
  bool starPrecision = false;
};

// The conversion at format[at] ('%' there); at is left past it. False for
// one the replay does not handle.
bool ParseSpec(const char* format, std::size_t& at, Spec& spec, bool scanning) {
  const std::size_t start = at++;
  if (scanning && format[at] == '*') {
    spec.suppressed = true;
    ++at;
  }
  while (!scanning && std::strchr("-+ #0", format[at]) != nullptr && format[at] != '\0') ++at;
  if (format[at] == '*') {
    if (scanning) return false;
    spec.starWidth = true;
    ++at;
  }
  while (format[at] >= '0' && format[at] <= '9') ++at;
  if (!scanning && format[at] == '.') {
    ++at;
    if (format[at] == '*') {
      spec.starPrecision = true;
      ++at;
    }
    while (format[at] >= '0' && format[at] <= '9') ++at;
  }
  const std::size_t lengthStart = at;
  while (format[at] != '\0' && std::strchr("hlLzjt", format[at]) != nullptr &&
         !(format[at] == 't' &&
           (format[at + 1] == '\0' || std::strchr("diouxX", format[at + 1]) == nullptr))) {
    ++at;
  }
  spec.length.assign(format + lengthStart, at - lengthStart);
  spec.conversion = format[at];
  if (spec.conversion == '\0') return false;
  if (spec.conversion == '[') {
    if (!scanning) return false;
    ++at;
    if (format[at] == '^') ++at;
    if (format[at] == ']') ++at;
    while (format[at] != '\0' && format[at] != ']') ++at;
    if (format[at] != ']') return false;
  } else if (std::strchr("diouxXcsfFeEgGaAtT%", spec.conversion) == nullptr) {
    return false;
  }
  ++at;
  spec.text.assign(format + start, at - start);
  return true;
}

// Whether every conversion of format is one the replay handles.
bool Handled(const char* format, bool scanning) {
  if (format == nullptr) return false;
  for (std::size_t at = 0; format[at] != '\0';) {
    if (format[at] != '%') {
      ++at;
      continue;
    }
    Spec spec;
    if (!ParseSpec(format, at, spec, scanning)) return false;
  }
  return true;
}

template <typename T>
void Append(std::string& out, const std::string& spec, int width, int precision, bool starWidth,
            bool starPrecision, T value) {
  char small[512];
  int size = 0;
  if (starWidth && starPrecision) {
    size = std::snprintf(small, sizeof small, spec.c_str(), width, precision, value);
  } else if (starWidth) {
    size = std::snprintf(small, sizeof small, spec.c_str(), width, value);
  } else if (starPrecision) {
    size = std::snprintf(small, sizeof small, spec.c_str(), precision, value);
  } else {
    size = std::snprintf(small, sizeof small, spec.c_str(), value);
  }
  if (size < 0) return;
  if (static_cast<std::size_t>(size) < sizeof small) {
    out.append(small, static_cast<std::size_t>(size));
    return;
  }
  std::vector<char> big(static_cast<std::size_t>(size) + 1);
  if (starWidth && starPrecision) {
    std::snprintf(big.data(), big.size(), spec.c_str(), width, precision, value);
  } else if (starWidth) {
    std::snprintf(big.data(), big.size(), spec.c_str(), width, value);
  } else if (starPrecision) {
    std::snprintf(big.data(), big.size(), spec.c_str(), precision, value);
  } else {
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
  }
  out.append(big.data(), static_cast<std::size_t>(size));
}

// The program's formatted output; the arguments are taken from arguments.
std::string Format(const char* format, va_list& arguments) {
  std::string out;
  for (std::size_t at = 0; format[at] != '\0';) {
    if (format[at] != '%') {
      out += format[at++];
      continue;
    }
    Spec spec;
    ParseSpec(format, at, spec, false);
    const int width = spec.starWidth ? va_arg(arguments, int) : 0;
    const int precision = spec.starPrecision ? va_arg(arguments, int) : 0;
    auto append = [&](auto value) {
      Append(out, spec.text, width, precision, spec.starWidth, spec.starPrecision, value);
    };
    const std::string& l = spec.length;
    switch (spec.conversion) {
      case '%':
        out += '%';
        break;
      case 'd':
      case 'i':
        if (l == "ll" || l == "j") {
          append(va_arg(arguments, long long));
        } else if (l == "l" || l == "z" || l == "t") {
          append(va_arg(arguments, long));
        } else {
          append(va_arg(arguments, int));
        }
        break;
      case 'o':
      case 'u':
      case 'x':
      case 'X':
        if (l == "ll" || l == "j") {
          append(va_arg(arguments, unsigned long long));
        } else if (l == "l" || l == "z" || l == "t") {
          append(va_arg(arguments, unsigned long));
        } else {
          append(va_arg(arguments, unsigned));
        }
        break;
      case 'c':
        append(va_arg(arguments, int));
        break;
      case 's':
        append(va_arg(arguments, const char*));
        break;
      default:  // the reals
        if (l == "L") {
          append(va_arg(arguments, long double));
        } else {
          append(va_arg(arguments, double));
        }
        break;
    }
  }
  return out;
}

// Scans data into the arguments as the format says, as far as they match.
void Scan(const char* format, va_list& arguments, const std::string& data) {
  std::size_t in = 0;
  for (std::size_t at = 0; format[at] != '\0';) {
    const char c = format[at];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      while (in < data.size() && std::strchr(" \t\n\r", data[in]) != nullptr) ++in;
      ++at;
      continue;
    }
    if (c != '%') {
      if (in >= data.size() || data[in] != c) return;
      ++in;
      ++at;
      continue;
    }
    Spec spec;
    ParseSpec(format, at, spec, true);
    if (spec.conversion == '%') {
      if (in >= data.size() || data[in] != '%') return;
      ++in;
      continue;
    }
    if (spec.conversion == 't' || spec.conversion == 'T') {
      if (!spec.suppressed) {
        char* to = va_arg(arguments, char*);
        std::memcpy(to, data.data() + in, data.size() - in);
        to[data.size() - in] = '\0';
      }
      in = data.size();
      continue;
    }
    const std::string rest = data.substr(in);
    int used = -1;
    const std::string text = spec.text + "%n";
    if (spec.suppressed) {
      if (std::sscanf(rest.c_str(), text.c_str(), &used) < 0 || used < 0) return;
    } else {
      void* to = va_arg(arguments, void*);
      if (std::sscanf(rest.c_str(), text.c_str(), to, &used) < 1 || used < 0) return;
    }
    in += static_cast<std::size_t>(used);
  }
}

// The calls the recorded call made inside it of one function.
std::vector<const RecordedCall*> Inside(const ReplayCall& call, const char* function) {
  std::vector<const RecordedCall*> found;
  for (const std::size_t index : call.Recorded()->children) {
    const RecordedCall& child = CapturedCall(index);
    if (child.function == function) found.push_back(&child);
  }
  return found;
}

// The recorded writes made again with the program's output, in the same
// pieces, or with their own bytes when it is not known; the first failure.
ViStatus WriteAgain(ViSession vi, const ReplayCall& call, const std::string* output) {
  const std::vector<const RecordedCall*> writes = Inside(call, "viWrite");
  std::size_t at = 0;
  for (std::size_t i = 0; i < writes.size(); ++i) {
    const RecordedValue* recorded = writes[i]->Input("*buf");
    std::string piece = recorded != nullptr ? recorded->bytes : std::string();
    if (output != nullptr) {
      const std::size_t size = i + 1 == writes.size() ? std::string::npos : piece.size();
      piece = at < output->size() ? output->substr(at, size) : std::string();
      at += piece.size();
    }
    ViUInt32 count = 0;
    const ViStatus status = viWrite(vi, reinterpret_cast<ViConstBuf>(piece.data()),
                                    static_cast<ViUInt32>(piece.size()), &count);
    if (status < 0) return status;
  }
  return VI_SUCCESS;
}

// The recorded reads made again; their bytes in data, the first failure.
ViStatus ReadAgain(ViSession vi, const ReplayCall& call, std::string& data) {
  for (const RecordedCall* read : Inside(call, "viRead")) {
    const RecordedValue* asked = read->Input("cnt");
    std::vector<unsigned char> buffer(asked != nullptr && asked->integer ? asked->number : 4096);
    ViUInt32 count = 0;
    const ViStatus status = viRead(vi, buffer.data(), static_cast<ViUInt32>(buffer.size()), &count);
    if (status < 0) return status;
    data.append(reinterpret_cast<const char*>(buffer.data()),
                std::min<std::size_t>(count, buffer.size()));
  }
  return VI_SUCCESS;
}

}  // namespace

ViStatus Replay_viVPrintf(ViSession vi, ViConstString writeFmt, ViVAList params) {
  ReplayCall call(k_viVPrintf);
  call.Session(vi);
  if (!call.Take()) return call.Status();
  ViStatus status = VI_SUCCESS;
  if (Handled(writeFmt, false)) {
    va_list arguments;
    va_copy(arguments, params);
    const std::string output = Format(writeFmt, arguments);
    va_end(arguments);
    status = WriteAgain(vi, call, &output);
  } else {
    status = WriteAgain(vi, call, nullptr);
  }
  return status < 0 ? status : call.Status();
}

ViStatus Replay_viVScanf(ViSession vi, ViConstString readFmt, ViVAList params) {
  ReplayCall call(k_viVScanf);
  call.Session(vi);
  if (!call.Take()) return call.Status();
  std::string data;
  const ViStatus status = ReadAgain(vi, call, data);
  if (status < 0) return status;
  if (Handled(readFmt, true)) {
    va_list arguments;
    va_copy(arguments, params);
    Scan(readFmt, arguments, data);
    va_end(arguments);
  }
  return call.Status();
}

ViStatus Replay_viVQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt,
                          ViVAList params) {
  ReplayCall call(k_viVQueryf);
  call.Session(vi);
  if (!call.Take()) return call.Status();
  const bool handled = Handled(writeFmt, false) && Handled(readFmt, true);
  va_list arguments;
  va_copy(arguments, params);
  std::string output;
  if (handled) output = Format(writeFmt, arguments);
  ViStatus status = WriteAgain(vi, call, handled ? &output : nullptr);
  std::string data;
  if (status >= 0) status = ReadAgain(vi, call, data);
  if (status >= 0 && handled) Scan(readFmt, arguments, data);
  va_end(arguments);
  return status < 0 ? status : call.Status();
}

ViStatus Replay_viVSPrintf(ViSession vi, ViPBuf buf, ViConstString writeFmt, ViVAList params) {
  ReplayCall call(k_viVSPrintf);
  call.Session(vi);
  if (!call.Take()) return call.Status();
  if (buf != nullptr && Handled(writeFmt, false)) {
    va_list arguments;
    va_copy(arguments, params);
    const std::string output = Format(writeFmt, arguments);
    va_end(arguments);
    std::memcpy(buf, output.c_str(), output.size() + 1);
  }
  return call.Status();
}

ViStatus Replay_viVSScanf(ViSession vi, ViConstBuf buf, ViConstString readFmt, ViVAList params) {
  ReplayCall call(k_viVSScanf);
  call.Session(vi);
  if (!call.Take()) return call.Status();
  if (buf != nullptr && Handled(readFmt, true)) {
    va_list arguments;
    va_copy(arguments, params);
    Scan(readFmt, arguments, reinterpret_cast<const char*>(buf));
    va_end(arguments);
  }
  return call.Status();
}

}  // namespace quorl_record
