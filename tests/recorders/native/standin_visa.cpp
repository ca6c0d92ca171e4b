// A stand-in VISA library for the tests only (no vendor's library can be
// installed here): it has the vendor's soname and implements the common
// calls (and parses resource names) over Debian's liblxi, raw sockets and VXI-11, against the
// tests' instrument simulators. Formatted I/O goes through its own exported viWrite and viRead,
// viFindRsrc tries each resource with its exported viOpen, as a vendor's library does; viReadAsync
// reads on a thread of its own and calls the handler installed for VI_EVENT_IO_COMPLETION. Every
// other function returns VI_ERROR_NSUP_OPER (standin_stubs.cpp).
#include <lxi.h>
#include <pthread.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "recorders/native/visa_prototypes.h"

// Keeps managers, instruments, find lists and events in one fixed table, where a handle is a base
// plus the slot's index. A program opens a manager, then instruments through it; viWrite sends
// over liblxi, and reads go through ReadInto, which keeps surplus bytes in the session's pending
// text. The formatted calls convert text around viWrite and viRead. An asynchronous read has its
// own thread, which Join awaits before another starts, the handler is removed or the session
// closes. The lock guards taking and freeing slots and the job counter.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Handles run from 0x1000 to 0x10FF, so 0 is never one and can mean that allocation failed.
constexpr ViSession kFirstHandle = 0x1000;
constexpr int kSessions = 256;
constexpr ViAttr kAttrTermcharEn = VI_ATTR_TERMCHAR_EN;

// Find compares the kind, so a handle of one kind given to a call for another is refused as if it
// did not exist.
enum class Kind { kFree, kManager, kInstrument, kFindList, kEvent };

// One slot type serves all kinds, each using its own group of fields; the rest keep their
// defaults.
struct Session {
  Kind kind = Kind::kFree;
  int device = -1;
  bool vxi11 = false;
  // In milliseconds, as liblxi takes it; it also limits sends.
  ViUInt32 timeout = 2000;
  ViUInt8 termchar = '\n';
  ViBoolean termcharEn = VI_FALSE;
  std::string resource;
  std::string pending;  // bytes received and not read yet
  // The find list.
  std::vector<std::string> found;
  // Index of the name viFindNext gives next.
  std::size_t next = 0;
  // The handler and the asynchronous read.
  ViHndlr handler = nullptr;
  ViAddr userHandle = nullptr;
  pthread_t reader{};
  // True from the thread's start until it is joined, not just until the read ends, because a
  // finished thread must still be joined once.
  bool reading = false;
  // An event's context.
  ViEventType eventType = 0;
  ViJobId job = 0;
  ViStatus status = VI_SUCCESS;
  ViUInt64 count = 0;
};

std::mutex lock;
// The array never moves, so a pointer from Find stays valid as an address, though its slot may be
// freed and taken again.
Session sessions[kSessions];
ViJobId lastJob = 0;

// Handle 0x1005 leads to slot 5; a handle outside the table, or one whose slot is free or of
// another kind, gives nullptr.
Session* Find(ViObject vi, Kind kind) {
  if (vi < kFirstHandle || vi >= kFirstHandle + kSessions) return nullptr;
  Session& s = sessions[vi - kFirstHandle];
  return s.kind == kind ? &s : nullptr;
}

// Takes the lowest free slot and returns its handle, or 0 when all 256 are in use. A closed
// handle's number can therefore soon name a new object.
ViSession Allocate(Kind kind) {
  std::lock_guard<std::mutex> guard(lock);
  for (int i = 0; i < kSessions; ++i) {
    if (sessions[i].kind == Kind::kFree) {
      // Clears what the last owner left, such as pending bytes or a handler, before the kind makes
      // the slot visible to Find.
      sessions[i] = Session{};
      sessions[i].kind = kind;
      return kFirstHandle + static_cast<ViSession>(i);
    }
  }
  return 0;
}

