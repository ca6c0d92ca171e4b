#include "record/native/capture.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "record/native/record_line.h"

// A capture that is a regular file is written through a shared mapping of
// it: each record is copied into the kernel's page cache, where it stays
// when the program is killed, without a system call, and threads copy their
// records side by side; only numbering the call and placing the record take
// the lock. The file is grown ahead in steps filled with newlines, which a
// capture may hold (blank lines are ignored), so that a killed program
// leaves a capture that ends in blank lines; a program that exits trims it.
// A FIFO, a device, or a mapping that cannot be made, gets one write a
// record instead.
namespace quorl_record {
namespace {

constexpr char kHeader[] = "{\"format\": \"quorl-capture\", \"version\": 1}\n";
constexpr char kDefaultCapture[] = "quorl-capture.jsonl";
constexpr std::size_t kDefaultKeep = 65536;
constexpr std::size_t kGrowth = std::size_t{4} << 20;     // the file grows 4 MiB at a time
constexpr std::size_t kMapping = std::size_t{1} << 36;    // address space for 64 GiB of capture

enum class State { kUnopened, kOpen, kStopped };

// Plain data only: the state must outlive every other static object, since
// a program's exit handlers may still make calls.
// A spin lock: what it guards takes a few tens of nanoseconds (a number,
// the clock, a place in the file), which a sleeping lock's hand-over between
// threads would take many times over.
class SpinLock {
 public:
  void Lock() {
    for (int spins = 0; held_.exchange(true, std::memory_order_acquire); ++spins) {
      while (held_.load(std::memory_order_relaxed)) {
        if (++spins > 64) {
          sched_yield();
          spins = 0;
        } else {
          __builtin_ia32_pause();
        }
      }
    }
  }
  void Unlock() { held_.store(false, std::memory_order_release); }
  // In a forked child, whose other threads are gone.
  void Reset() { held_.store(false, std::memory_order_relaxed); }

