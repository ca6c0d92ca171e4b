#include "recorders/native/capture.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "capture/capture_format.h"
#include "capture/record_compression.h"
#include "recorders/native/record_line.h"
#include "recorders/native/replay_call.h"

// A capture that is a regular file is written through a shared mapping of
// it: each record is copied into the kernel's page cache, where it stays
// when the program is killed, without a system call. Threads take a
// record's place, its call number and, at a thread's first call, the
// thread's number, in one compare-and-swap of one 16-byte word, and copy
// their records side by side; no lock is held while a record is made. A
// place is the record's text exactly, sized with the numbers it gets. The
// file grows ahead in steps of blanks, by one thread while the others go
// on; a record's opening brace is copied last, so that a place still being
// filled begins with a blank, which no record does. A program that is
// killed leaves its records followed by blanks, which quorl record trims
// (as does a program that exits with one thread left). What is written is
// let go of behind the growth, so that the program's memory does not grow
// with its capture. A FIFO, a device, or a mapping that cannot be made,
// gets one write a record, under a lock. So does a compressed capture (a
// name ending in .gz or .zst): a record's size is known only once it is
// compressed, with its numbers in it, and a record cut short in the middle
// of the stream would leave the records after it unreadable. Each record
// goes into the one gzip member or zstd frame of the records, flushed to a
// whole block in the same write, so that a killed program leaves them all
// readable; the member or frame is ended at exit.
namespace quorl_record {
namespace {

constexpr const auto& kHeader = quorl::capture::kHeaderLine;
constexpr const auto& kDefaultCapture = quorl::capture::kDefaultCaptureName;
constexpr std::size_t kDefaultKeep = 65536;
// The most of a buffer kept, "0 keeps everything" included: in hexadecimal
// or escaped text at most twice its size, its record stays within the
// 256 MiB of the longest record line that quorl reads.
constexpr std::size_t kMostKept = std::size_t{64} << 20;
constexpr std::uint64_t kGrowth = std::uint64_t{2} << 20;   // the file grows 2 MiB at a time
constexpr std::uint64_t kMapping = std::uint64_t{1} << 36;  // address space for 64 GiB of capture
constexpr unsigned kCallBits = 40;  // calls, then threads, in a word's upper half
constexpr std::uint64_t kCallMask = (std::uint64_t{1} << kCallBits) - 1;
constexpr std::uint64_t kCut = std::uint64_t{1} << 63;  // in the tail: no record after it

__extension__ typedef unsigned __int128
    Word;  // the file's tail, and the calls and threads numbered

enum class State { kUnopened, kOpen, kStopped };

// Plain data only: the state must outlive every other static object, since
// a program's exit handlers may still make calls.
struct Capture {
  // Each on a cache line of its own: the cursor changes at every record,
  // the size at every step of growth, the state almost never.
  alignas(64) Word cursor = 0;
  alignas(64) std::atomic<std::uint64_t> size{0};  // the file's size: what may be written below
  alignas(64) std::atomic<bool> growing{false};
  std::atomic<bool> full{false};  // a step did not fit: no growing ahead
  alignas(64) std::atomic<State> state{State::kUnopened};
  char* map = nullptr;  // the shared mapping, or null: one write a record
  std::uint64_t released = 0;  // the mapping's pages below are let go
  int fd = -1;
  Compression compression = Compression::kNone;
  unsigned generation = 1;  // a new one in each forked child
  bool child = false;
  timespec start{};
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;  // opening, growing, writing without a mapping
  char path[4096] = {};
};

Capture capture;
std::atomic<bool> stopped{false};
std::atomic<bool> forkHandlers{false};

struct ThreadNumber {
  unsigned generation;
  unsigned number;
};
thread_local ThreadNumber threadNumber{0, 0};

std::uint64_t Tail(Word word) {
  return static_cast<std::uint64_t>(word) & ~kCut;
}
bool Cut(Word word) {
  return (static_cast<std::uint64_t>(word) & kCut) != 0;
}
std::uint64_t Calls(Word word) {
  return static_cast<std::uint64_t>(word >> 64) & kCallMask;
}
std::uint64_t Threads(Word word) {
  return static_cast<std::uint64_t>(word >> (64 + kCallBits));
}
Word Make(std::uint64_t tail, std::uint64_t calls, std::uint64_t threads) {
  return (static_cast<Word>((threads << kCallBits) | calls) << 64) | tail;
}

const char* CapturePath() {
  const char* path = std::getenv("QUORL_CAPTURE");
  return path != nullptr && *path != '\0' ? path : kDefaultCapture;
}

// NAME.jsonl becomes NAME.PID.jsonl; a name without an extension gets .PID.
std::string WithProcessId(const char* path) {
  std::string name = path;
  const std::size_t slash = name.rfind('/');
  const std::size_t dot = name.rfind('.');
  const std::string pid = "." + std::to_string(static_cast<long>(getpid()));
  if (dot != std::string::npos && dot != 0 && (slash == std::string::npos || dot > slash + 1)) {
    name.insert(dot, pid);
  } else {
    name += pid;
  }
  return name;
}

// The signals a write raises in its writer (a FIFO with no reader left, a
// file-size limit reached) would end the program: held back around the
// recorder's own writes, and taken when a write raised one, so that the
// write fails with its error instead; the program's own mask is put back.
class HeldSignals {
 public:
  HeldSignals() {
    sigemptyset(&held_);
    sigaddset(&held_, SIGPIPE);
    sigaddset(&held_, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &held_, &old_);
  }
  ~HeldSignals() {
    const int error = errno;
    if (raised_) {
      // Only those the program did not hold back itself: a pending one of
      // those may be its own.
      const timespec now{};
      for (const int signal : {SIGPIPE, SIGXFSZ}) {
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signal);
        if (!sigismember(&old_, signal)) {
          while (sigtimedwait(&one, nullptr, &now) < 0 && errno == EINTR) {
          }
        }
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    errno = error;
  }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
  // After a failed write: its error, as the signal it may have raised says.
  void Failed(int error) {
    if (error == EPIPE || error == EFBIG) raised_ = true;
  }

 private:
  sigset_t held_{};
  sigset_t old_{};
  bool raised_ = false;
};

// A write cut short (a full disk, a file-size limit) leaves no part of a
// record in a file: what it wrote is cut off again.
bool WriteAll(int fd, iovec* parts, int count) {
  HeldSignals held;
  off_t done = 0;
  while (count > 0) {
    const ssize_t written = writev(fd, parts, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      held.Failed(error);
      const off_t at = done > 0 ? lseek(fd, 0, SEEK_CUR) : -1;
      if (at >= done && ftruncate(fd, at - done) != 0) {
        // The record's part stays: its reader sees a capture cut in a line.
      }
      errno = error;
      return false;
    }
    done += written;
    auto left = static_cast<std::size_t>(written);
    while (count > 0 && left >= parts->iov_len) {
      left -= parts->iov_len;
      ++parts;
      --count;
    }
    if (count > 0) {
      parts->iov_base = static_cast<char*>(parts->iov_base) + left;
      parts->iov_len -= left;
    }
  }
  return true;
}

// Under the lock: the parts as they are, or compressed (the header into a
// member or frame of its own, a record into the records' one) in one write.
bool WriteWhole(int fd, iovec* parts, int count, bool header) {
  if (capture.compression == Compression::kNone) return WriteAll(fd, parts, count);
  iovec compressed{};
  const char* bytes = nullptr;
  if (!(header ? Compress(capture.compression, parts, count, &bytes, &compressed.iov_len)
               : CompressRecord(capture.compression, parts, count, &bytes, &compressed.iov_len))) {
    errno = ENOMEM;
    return false;
  }
  compressed.iov_base = const_cast<char*>(bytes);
  return WriteAll(fd, &compressed, 1);
}

// One line to quorl record, in one write, so that the lines of several
// processes do not mix (recorders/native/README.md); without it, or with a
// descriptor that is not open, nothing.
void Tell(const std::string& line) {
  const char* text = std::getenv("QUORL_REPORT_FD");
  if (text == nullptr || *text < '0' || *text > '9') return;
  char* end = nullptr;
  const long fd = std::strtol(text, &end, 10);
  if (*end != '\0' || fd > 1 << 20) return;
  HeldSignals held;
  const int error = errno;
  ssize_t ignored = write(static_cast<int>(fd), line.data(), line.size());
  (void)ignored;
  errno = error;
}

// Once: the program goes on unrecorded, the capture holding the records of
// the calls up to calls.
void Stop(const char* what, int error, std::uint64_t calls) {
  if (capture.state.exchange(State::kStopped) == State::kStopped) return;
  stopped.store(true, std::memory_order_relaxed);
  if (error == EPIPE) {
    Report(std::string("the reader of capture ") + capture.path +
           " went away; the program goes on unrecorded");
  } else {
    Report(std::string(what) + " capture " + capture.path + ": " + std::strerror(error) +
           "; the program goes on unrecorded");
  }
  const std::string where =
      calls == 0 ? std::string("before its first call") : "after call " + std::to_string(calls);
  Tell(std::string("cut\t") + capture.path + "\t" + where + ": " + std::strerror(error) + "\n");
}

// A capture that holds nothing yet, or only the header that quorl record
// wrote, is this process's; one that another process has filled (or holds
// open) is left to it, and this process writes one of its own.
bool TakeOver(int fd, Compression compression) {
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
  struct stat status {};
  if (fstat(fd, &status) != 0) return false;
  if (!S_ISREG(status.st_mode) || status.st_size == 0) return true;
  if (compression != Compression::kNone) {
    char bytes[256];
    if (status.st_size >= static_cast<off_t>(sizeof bytes)) return false;
    const auto size = static_cast<std::size_t>(status.st_size);
    return pread(fd, bytes, size, 0) == static_cast<ssize_t>(size) &&
           HoldsCompressed(compression, bytes, size, kHeader, sizeof kHeader - 1);
  }
  char head[sizeof kHeader] = {};
  return status.st_size == static_cast<off_t>(sizeof kHeader - 1) &&
         pread(fd, head, sizeof kHeader - 1, 0) == static_cast<ssize_t>(sizeof kHeader - 1) &&
         std::memcmp(head, kHeader, sizeof kHeader - 1) == 0;
}

void ForkPrepare() {
  pthread_mutex_lock(&capture.lock);
}
void ForkParent() {
  pthread_mutex_unlock(&capture.lock);
}
void ForkChild() {
  // The child's records go to a capture of its own, numbered from 1; the
  // parent's mapping and file stay the parent's.
  if (capture.map != nullptr) munmap(capture.map, kMapping);
  capture.map = nullptr;
  if (capture.fd >= 0) close(capture.fd);
  capture.fd = -1;
  if (capture.state.load() == State::kOpen) capture.state.store(State::kUnopened);
  capture.child = true;
  ForgetRecords();
  capture.cursor = 0;
  capture.size.store(0);
  capture.released = 0;
  capture.growing.store(false);
  capture.full.store(false);
  ++capture.generation;
  pthread_mutex_unlock(&capture.lock);
}

// Under the lock: maps a regular file that was opened for reading and writing.
void Map(int fd, bool readable, std::uint64_t size) {
  struct stat status {};
  if (!readable || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return;
  void* map = mmap(nullptr, kMapping, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_NORESERVE, fd, 0);
  if (map == MAP_FAILED) return;
  capture.map = static_cast<char*>(map);
  capture.size.store(size);
}

// Under the lock.
bool OpenLocked() {
  if (capture.state.load() == State::kOpen) return true;
  if (capture.state.load() == State::kStopped) return false;
  if (!forkHandlers.exchange(true)) pthread_atfork(ForkPrepare, ForkParent, ForkChild);
  std::string path = capture.child ? WithProcessId(CapturePath()) : std::string(CapturePath());
  int fd = -1;
  bool readable = true;
  bool fresh = capture.child;
  struct stat named {};
  if (!fresh && stat(path.c_str(), &named) == 0 && S_ISFIFO(named.st_mode)) {
    // Write-only, as its reader expects: the open waits for a reader, and
    // a reader that goes away is seen (a write fails with EPIPE).
    readable = false;
    do {
      fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
  } else if (!fresh) {
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EACCES) {
      readable = false;
      fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    }
    if (fd >= 0 && !TakeOver(fd, CompressionOf(path.c_str()))) {
      close(fd);
      fd = -1;
      path = WithProcessId(path.c_str());
      fresh = true;
    }
  }
  if (fresh) Tell(std::string("moved\t") + CapturePath() + "\t" + path + "\n");
  if (fresh) {
    readable = true;
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
    // Held while the process lives: quorl record trims only a capture that
    // no process writes into any more.
    if (fd >= 0) flock(fd, LOCK_EX | LOCK_NB);
  }
  std::snprintf(capture.path, sizeof capture.path, "%s", path.c_str());
  capture.compression = CompressionOf(path.c_str());
  if (fd < 0) {
    Stop("cannot open", errno, 0);
    return false;
  }
  struct stat status {};
  if (fstat(fd, &status) == 0 && (!S_ISREG(status.st_mode) || status.st_size == 0)) {
    iovec header{const_cast<char*>(kHeader), sizeof kHeader - 1};
    if (!WriteWhole(fd, &header, 1, true)) {
      const int error = errno;
      close(fd);
      Stop("cannot write", error, 0);
      return false;
    }
  }
  const std::uint64_t size =
      fstat(fd, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
  capture.fd = fd;
  capture.cursor = Make(size, 0, 0);
  if (capture.compression == Compression::kNone) Map(fd, readable, size);
  clock_gettime(CLOCK_MONOTONIC, &capture.start);
  capture.state.store(State::kOpen);
  return true;
}

bool Open() {
  if (capture.state.load(std::memory_order_acquire) == State::kOpen) return true;
  pthread_mutex_lock(&capture.lock);
  const bool open = OpenLocked();
  pthread_mutex_unlock(&capture.lock);
  return open;
}

// Under the lock: blanks appended to the file, a step, or as much of it as
// fits (a full disk, a file-size limit), and the pages made ready to be
// written through the mapping now, by this thread, rather than at the first
// record of each, by whichever thread. The pages a step behind are let go:
// the page cache keeps what was written there, and a record still being
// copied into one has its page brought back. Returns the bytes grown by;
// with none, errno says why.
std::uint64_t GrowLocked() {
  static char blanks[1 << 16];
  static std::once_flag filled;
  std::call_once(filled, [] { std::memset(blanks, ' ', sizeof blanks); });
  const std::uint64_t from = capture.size.load();
  std::uint64_t grown = 0;
  int error = EFBIG;
  {
    HeldSignals held;
    while (grown < kGrowth && from + grown + sizeof blanks <= kMapping) {
      const ssize_t written = write(capture.fd, blanks, sizeof blanks);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        error = written < 0 ? errno : ENOSPC;
        held.Failed(error);
        break;
      }
      grown += static_cast<std::uint64_t>(written);
    }
  }
  if (grown < kGrowth) capture.full.store(true);
  if (grown == 0) {
    errno = error;
    return 0;
  }
  constexpr int kPopulateWrite = 23;  // MADV_POPULATE_WRITE, Linux 5.14
  const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  const std::uint64_t start = from / page * page;
  madvise(capture.map + start, from + grown - start, kPopulateWrite);
  if (start >= capture.released + kGrowth) {
    madvise(capture.map + capture.released, start - kGrowth - capture.released, MADV_DONTNEED);
    capture.released = start - kGrowth;
  }
  capture.size.store(from + grown, std::memory_order_release);
  return grown;
}

// Room up to end in the file, grown by what fits, down to the one record;
// when not even that fits, the capture is cut after the records whose
// places were taken, and false.
bool MakeRoom(std::uint64_t end) {
  pthread_mutex_lock(&capture.lock);
  int error = 0;
  while (end > capture.size.load() && capture.state.load() == State::kOpen) {
    if (GrowLocked() == 0) {
      error = errno;
      break;
    }
  }
  const bool room = end <= capture.size.load() && capture.state.load() == State::kOpen;
  if (!room && capture.state.load() == State::kOpen) {
    Word seen = __sync_val_compare_and_swap(&capture.cursor, Word{0}, Word{0});
    while (true) {
      const Word was = __sync_val_compare_and_swap(&capture.cursor, seen, seen | kCut);
      if (was == seen) break;
      seen = was;
    }
    Stop("cannot write", error, Calls(seen));
  }
  pthread_mutex_unlock(&capture.lock);
  return room;
}

// After a record was copied: a step ahead, while the others go on.
void GrowAhead(std::uint64_t end) {
  if (capture.size.load(std::memory_order_relaxed) - end >= kGrowth / 2 ||
      capture.full.load(std::memory_order_relaxed) || capture.growing.exchange(true)) {
    return;
  }
  pthread_mutex_lock(&capture.lock);
  if (capture.state.load() == State::kOpen && capture.size.load() - end < kGrowth / 2) GrowLocked();
  pthread_mutex_unlock(&capture.lock);
  capture.growing.store(false);
}

// A program that exits with no other thread left has the newlines after its
// last record cut; with threads that may still be copying records into the
// mapping, it cannot be, and quorl record cuts them once the program is gone.
bool OnlyThread() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return false;
  int count = 0;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(tasks);
  return count == 1;
}

__attribute__((destructor)) void TrimAtExit() {
  if (capture.map == nullptr || capture.fd < 0 || !OnlyThread()) return;
  pthread_mutex_lock(&capture.lock);
  const std::uint64_t tail = Tail(capture.cursor);
  // Records made after this (by later exit handlers) grow the file again.
  if (ftruncate(capture.fd, static_cast<off_t>(tail)) == 0) capture.size.store(tail);
  pthread_mutex_unlock(&capture.lock);
}

// A compressed capture's member or frame is ended, for the tools that want
// it ended (gzip -t): quorl reads it either way. A record made later (by a
// thread, or a later exit handler) starts another.
__attribute__((destructor)) void EndAtExit() {
  if (capture.state.load() != State::kOpen || capture.compression == Compression::kNone) return;
  pthread_mutex_lock(&capture.lock);
  iovec end{};
  const char* bytes = nullptr;
  if (capture.state.load() == State::kOpen &&
      EndRecords(capture.compression, &bytes, &end.iov_len) && end.iov_len > 0) {
    end.iov_base = const_cast<char*>(bytes);
    if (!WriteAll(capture.fd, &end, 1)) Stop("cannot write", errno, Calls(capture.cursor));
  }
  pthread_mutex_unlock(&capture.lock);
}

// The time of a record, in microseconds since the capture started.
unsigned long long Microseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  long long nanoseconds =
      (now.tv_sec - capture.start.tv_sec) * 1000000000LL + (now.tv_nsec - capture.start.tv_nsec);
  if (nanoseconds < 0) nanoseconds = 0;
  return static_cast<unsigned long long>(nanoseconds + 500) / 1000;
}

// Writes a record's head, or with a null out only counts its bytes: one
// text for both, so that the place taken fits what is written into it.
class HeadText {
 public:
  explicit HeadText(char* out) : out_(out) {}
  void Text(const char* text) {
    for (; *text != '\0'; ++text) Put(*text);
  }
  void Number(unsigned long long value, int width = 0) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0 || n < width);
    while (n > 0) Put(digits[--n]);
  }
  std::size_t Size() const { return size_; }