// TCPIP[n]::HOST::PORT::SOCKET or TCPIP[n]::HOST[::DEVICE]::INSTR.
bool Parse(const char* name, std::string* host, int* port, std::string* device, bool* vxi11) {
  std::vector<std::string> parts;
  std::string text = name;
  std::size_t at = 0;
  while (true) {
    // Splits at each "::"; the piece after the last one runs to the end, so
    // TCPIP::host::5025::SOCKET gives four parts.
    const std::size_t sep = text.find("::", at);
    parts.push_back(text.substr(at, sep == std::string::npos ? std::string::npos : sep - at));
    if (sep == std::string::npos) break;
    at = sep + 2;
  }
  // Only the first five characters are compared, so a board number may follow, as in TCPIP0. Three
  // parts are the least that hold a host and a class.
  if (parts.size() < 3 || parts[0].compare(0, 5, "TCPIP") != 0) return false;
  *host = parts[1];
  if (parts.back() == "SOCKET" && parts.size() == 4) {
    *port = std::atoi(parts[2].c_str());
    *vxi11 = false;
    // atoi gives 0 for text that is no number, so such a port is refused here.
    return *port > 0;
  }
  // Three parts name no device and get inst0; with four, the third is the device.
  if (parts.back() == "INSTR" && parts.size() <= 4) {
    *device = parts.size() == 4 ? parts[2] : "inst0";
    *vxi11 = true;
    *port = 0;
    return true;
  }
  return false;
}

// Matches the whole text, not a part of it. Here * stands alone for a run of any characters, even
// none, and ? for exactly one, so "?*" accepts any name but the empty one.
bool Matches(const char* pattern, const char* text) {
  if (*pattern == '\0') return *text == '\0';
  // Either the star ends here, or it takes one character and stays in the pattern. This comes
  // before the test for the text's end, since a star may match nothing there.
  if (*pattern == '*')
    return Matches(pattern + 1, text) || (*text != '\0' && Matches(pattern, text + 1));
  if (*text == '\0') return false;
  return (*pattern == '?' || *pattern == *text) && Matches(pattern + 1, text + 1);
}

// One read as VISA reads: up to count bytes, ending at the termination
// character when it is enabled, or at a VXI-11 message's end.
ViStatus ReadInto(Session& s, ViByte* buf, ViUInt32 count, ViUInt32* got) {
  *got = 0;
  char chunk[4096];
  while (true) {
    const std::size_t room = count - *got;
    if (s.termcharEn) {
      const std::size_t at = s.pending.find(static_cast<char>(s.termchar));
      // The character itself must fit as well. With "1.5\n" pending, a count of 4 takes it all and
      // reports the termination character; a count of 3 takes "1.5", reports the count as reached,
      // and leaves the newline for the next read.
      if (at != std::string::npos && at < room) {
        std::memcpy(buf + *got, s.pending.data(), at + 1);
        // Bytes after the termination character stay pending, so the next read can return a second
        // answer that arrived in the same chunk.
        s.pending.erase(0, at + 1);
        *got += static_cast<ViUInt32>(at + 1);
        return VI_SUCCESS_TERM_CHAR;
      }
    }
    // No termination character fits in the room left, so whatever is pending moves over before
    // more is received.
    const std::size_t take = std::min(s.pending.size(), room);
    std::memcpy(buf + *got, s.pending.data(), take);
    s.pending.erase(0, take);
    *got += static_cast<ViUInt32>(take);
    // A count of 0 ends here too, without waiting for the instrument.
    if (*got == count) return VI_SUCCESS_MAX_CNT;
    // A raw socket marks no message ends, so without the termination character such a read goes on
    // until the count or a timeout. take is 0 on a first pass with nothing pending, which must go
    // on to receive.
    if (s.vxi11 && !s.termcharEn && take > 0) return VI_SUCCESS;  // a message's end
    // The timeout applies to each receive, so a read that arrives in pieces can last longer than
    // it.
    const int n = lxi_receive(s.device, chunk, sizeof chunk, static_cast<int>(s.timeout));
    // A failed receive and one that brings nothing both count as a timeout; bytes already moved
    // stay in buf and are counted in got.
    if (n <= 0) return VI_ERROR_TMO;
    s.pending.append(chunk, static_cast<std::size_t>(n));
  }
}