 private:
  std::atomic<bool> held_{false};
};

struct Capture {
  SpinLock lock;
  State state = State::kUnopened;
  int fd = -1;
  char* map = nullptr;      // the shared mapping, or null: one write a record
  std::size_t size = 0;     // the file's size, newlines after tail
  std::size_t tail = 0;     // where the next record goes
  bool growing = false;     // a thread is growing the file
  unsigned calls = 0;
  unsigned threads = 0;
  unsigned generation = 1;  // a new one in each forked child
  bool child = false;
  timespec start{};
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

bool WriteAll(int fd, iovec* parts, int count) {
  while (count > 0) {
    const ssize_t written = writev(fd, parts, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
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

// Under the lock.
void Stop(const char* what, int error) {
  capture.state = State::kStopped;
  stopped.store(true, std::memory_order_relaxed);
  Report(std::string(what) + " capture " + capture.path + ": " + std::strerror(error) +
         "; the program goes on unrecorded");
}

// A capture that holds nothing yet, or only the header that quorl record
// wrote, is this process's; one that another process has filled (or holds
// open) is left to it, and this process writes one of its own.
bool TakeOver(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
  struct stat status {};
  if (fstat(fd, &status) != 0) return false;
  if (!S_ISREG(status.st_mode) || status.st_size == 0) return true;
  char head[sizeof kHeader] = {};
  return status.st_size == static_cast<off_t>(sizeof kHeader - 1) &&
         pread(fd, head, sizeof kHeader - 1, 0) == static_cast<ssize_t>(sizeof kHeader - 1) &&
         std::memcmp(head, kHeader, sizeof kHeader - 1) == 0;
}

void ForkPrepare() { capture.lock.Lock(); }
void ForkParent() { capture.lock.Unlock(); }
void ForkChild() {
  // The child's records go to a capture of its own, numbered from 1; the
  // parent's mapping and file stay the parent's.
  if (capture.map != nullptr) munmap(capture.map, kMapping);
  capture.map = nullptr;
  if (capture.fd >= 0) close(capture.fd);
  capture.fd = -1;
  if (capture.state == State::kOpen) capture.state = State::kUnopened;
  capture.child = true;
  capture.calls = 0;
  capture.threads = 0;
  capture.growing = false;
  ++capture.generation;
  capture.lock.Reset();
}

// A program that exits trims the newlines after its last record; records
// that its remaining threads still make are written one by one.
__attribute__((destructor)) void Trim() {
  capture.lock.Lock();
  if (capture.map != nullptr) {
    if (ftruncate(capture.fd, static_cast<off_t>(capture.tail)) == 0) capture.size = capture.tail;
    capture.map = nullptr;  // left mapped: a thread may still be copying into it
  }
  capture.lock.Unlock();
}

// Under the lock: maps a regular file that was opened for reading and writing.
void Map(int fd, bool readable) {
  struct stat status {};
  if (!readable || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return;
  void* map = mmap(nullptr, kMapping, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_NORESERVE, fd, 0);
  if (map == MAP_FAILED) return;
  capture.map = static_cast<char*>(map);
  capture.size = static_cast<std::size_t>(status.st_size);
  capture.tail = capture.size;
}

// Under the lock.
bool Open() {
  if (capture.state == State::kOpen) return true;
  if (capture.state == State::kStopped) return false;
  if (!forkHandlers.exchange(true)) pthread_atfork(ForkPrepare, ForkParent, ForkChild);
  std::string path = capture.child ? WithProcessId(CapturePath()) : std::string(CapturePath());
  int fd = -1;
  bool readable = true;
  bool fresh = capture.child;
  if (!fresh) {
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EACCES) {
      readable = false;
      fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    }
    if (fd >= 0 && !TakeOver(fd)) {
      close(fd);
      fd = -1;
      path = WithProcessId(path.c_str());
      fresh = true;
    }
  }
  if (fresh) {
    readable = true;
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
  }
  std::snprintf(capture.path, sizeof capture.path, "%s", path.c_str());
  if (fd < 0) {
    Stop("cannot open", errno);
    return false;
  }
  struct stat status {};
  if (fstat(fd, &status) == 0 && (!S_ISREG(status.st_mode) || status.st_size == 0)) {
    iovec header{const_cast<char*>(kHeader), sizeof kHeader - 1};
    if (!WriteAll(fd, &header, 1)) {
      const int error = errno;
      close(fd);
      Stop("cannot write", error);
      return false;
    }
  }
  capture.fd = fd;
  Map(fd, readable);
  capture.state = State::kOpen;
  clock_gettime(CLOCK_MONOTONIC, &capture.start);
  return true;
}

// Appends newlines to the file, from where it ends (at size) on, outside
// the lock; returns the bytes added, and the error in *error when it fails.
std::size_t AppendNewlines(int fd, std::size_t size, char* map, int* error) {
  static char newlines[1 << 16];
  static std::once_flag filled;
  std::call_once(filled, [] { std::memset(newlines, '\n', sizeof newlines); });
  std::size_t grown = 0;
  *error = 0;
  while (grown < kGrowth) {
    const ssize_t written = write(fd, newlines, sizeof newlines);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      *error = written < 0 ? errno : ENOSPC;
      break;
    }
    grown += static_cast<std::size_t>(written);
  }
  // The pages made ready to be written through the mapping now, by this
  // thread, rather than at the first record of each, by whichever thread.
  constexpr int kPopulateWrite = 23;  // MADV_POPULATE_WRITE, Linux 5.14
  if (map != nullptr && grown > 0) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t from = size / page * page;
    madvise(map + from, size + grown - from, kPopulateWrite);
  }
  return grown;
}

// Under the lock: room for length bytes at the tail of the mapping; false
// when the record is to be written (no mapping, or it is full) or recording
// stopped (the disk is full). *grow says that the caller is to grow the
// file ahead, after the lock, by Grow().
bool Reserve(std::size_t length, std::size_t* offset, bool* grow) {
  *grow = false;
  while (capture.map != nullptr && capture.tail + length > capture.size) {
    if (capture.size + kGrowth > kMapping) {
      capture.map = nullptr;
      break;
    }
    if (capture.growing) {
      // Another thread is growing it: wait for it.
      capture.lock.Unlock();
      sched_yield();
      capture.lock.Lock();
      continue;
    }
    int error = 0;
    capture.size += AppendNewlines(capture.fd, capture.size, capture.map, &error);
    if (error != 0) {
      Stop("cannot write", error);
      return false;
    }
  }
  if (capture.map == nullptr || capture.state != State::kOpen) return false;
  *offset = capture.tail;
  capture.tail += length;
  if (!capture.growing && capture.size - capture.tail < kGrowth / 2 &&
      capture.size + kGrowth <= kMapping) {
    capture.growing = true;
    *grow = true;
  }
  return true;
}

// After the lock: the file grown by another step while the others write.
void Grow() {
  capture.lock.Lock();
  const int fd = capture.fd;
  const std::size_t size = capture.size;
  char* map = capture.map;
  const unsigned generation = capture.generation;
  capture.lock.Unlock();
  int error = 0;
  const std::size_t grown = map != nullptr ? AppendNewlines(fd, size, map, &error) : 0;
  capture.lock.Lock();
  if (generation == capture.generation) {
    capture.size += grown;
    capture.growing = false;
    if (error != 0 && capture.state == State::kOpen) Stop("cannot write", error);
  }
  capture.lock.Unlock();
}

// Under the lock: the time of the record, in microseconds since the start.
unsigned long long Microseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  long long nanoseconds = (now.tv_sec - capture.start.tv_sec) * 1000000000LL +
                          (now.tv_nsec - capture.start.tv_nsec);
  if (nanoseconds < 0) nanoseconds = 0;
  return static_cast<unsigned long long>(nanoseconds + 500) / 1000;
}

// Writes a record's head, or with a null out only counts its bytes: one
// text for both, so that the place taken under the lock fits what is
// written after it.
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

// "{"call": N, "phase": "P", "thread": T, "time": S.UUUUUU, "api": 3,
// "id": I, "function": "F", ["ret": R, ]"values": ["
struct Head {
  unsigned call;
  const char* phase;
  unsigned thread;
  unsigned long long microseconds;
  unsigned id;
  const char* function;
  int ret;