 private:
  void Put(char c) {
    if (out_ != nullptr) out_[size_] = c;
    ++size_;
  }
  char* out_;
  std::size_t size_ = 0;
};

constexpr char kTail[] = "]}\n";

// "{"call": N, "phase": "P", "thread": T, "time": S.UUUUUU, "api": 3,
// "id": I, "function": "F", ["ret": R, ]"values": [" and the values after it.
struct Record {
  unsigned long long call;
  const char* phase;
  unsigned thread;
  unsigned long long microseconds;
  unsigned id;
  const char* function;
  int ret;
  const RecordLine* values;

  std::size_t WriteHead(char* out) const {
    HeadText text(out);
    text.Text("{\"call\": ");
    text.Number(call);
    text.Text(", \"phase\": \"");
    text.Text(phase);
    text.Text("\", \"thread\": ");
    text.Number(thread);
    text.Text(", \"time\": ");
    text.Number(microseconds / 1000000);
    text.Text(".");
    text.Number(microseconds % 1000000, 6);
    text.Text(", \"api\": 3, \"id\": ");
    text.Number(id);
    text.Text(", \"function\": \"");
    text.Text(function);
    text.Text("\", ");
    if (ret >= 0) {
      text.Text("\"ret\": ");
      text.Number(static_cast<unsigned>(ret));
      text.Text(", ");
    }
    text.Text("\"values\": [");
    return text.Size();
  }
  // The record's text, newline included, and nothing more.
  std::size_t Size() const {
    return WriteHead(nullptr) + values->Text().size() + sizeof kTail - 1;
  }
  // Everything but the opening brace, then the brace: until it is there,
  // the place begins with the blank it was grown with, which no whole
  // record does, and a reading after one that found the brace finds the
  // whole record (docs/capture-format.md).
  void Write(char* out) const {
    char head[512];
    const std::size_t size = WriteHead(head);
    std::memcpy(out + 1, head + 1, size - 1);
    std::memcpy(out + size, values->Text().data(), values->Text().size());
    std::memcpy(out + size + values->Text().size(), kTail, sizeof kTail - 1);
    __atomic_store_n(out, head[0], __ATOMIC_RELEASE);
  }
};