// printf's conversions, each argument taken from arguments as it comes.
std::string Format(const char* format, va_list* arguments) {
  std::string out;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    // Rebuilds a single conversion for snprintf, flags, width and precision included: "%5.2f" with
    // 3.14159 gives " 3.14".
    std::string spec = "%";
    ++p;
    while (*p != '\0' && std::strchr("-+ #0123456789.", *p) != nullptr) spec += *p++;
    // Decides the type taken from the arguments for integers; a wrong width there would upset the
    // arguments after it.
    bool isLong = false;
    if (*p == 'l') {
      isLong = true;
      spec += *p++;
    }
    // One converted argument holds at most 511 characters; snprintf cuts a longer one.
    char piece[512];
    switch (*p) {
      case '%':
        out += '%';
        // Goes on with the outer loop, past the append below, because piece holds nothing for a
        // percent sign.
        continue;
      case 'd':
      case 'i':
        spec += *p;
        if (isLong)
          std::snprintf(piece, sizeof piece, spec.c_str(), va_arg(*arguments, long));
        else
          std::snprintf(piece, sizeof piece, spec.c_str(), va_arg(*arguments, int));
        break;
      case 'u':
      case 'x':
      case 'X':
        spec += *p;
        if (isLong)
          std::snprintf(piece, sizeof piece, spec.c_str(), va_arg(*arguments, unsigned long));
        else
          std::snprintf(piece, sizeof piece, spec.c_str(), va_arg(*arguments, unsigned));
        break;
      case 'f':
      case 'e':
      case 'g':
        spec += *p;
        std::snprintf(piece, sizeof piece, spec.c_str(), va_arg(*arguments, double));
        break;
      case 's':
        spec += *p;
        std::snprintf(piece, sizeof piece, spec.c_str(), va_arg(*arguments, const char*));
        break;
      default:
        // Returns what was built so far and drops the rest, since the type of the next argument is
        // unknown. A % at the end of the format comes here too.
        return out;  // not one the stand-in knows
    }
    out += piece;
    if (*p == '\0') break;
  }
  return out;
}

// scanf's conversions into the addresses taken from arguments; %t takes the
// rest of the text, as VISA's does.
ViStatus Scan(const std::string& text, const char* format, va_list* arguments) {
  const char* in = text.c_str();
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      // A literal that differs from the text is passed over without an error, and the text stays
      // where it is.
      if (*in == *p) ++in;
      continue;
    }
    ++p;
    bool isLong = *p == 'l';
    if (isLong) ++p;
    // Filled by %n with the number of characters converted, by which the text then moves on.
    int used = 0;
    switch (*p) {
      case 'd':
        if (std::sscanf(in, "%d%n", va_arg(*arguments, int*), &used) != 1)
          return VI_ERROR_INV_SETUP;
        break;
      case 'f':
        // The l tells a double's address from a float's; storing the wrong size would damage the
        // caller's variable.
        if (isLong ? std::sscanf(in, "%lf%n", va_arg(*arguments, double*), &used) != 1
                   : std::sscanf(in, "%f%n", va_arg(*arguments, float*), &used) != 1) {
          return VI_ERROR_INV_SETUP;
        }
        break;
      case 's':
      case 't': {
        char* out = va_arg(*arguments, char*);
        // %s stops before a space, tab or line end and skips none at the start, unlike C's; %t
        // keeps the closing newline.
        const std::size_t length = *p == 's' ? std::strcspn(in, " \t\r\n") : std::strlen(in);
        std::memcpy(out, in, length);
        // No length is passed in, so the caller's array must have room for the text and this NUL.
        out[length] = '\0';
        used = static_cast<int>(length);
        break;
      }
      default:
        return VI_ERROR_INV_SETUP;
    }
    in += used;
  }
  return VI_SUCCESS;
}

void* ReadAsynchronously(void* argument);

