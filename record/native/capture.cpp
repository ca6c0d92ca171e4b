#include "record/native/capture.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "record/native/record_line.h"

namespace quorl_record {
namespace {

constexpr char kHeader[] = "{\"format\": \"quorl-capture\", \"version\": 1}\n";
constexpr char kDefaultCapture[] = "quorl-capture.jsonl";
constexpr std::size_t kDefaultKeep = 65536;

enum class State { kUnopened, kOpen, kStopped };

// Plain data only: the state must outlive every other static object, since
// a program's exit handlers may still make calls.
struct Capture {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  State state = State::kUnopened;
  int fd = -1;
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

double Seconds(const timespec& from) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec - from.tv_sec) +
         static_cast<double>(now.tv_nsec - from.tv_nsec) / 1e9;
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

void Stop(const char* what) {
  const int error = errno;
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

void ForkPrepare() { pthread_mutex_lock(&capture.lock); }
void ForkParent() { pthread_mutex_unlock(&capture.lock); }
void ForkChild() {
  // The child's records go to a capture of its own, numbered from 1.
  if (capture.fd >= 0) close(capture.fd);
  capture.fd = -1;
  if (capture.state == State::kOpen) capture.state = State::kUnopened;
  capture.child = true;
  capture.calls = 0;
  capture.threads = 0;
  ++capture.generation;
  pthread_mutex_unlock(&capture.lock);
}

// Under the lock.
bool Open() {
  if (capture.state == State::kOpen) return true;
  if (capture.state == State::kStopped) return false;
  if (!forkHandlers.exchange(true)) pthread_atfork(ForkPrepare, ForkParent, ForkChild);
  std::string path = capture.child ? WithProcessId(CapturePath()) : std::string(CapturePath());
  int fd = -1;
  bool fresh = capture.child;
  if (!fresh) {
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EACCES) fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd >= 0 && !TakeOver(fd)) {
      close(fd);
      fd = -1;
      path = WithProcessId(path.c_str());
      fresh = true;
    }
  }
  if (fresh) fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
  std::snprintf(capture.path, sizeof capture.path, "%s", path.c_str());
  if (fd < 0) {
    Stop("cannot open");
    return false;
  }
  struct stat status {};
  if (fstat(fd, &status) == 0 && (!S_ISREG(status.st_mode) || status.st_size == 0)) {
    iovec header{const_cast<char*>(kHeader), sizeof kHeader - 1};
    if (!WriteAll(fd, &header, 1)) {
      close(fd);
      Stop("cannot write");
      return false;
    }
  }
  capture.fd = fd;
  capture.state = State::kOpen;
  clock_gettime(CLOCK_MONOTONIC, &capture.start);
  return true;
}

// "{"call": N, "phase": "P", "thread": T, "time": S, "api": 3, "id": I,
// "function": "F", ["ret": R, ]"values": [" into head.
int FormatHead(char* head, std::size_t size, unsigned call, const char* phase, unsigned thread,
               double time, unsigned id, const char* function, int ret) {
  int n = std::snprintf(head, size,
                        "{\"call\": %u, \"phase\": \"%s\", \"thread\": %u, \"time\": %.6f, "
                        "\"api\": 3, \"id\": %u, \"function\": \"%s\", ",
                        call, phase, thread, time, id, function);
  if (n < 0 || static_cast<std::size_t>(n) >= size) return -1;
  const int m = ret >= 0 ? std::snprintf(head + n, size - n, "\"ret\": %d, \"values\": [", ret)
                         : std::snprintf(head + n, size - n, "\"values\": [");
  if (m < 0 || static_cast<std::size_t>(n + m) >= size) return -1;
  return n + m;
}

void Put(char* head, int headSize, const RecordLine& values) {
  static constexpr char kTail[] = "]}\n";
  iovec parts[3] = {{head, static_cast<std::size_t>(headSize)},
                    {const_cast<char*>(values.Text().data()), values.Text().size()},
                    {const_cast<char*>(kTail), sizeof kTail - 1}};
  if (!WriteAll(capture.fd, parts, 3)) {
    Stop("cannot write");
    close(capture.fd);
    capture.fd = -1;
  }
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
  char head[512];
  pthread_mutex_lock(&capture.lock);
  unsigned call = 0;
  if (Open()) {
    if (threadNumber.generation != capture.generation) {
      threadNumber.generation = capture.generation;
      threadNumber.number = ++capture.threads;
    }
    call = ++capture.calls;
    *thread = threadNumber.number;
    const int size = FormatHead(head, sizeof head, call, "in", *thread, Seconds(capture.start),
                                id, function, -1);
    if (size > 0) Put(head, size, values);
    if (capture.state != State::kOpen) call = 0;
  }
  pthread_mutex_unlock(&capture.lock);
  return call;
}

void WriteOutput(unsigned call, unsigned thread, unsigned id, const char* function, int ret,
                 const RecordLine& values) {
  char head[512];
  pthread_mutex_lock(&capture.lock);
  // A call made before a fork returns in the child too: its output belongs
  // to the parent's capture, not to the child's.
  if (capture.state == State::kOpen && threadNumber.generation == capture.generation &&
      call <= capture.calls) {
    const int size = FormatHead(head, sizeof head, call, "out", thread, Seconds(capture.start),
                                id, function, ret);
    if (size > 0) Put(head, size, values);
  }
  pthread_mutex_unlock(&capture.lock);
}

void Report(const std::string& message) {
  const std::string line = "quorl VISA recorder: " + message + "\n";
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

}  // namespace quorl_record