// Numbers the record (for an input record the call, and at a thread's
// first call the thread) and takes its place in the file, in one step, so
// that numbers follow the records' order; then copies it there. Returns
// false when nothing was recorded. The time is read before: records of
// threads that raced for their places may have times out of order by the
// few nanoseconds they raced.
unsigned Digits(std::uint64_t value) {
  unsigned digits = 1;
  for (; value >= 10; value /= 10) ++digits;
  return digits;
}

bool Put(Record& record, bool input) {
  const bool first = input && threadNumber.generation != capture.generation;
  // Everything but the numbers to take is worked out before: the fewer
  // nanoseconds between reading the word and swapping it, the fewer retries.
  // The numbers not yet known are made 0, one digit each, in place of
  // which their own digits go.
  record.microseconds = Microseconds();
  if (input) record.call = 0;
  if (first) record.thread = 0;
  const std::uint64_t base = record.Size() - (input ? 1 : 0) - (first ? 1 : 0);
  // Read atomically, as a compare-and-swap that changes nothing: a plain read
  // of the 16 bytes could be torn by another thread's swap.
  Word seen = __sync_val_compare_and_swap(&capture.cursor, Word{0}, Word{0});
  std::uint64_t end = 0;
  std::uint64_t calls = 0;
  std::uint64_t threads = 0;
  while (true) {
    if (Cut(seen)) return false;
    calls = Calls(seen) + (input ? 1 : 0);
    threads = Threads(seen) + (first ? 1 : 0);
    end = Tail(seen) + base + (input ? Digits(calls) : 0) + (first ? Digits(threads) : 0);
    // A place is taken only where the file has room: then the records
    // before a cut are all there, and none after it.
    if (end > capture.size.load(std::memory_order_acquire)) {
      if (!MakeRoom(end)) return false;
      seen = __sync_val_compare_and_swap(&capture.cursor, Word{0}, Word{0});
      continue;
    }
    const Word was = __sync_val_compare_and_swap(&capture.cursor, seen, Make(end, calls, threads));
    if (was == seen) break;
    seen = was;
  }
  if (input) record.call = calls;
  if (first) {
    record.thread = static_cast<unsigned>(threads);
    threadNumber = {capture.generation, record.thread};
  }
  record.Write(capture.map + Tail(seen));
  GrowAhead(end);
  return true;
}