// Made by viReadAsync and owned by the thread once that has started. buf is the caller's and must
// last until the read ends.
struct AsyncRead {
  ViSession vi;
  ViByte* buf;
  ViUInt32 count;
  ViJobId job;
};

void* ReadAsynchronously(void* argument) {
  auto* job = static_cast<AsyncRead*>(argument);
  // The slot cannot be freed by viClose during the read, as that joins this thread first.
  Session* s = Find(job->vi, Kind::kInstrument);
  ViUInt32 got = 0;
  const ViStatus status = ReadInto(*s, job->buf, job->count, &got);
  // With no handler the status and count are dropped; the bytes are still in the caller's buffer.
  if (s->handler != nullptr) {
    const ViEvent event = Allocate(Kind::kEvent);
    Session* e = Find(event, Kind::kEvent);
    // With the table full there is no event to hand over, so the handler is not called.
    if (e != nullptr) {
      e->eventType = VI_EVENT_IO_COMPLETION;
      e->job = job->job;
      e->status = status;
      e->count = got;
      // Called without the lock, which is not recursive, so the handler may itself make calls that
      // take it.
      s->handler(job->vi, VI_EVENT_IO_COMPLETION, event, s->userHandle);
      std::lock_guard<std::mutex> guard(lock);
      // The event lives only as long as the handler's call; its attributes must be read in there.
      e->kind = Kind::kFree;
    }
  }
  delete job;
  return nullptr;
}

// Waits until the read and its handler are over. The flag makes a second call harmless, as a
// thread may be joined only once.
void Join(Session& s) {
  if (s.reading) {
    pthread_join(s.reader, nullptr);
    s.reading = false;
  }
}

}  // namespace

STANDIN_EXPORT ViStatus viOpenDefaultRM(ViPSession vi) {
  static std::once_flag once;
  // liblxi is set up once in the process, however many managers are opened and from whichever
  // threads.
  std::call_once(once, [] { lxi_init(); });
  if (vi == nullptr) return VI_ERROR_USER_BUF;
  *vi = Allocate(Kind::kManager);
  return *vi != 0 ? VI_SUCCESS : VI_ERROR_ALLOC;
}

STANDIN_EXPORT ViStatus viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode, ViUInt32 timeout,
                               ViPSession vi) {
  if (Find(sesn, Kind::kManager) == nullptr) return VI_ERROR_INV_OBJECT;
  std::string host, device;
  int port = 0;
  bool vxi11 = false;
  if (name == nullptr || !Parse(name, &host, &port, &device, &vxi11)) return VI_ERROR_RSRC_NFOUND;
  // The timeout given here limits only the connecting, with 0 meaning 2000 ms; the session's own
  // timeout starts at its default.
  const int connection =
      lxi_connect(host.c_str(), port, device.c_str(),
                  timeout > 0 ? static_cast<int>(timeout) : 2000, vxi11 ? VXI11 : RAW);
  if (connection == LXI_ERROR) return VI_ERROR_RSRC_NFOUND;
  const ViSession handle = Allocate(Kind::kInstrument);
  if (handle == 0) {
    // No slot owns the connection yet, so it would stay open if it were not ended here.
    lxi_disconnect(connection);
    return VI_ERROR_ALLOC;
  }
  Session* s = Find(handle, Kind::kInstrument);
  s->device = connection;
  s->vxi11 = vxi11;
  s->resource = name;
  *vi = handle;
  return VI_SUCCESS;
}

STANDIN_EXPORT ViStatus viClose(ViObject vi) {
  // These kinds hold no connection, so freeing the slot is enough. Closing a manager leaves the
  // instruments opened through it open.
  if (Find(vi, Kind::kManager) != nullptr || Find(vi, Kind::kFindList) != nullptr ||
      Find(vi, Kind::kEvent) != nullptr) {
    std::lock_guard<std::mutex> guard(lock);
    sessions[vi - kFirstHandle].kind = Kind::kFree;
    return VI_SUCCESS;
  }
  Session* s = Find(vi, Kind::kInstrument);
  if (s == nullptr) return VI_ERROR_INV_OBJECT;
  // The reader still uses the connection, so it must end before the disconnect. The wait must also
  // come before the lock is taken: the reader needs that lock for its event, and each would wait
  // for the other.
  Join(*s);
  lxi_disconnect(s->device);
  std::lock_guard<std::mutex> guard(lock);
  s->kind = Kind::kFree;
  return VI_SUCCESS;
}