  std::size_t Write(char* out) const {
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
  std::size_t Size() const { return Write(nullptr); }
};

constexpr char kTail[] = "]}\n";

// Under the lock: the record's place in the mapping, or the record written
// now, in one write, when there is no mapping. Returns where to write it
// after the lock, or null.
char* Place(const Head& head, const RecordLine& values, bool* grow) {
  const std::size_t length = head.Size() + values.Text().size() + sizeof kTail - 1;
  std::size_t offset = 0;
  if (Reserve(length, &offset, grow)) return capture.map + offset;
  if (capture.state != State::kOpen) return nullptr;
  char text[512];
  const std::size_t size = head.Write(text);
  iovec parts[3] = {{text, size},
                    {const_cast<char*>(values.Text().data()), values.Text().size()},
                    {const_cast<char*>(kTail), sizeof kTail - 1}};
  if (!WriteAll(capture.fd, parts, 3)) Stop("cannot write", errno);
  return nullptr;
}

// After the lock: the record into the place it was given.
void Copy(char* place, const Head& head, const RecordLine& values) {
  if (place == nullptr) return;
  const std::size_t size = head.Write(place);
  std::memcpy(place + size, values.Text().data(), values.Text().size());
  std::memcpy(place + size + values.Text().size(), kTail, sizeof kTail - 1);
}

}  // namespace

std::size_t KeepBytes() {
  static const std::size_t keep = [] {
    const char* text = std::getenv("QUORL_KEEP");
    if (text == nullptr || *text == '\0') return kDefaultKeep;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || *text == '-' || *text == '+') {
      Report(std::string("QUORL_KEEP must be a number of bytes (0 keeps everything), not \"") +
             text + "\"; keeping 65536");
      return kDefaultKeep;
    }
    return static_cast<std::size_t>(value);
  }();
  return keep;
}

bool Recording() { return !stopped.load(std::memory_order_relaxed); }

unsigned WriteInput(unsigned id, const char* function, const RecordLine& values,
                    unsigned* thread) {
  Head head{0, "in", 0, 0, id, function, -1};
  char* place = nullptr;
  bool grow = false;
  capture.lock.Lock();
  if (Open()) {
    if (threadNumber.generation != capture.generation) {
      threadNumber.generation = capture.generation;
      threadNumber.number = ++capture.threads;
    }
    head.call = ++capture.calls;
    head.thread = *thread = threadNumber.number;
    head.microseconds = Microseconds();
    place = Place(head, values, &grow);
    if (capture.state != State::kOpen) head.call = 0;
  }
  capture.lock.Unlock();
  Copy(place, head, values);
  if (grow) Grow();
  return head.call;
}

void WriteOutput(unsigned call, unsigned thread, unsigned id, const char* function, int ret,
                 const RecordLine& values) {
  Head head{call, "out", thread, 0, id, function, ret};
  char* place = nullptr;
  bool grow = false;
  capture.lock.Lock();
  // A call made before a fork returns in the child too: its output belongs
  // to the parent's capture, not to the child's.
  if (capture.state == State::kOpen && threadNumber.generation == capture.generation) {
    head.microseconds = Microseconds();
    place = Place(head, values, &grow);
  }
  capture.lock.Unlock();
  Copy(place, head, values);
  if (grow) Grow();
}

void Report(const std::string& message) {
  const std::string line = "quorl VISA recorder: " + message + "\n";
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

}  // namespace quorl_record