// Without a mapping: numbered and written under the lock, in one write.
bool Write(Record& record, bool input) {
  pthread_mutex_lock(&capture.lock);
  bool written = false;
  if (capture.state.load() == State::kOpen) {
    const Word seen = capture.cursor;
    const bool first = input && threadNumber.generation != capture.generation;
    const std::uint64_t calls = Calls(seen) + (input ? 1 : 0);
    const std::uint64_t threads = Threads(seen) + (first ? 1 : 0);
    if (input) record.call = calls;
    if (first) {
      record.thread = static_cast<unsigned>(threads);
      threadNumber = {capture.generation, record.thread};
    }
    record.microseconds = Microseconds();
    char head[512];
    const std::size_t size = record.WriteHead(head);
    iovec parts[3] = {
        {head,                                            size                        },
        {const_cast<char*>(record.values->Text().data()), record.values->Text().size()},
        {const_cast<char*>(kTail),                        sizeof kTail - 1            }
    };
    capture.cursor = Make(Tail(seen), calls, threads);
    written = WriteWhole(capture.fd, parts, 3, false);
    if (!written) Stop("cannot write", errno, Calls(seen));
  }
  pthread_mutex_unlock(&capture.lock);
  return written;
}

bool Keep(Record& record, bool input) {
  return capture.map != nullptr ? Put(record, input) : Write(record, input);
}

}  // namespace