STANDIN_EXPORT ViStatus viWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) {
  Session* s = Find(vi, Kind::kInstrument);
  if (s == nullptr) return VI_ERROR_INV_OBJECT;
  const int n = lxi_send(s->device, reinterpret_cast<const char*>(buf), static_cast<int>(cnt),
                         static_cast<int>(s->timeout));
  if (n < 0) return VI_ERROR_IO;
  if (retCnt != nullptr) *retCnt = static_cast<ViUInt32>(n);
  return VI_SUCCESS;
}

STANDIN_EXPORT ViStatus viRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) {
  Session* s = Find(vi, Kind::kInstrument);
  if (s == nullptr) return VI_ERROR_INV_OBJECT;
  ViUInt32 got = 0;
  const ViStatus status = ReadInto(*s, buf, cnt, &got);
  // Set on a failure too, so a caller sees how many bytes came before a timeout.
  if (retCnt != nullptr) *retCnt = got;
  return status;
}

STANDIN_EXPORT ViStatus viGetAttribute(ViObject vi, ViAttr attrName, void* attrValue) {
  if (Session* e = Find(vi, Kind::kEvent)) {
    switch (attrName) {
      case VI_ATTR_EVENT_TYPE:
        *static_cast<ViEventType*>(attrValue) = e->eventType;
        return VI_SUCCESS;
      case VI_ATTR_JOB_ID:
        *static_cast<ViJobId*>(attrValue) = e->job;
        return VI_SUCCESS;
      case VI_ATTR_STATUS:
        *static_cast<ViStatus*>(attrValue) = e->status;
        return VI_SUCCESS;
      // Written as 64 bits, so the caller must pass the address of a variable of that size.
      case VI_ATTR_RET_COUNT:
        *static_cast<ViUInt64*>(attrValue) = e->count;
        return VI_SUCCESS;
      default:
        return VI_ERROR_NSUP_ATTR;
    }
  }
  Session* s = Find(vi, Kind::kInstrument);
  // A manager is a valid object without attributes here, so it gets another error than an unknown
  // handle.
  if (s == nullptr)
    return Find(vi, Kind::kManager) != nullptr ? VI_ERROR_NSUP_ATTR : VI_ERROR_INV_OBJECT;
  switch (attrName) {
    case VI_ATTR_TMO_VALUE:
      *static_cast<ViUInt32*>(attrValue) = s->timeout;
      return VI_SUCCESS;
    case VI_ATTR_TERMCHAR:
      *static_cast<ViUInt8*>(attrValue) = s->termchar;
      return VI_SUCCESS;
    case kAttrTermcharEn:
      *static_cast<ViBoolean*>(attrValue) = s->termcharEn;
      return VI_SUCCESS;
    case VI_ATTR_RSRC_NAME:
      // The caller's array must hold VI_FIND_BUFLEN characters, the limit a longer name is cut to.
      std::snprintf(static_cast<char*>(attrValue), VI_FIND_BUFLEN, "%s", s->resource.c_str());
      return VI_SUCCESS;
    default:
      return VI_ERROR_NSUP_ATTR;
  }
}

STANDIN_EXPORT ViStatus viSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue) {
  Session* s = Find(vi, Kind::kInstrument);
  if (s == nullptr) return VI_ERROR_INV_OBJECT;
  switch (attrName) {
    case VI_ATTR_TMO_VALUE:
      s->timeout = static_cast<ViUInt32>(attrValue);
      return VI_SUCCESS;
    case VI_ATTR_TERMCHAR:
      s->termchar = static_cast<ViUInt8>(attrValue);
      return VI_SUCCESS;
    case kAttrTermcharEn:
      s->termcharEn = attrValue != 0 ? VI_TRUE : VI_FALSE;
      return VI_SUCCESS;
    default:
      return VI_ERROR_NSUP_ATTR;
  }
}

STANDIN_EXPORT ViStatus viReadSTB(ViSession vi, ViPUInt16 status) {
  Session* s = Find(vi, Kind::kInstrument);
  if (s == nullptr) return VI_ERROR_INV_OBJECT;
  // The status byte is asked for as an ordinary query and its answer read as text, such as "16\n"
  // for 16.
  if (lxi_send(s->device, "*STB?\n", 6, static_cast<int>(s->timeout)) < 0) return VI_ERROR_IO;
  const ViBoolean termcharEn = s->termcharEn;
  // On for this one read, so that it ends at the answer's termination character; the program's
  // setting returns before the status is checked, and so after a failure as well.
  s->termcharEn = VI_TRUE;
  ViByte answer[64] = {};
  ViUInt32 got = 0;
  // One byte less than the zeroed array leaves a NUL for atoi to stop at.
  const ViStatus read = ReadInto(*s, answer, sizeof answer - 1, &got);
  s->termcharEn = termcharEn;
  if (read < 0) return read;
  *status = static_cast<ViUInt16>(std::atoi(reinterpret_cast<const char*>(answer)));
  return VI_SUCCESS;
}

STANDIN_EXPORT ViStatus viClear(ViSession vi) {
  Session* s = Find(vi, Kind::kInstrument);
  if (s == nullptr) return VI_ERROR_INV_OBJECT;
  // Drops only the bytes already received; nothing is sent to the instrument.
  s->pending.clear();
  return VI_SUCCESS;
}

STANDIN_EXPORT ViStatus viParseRsrcEx(ViSession rmSesn, ViConstRsrc rsrcName, ViPUInt16 intfType,
                                      ViPUInt16 intfNum, ViChar rsrcClass[],
                                      ViChar expandedUnaliasedName[], ViChar aliasIfExists[]) {
  // Works from the name alone and opens no connection. Each output may be null and is then
  // skipped, which viParseRsrc relies on.
  if (Find(rmSesn, Kind::kManager) == nullptr) return VI_ERROR_INV_OBJECT;
  std::string host, device;
  int port = 0;
  bool vxi11 = false;
  if (rsrcName == nullptr || !Parse(rsrcName, &host, &port, &device, &vxi11))
    return VI_ERROR_RSRC_NFOUND;
  constexpr ViUInt16 kTcpip = 6;
  if (intfType != nullptr) *intfType = kTcpip;
  // Reads the digits after TCPIP: 2 for "TCPIP2::host::INSTR", and 0 where none stand, as atoi
  // stops at the colon.
  if (intfNum != nullptr) *intfNum = static_cast<ViUInt16>(std::atoi(rsrcName + 5));
  if (rsrcClass != nullptr)
    std::snprintf(rsrcClass, VI_FIND_BUFLEN, "%s", vxi11 ? "INSTR" : "SOCKET");
  if (expandedUnaliasedName != nullptr)
    std::snprintf(expandedUnaliasedName, VI_FIND_BUFLEN, "%s", rsrcName);
  if (aliasIfExists != nullptr) aliasIfExists[0] = '\0';
  return VI_SUCCESS;
}

STANDIN_EXPORT ViStatus viParseRsrc(ViSession rmSesn, ViConstRsrc rsrcName, ViPUInt16 intfType,
                                    ViPUInt16 intfNum) {
  return viParseRsrcEx(rmSesn, rsrcName, intfType, intfNum, nullptr, nullptr, nullptr);
}