std::size_t KeepBytes() {
  static const std::size_t keep = [] {
    const char* text = std::getenv("QUORL_KEEP");
    if (text == nullptr || *text == '\0') return kDefaultKeep;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // Digits only: strtoull would also take blanks and a sign before them.
    if (errno != 0 || *end != '\0' || *text < '0' || *text > '9') {
      Report(std::string("QUORL_KEEP must be a number of bytes (0 keeps everything), not \"") +
             text + "\"; keeping 65536");
      return kDefaultKeep;
    }
    return value == 0 || value > kMostKept ? kMostKept : static_cast<std::size_t>(value);
  }();
  return keep;
}

namespace {
// A bad QUORL_KEEP is said when the recorder starts, not at the first
// buffer it keeps.
__attribute__((constructor)) void CheckKeep() {
  KeepBytes();
}
}  // namespace

bool Recording() {
  // A replay is recorded only when that is asked for (quorl replay -o):
  // without QUORL_CAPTURE it writes no capture of its own.
  static const bool unrecorded = [] {
    const char* capture = std::getenv("QUORL_CAPTURE");
    return Replaying() && (capture == nullptr || *capture == '\0');
  }();
  return !unrecorded && !stopped.load(std::memory_order_relaxed);
}

unsigned WriteInput(unsigned id, const char* function, const RecordLine& values, unsigned* thread) {
  if (!Open()) return 0;
  Record record{0, "in", threadNumber.number, 0, id, function, -1, &values};
  if (!Keep(record, true)) return 0;
  *thread = record.thread;
  return static_cast<unsigned>(record.call);
}

void WriteOutput(unsigned call, unsigned thread, unsigned id, const char* function, int ret,
                 const RecordLine& values) {
  // A call made before a fork returns in the child too: its output belongs
  // to the parent's capture, not to the child's.
  if (capture.state.load(std::memory_order_acquire) != State::kOpen ||
      threadNumber.generation != capture.generation) {
    return;
  }
  Record record{call, "out", thread, 0, id, function, ret, &values};
  Keep(record, false);
}

void Report(const std::string& message) {
  const std::string line = "quorl VISA recorder: " + message + "\n";
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

}  // namespace quorl_record