// The resources are those of STANDIN_VISA_RESOURCES (separated by ';'); each
// that matches is tried with viOpen, as a library tries what it finds.
STANDIN_EXPORT ViStatus viFindRsrc(ViSession sesn, ViConstString expr, ViPFindList vi,
                                   ViPUInt32 retCnt, ViChar desc[]) {
  if (Find(sesn, Kind::kManager) == nullptr) return VI_ERROR_INV_OBJECT;
  if (expr == nullptr) return VI_ERROR_INV_EXPR;
  const char* list = std::getenv("STANDIN_VISA_RESOURCES");
  std::vector<std::string> found;
  std::string names = list != nullptr ? list : "";
  std::size_t at = 0;
  while (at < names.size()) {
    std::size_t end = names.find(';', at);
    if (end == std::string::npos) end = names.size();
    const std::string name = names.substr(at, end - at);
    // Moves on before the tests below, so their continue cannot meet the same name again. "A;B"
    // gives A, then B, and at ends past the size.
    at = end + 1;
    if (name.empty() || !Matches(expr, name.c_str())) continue;
    ViSession probe = 0;
    // A name that matches but cannot be opened is left out; the probe is closed at once, for only
    // the name is kept.
    if (viOpen(sesn, name.c_str(), 0, 0, &probe) >= 0) {
      viClose(probe);
      found.push_back(name);
    }
  }
  if (found.empty()) return VI_ERROR_RSRC_NFOUND;
  const ViFindList handle = Allocate(Kind::kFindList);
  Session* f = Find(handle, Kind::kFindList);
  f->found = found;
  // The first name goes out in desc below, so viFindNext starts with the second.
  f->next = 1;
  if (vi != nullptr) *vi = handle;
  if (retCnt != nullptr) *retCnt = static_cast<ViUInt32>(found.size());
  std::snprintf(desc, VI_FIND_BUFLEN, "%s", found[0].c_str());
  return VI_SUCCESS;
}

STANDIN_EXPORT ViStatus viFindNext(ViFindList vi, ViChar desc[]) {
  Session* f = Find(vi, Kind::kFindList);
  if (f == nullptr) return VI_ERROR_INV_OBJECT;
  // The end of the list is reported as an error status, and the list stays open until viClose.
  if (f->next >= f->found.size()) return VI_ERROR_RSRC_NFOUND;
  std::snprintf(desc, VI_FIND_BUFLEN, "%s", f->found[f->next++].c_str());
  return VI_SUCCESS;
}

STANDIN_EXPORT ViStatus viVPrintf(ViSession vi, ViConstString writeFmt, ViVAList params) {
  va_list arguments;
  // A va_list parameter may be a pointer where the type is an array, so its address would not suit
  // Format; the address of a local copy does.
  va_copy(arguments, params);
  const std::string text = Format(writeFmt, &arguments);
  va_end(arguments);
  ViUInt32 written = 0;
  return viWrite(vi, reinterpret_cast<ViConstBuf>(text.data()), static_cast<ViUInt32>(text.size()),
                 &written);
}

STANDIN_EXPORT ViStatus viPrintf(ViSession vi, ViConstString writeFmt, ...) {
  va_list arguments;
  va_start(arguments, writeFmt);
  const ViStatus status = viVPrintf(vi, writeFmt, arguments);
  va_end(arguments);
  return status;
}

STANDIN_EXPORT ViStatus viVScanf(ViSession vi, ViConstString readFmt, ViVAList params) {
  ViByte answer[4096];
  ViUInt32 got = 0;
  const ViStatus read = viRead(vi, answer, sizeof answer, &got);
  // Only negative statuses are failures; a read ended by the termination character has a positive
  // one and goes on to the scan.
  if (read < 0) return read;
  va_list arguments;
  va_copy(arguments, params);
  const ViStatus status =
      Scan(std::string(reinterpret_cast<char*>(answer), got), readFmt, &arguments);
  va_end(arguments);
  return status;
}

STANDIN_EXPORT ViStatus viScanf(ViSession vi, ViConstString readFmt, ...) {
  va_list arguments;
  va_start(arguments, readFmt);
  const ViStatus status = viVScanf(vi, readFmt, arguments);
  va_end(arguments);
  return status;
}

STANDIN_EXPORT ViStatus viVQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt,
                                  ViVAList params) {
  va_list arguments;
  va_copy(arguments, params);
  // Format takes the copy by address and leaves it after the last argument it used, so Scan below
  // finds the addresses of the results: for "%s\n" and "%lf", first the text, then the double's
  // address.
  const std::string text = Format(writeFmt, &arguments);
  ViUInt32 written = 0;
  ViStatus status = viWrite(vi, reinterpret_cast<ViConstBuf>(text.data()),
                            static_cast<ViUInt32>(text.size()), &written);
  if (status >= 0) {
    ViByte answer[4096];
    ViUInt32 got = 0;
    status = viRead(vi, answer, sizeof answer, &got);
    if (status >= 0)
      status = Scan(std::string(reinterpret_cast<char*>(answer), got), readFmt, &arguments);
  }
  va_end(arguments);
  return status;
}

STANDIN_EXPORT ViStatus viQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, ...) {
  va_list arguments;
  va_start(arguments, readFmt);
  const ViStatus status = viVQueryf(vi, writeFmt, readFmt, arguments);
  va_end(arguments);
  return status;
}

STANDIN_EXPORT ViStatus viInstallHandler(ViSession vi, ViEventType eventType, ViHndlr handler,
                                         ViAddr userHandle) {
  Session* s = Find(vi, Kind::kInstrument);
  if (s == nullptr) return VI_ERROR_INV_OBJECT;
  if (eventType != VI_EVENT_IO_COMPLETION) return VI_ERROR_INV_EVENT;
  if (handler == nullptr) return VI_ERROR_INV_HNDLR_REF;
  // A session has one handler; installing another replaces it. userHandle goes back to the handler
  // as it came.
  s->handler = handler;
  s->userHandle = userHandle;
  return VI_SUCCESS;
}

STANDIN_EXPORT ViStatus viUninstallHandler(ViSession vi, ViEventType eventType, ViHndlr handler,
                                           ViAddr userHandle) {
  Session* s = Find(vi, Kind::kInstrument);
  if (s == nullptr) return VI_ERROR_INV_OBJECT;
  if (eventType != VI_EVENT_IO_COMPLETION) return VI_ERROR_INV_EVENT;
  // A null handler removes whichever is installed; otherwise both the handler and its user value
  // must be those installed.
  if (handler != nullptr && (handler != s->handler || userHandle != s->userHandle)) {
    return VI_ERROR_INV_HNDLR_REF;
  }
  // Waits first, so a read still under way reports to its handler before that is removed.
  Join(*s);
  s->handler = nullptr;
  s->userHandle = nullptr;
  return VI_SUCCESS;
}

// No event is queued: PyVISA switches them off as it closes a session.
STANDIN_EXPORT ViStatus viDisableEvent(ViSession vi, ViEventType, ViUInt16) {
  return Find(vi, Kind::kInstrument) != nullptr ? VI_SUCCESS : VI_ERROR_INV_OBJECT;
}

STANDIN_EXPORT ViStatus viDiscardEvents(ViSession vi, ViEventType, ViUInt16) {
  return Find(vi, Kind::kInstrument) != nullptr ? VI_SUCCESS : VI_ERROR_INV_OBJECT;
}

STANDIN_EXPORT ViStatus viReadAsync(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPJobId jobId) {
  Session* s = Find(vi, Kind::kInstrument);
  if (s == nullptr) return VI_ERROR_INV_OBJECT;
  // One asynchronous read runs at a time in a session, so this call blocks until the one before
  // has ended.
  Join(*s);
  auto* job = new AsyncRead{vi, buf, cnt, 0};
  {
    std::lock_guard<std::mutex> guard(lock);
    job->job = ++lastJob;
  }
  // Written before the thread starts, so the handler can already compare it; afterwards the thread
  // may have deleted job.
  if (jobId != nullptr) *jobId = job->job;
  if (pthread_create(&s->reader, nullptr, ReadAsynchronously, job) != 0) {
    // No thread took it over, so it is freed here.
    delete job;
    return VI_ERROR_SYSTEM_ERROR;
  }
  s->reading = true;
  return VI_SUCCESS;
}
