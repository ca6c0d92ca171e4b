// quorl view's reading of a capture that a recorder is still writing, and
// of the lines around its records: the server in-process, its client on
// 127.0.0.1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/view/viewed_capture.h"
#include "tests/support/capture_lines.h"

namespace {

using namespace view_test;

// A capture that a recorder writes as the view reads it: new calls come,
// a call that returns later changes, a line is a record once it ends, and
// once the writer closes the file the view is done.
TEST(ViewServer, FollowsACaptureThatGrows) {
  const std::string path = WriteCapture(quorl_test::kCaptureHeader);
  std::ofstream recorder(path, std::ios::app);
  recorder << quorl_test::InputLine(1, "viClear") << std::flush;
  {
    Viewed viewed(path);
    ASSERT_TRUE(viewed.started);
    auto client = viewed.Client();
    EXPECT_NE(Await(client, "/api/state", "\"calls\": 1,").find("\"following\": true"),
              std::string::npos);
    EXPECT_NE(Body(client, "/api/rows?from=1&count=10").find("\"returned\": false"),
              std::string::npos);
    recorder << quorl_test::InputLine(2, "viFlush", 2) << std::flush;
    Await(client, "/api/state", "\"calls\": 2,");
    const std::string output = quorl_test::OutputLine(1, "viClear");
    recorder << output.substr(0, output.size() - 1) << std::flush;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Body(client, "/api/rows?from=1&count=1").find("\"returned\": true"),
              std::string::npos);
    EXPECT_NE(Body(client, "/api/rows?from=1&count=10&filter=returned%3Dno").find("\"matches\": 2"),
              std::string::npos);
    recorder << "\n" << std::flush;
    const std::string rows = Await(client, "/api/rows?from=1&count=10", "\"returned\": true");
    EXPECT_NE(rows.find("{\"n\": 1, \"thread\": 1, \"indent\": 0, \"status\": \"0\""),
              std::string::npos)
        << rows;
    EXPECT_NE(rows.find("{\"n\": 2, \"thread\": 2, "), std::string::npos) << rows;
    // The filter tested call 1 before it returned: it is tested again.
    EXPECT_NE(Body(client, "/api/rows?from=1&count=10&filter=returned%3Dno").find("\"matches\": 1"),
              std::string::npos);
    EXPECT_NE(Body(client, "/api/sheet?n=2").find("\"n\": 2, "), std::string::npos);
    EXPECT_EQ(Body(client, "/api/state").find("\"done\": true"), std::string::npos);
    recorder.close();
    EXPECT_NE(Await(client, "/api/state", "\"done\": true").find("\"following\": false"),
              std::string::npos);
  }
  std::remove(path.c_str());
}

// The native recorder makes room ahead of its records with line feeds and
// writes each record over them: the room is not taken for blank lines.
TEST(ViewServer, FollowsARecorderThatWritesOverRoomMadeAhead) {
  const std::string path = WriteCapture(quorl_test::kCaptureHeader + std::string(1 << 20, '\n'));
  const int fd = open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  off_t at = static_cast<off_t>(quorl_test::kCaptureHeader.size());
  const auto record = [fd, &at](const std::string& line) {
    ASSERT_EQ(pwrite(fd, line.data(), line.size(), at), static_cast<ssize_t>(line.size()));
    at += static_cast<off_t>(line.size());
  };
  {
    Viewed viewed(path);
    ASSERT_TRUE(viewed.started);
    auto client = viewed.Client();
    record(quorl_test::InputLine(1, "viClear"));
    Await(client, "/api/state", "\"calls\": 1,");
    record(quorl_test::OutputLine(1, "viClear"));
    record(quorl_test::InputLine(2, "viFlush"));
    EXPECT_NE(Await(client, "/api/rows?from=1&count=10", "\"n\": 2,").find("\"returned\": true"),
              std::string::npos);
    record(quorl_test::OutputLine(2, "viFlush"));
    close(fd);
    const std::string state = Await(client, "/api/state", "\"done\": true");
    EXPECT_EQ(state.rfind("{\"calls\": 2, \"lines\": 5, ", 0), 0u) << state;
    EXPECT_NE(Body(client, "/api/rows?from=2&count=1").find("\"returned\": true"), std::string::npos);
  }
  std::remove(path.c_str());
}

// Waits until the file was read twice after now, by reads begun after
// this was called: the view has looked at what the file holds now. False
// when it was not read in time.
bool AwaitTwoReads(const std::string& path) {
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0 || inotify_add_watch(watch, path.c_str(), IN_ACCESS) < 0) return false;
  int rounds = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Events that are alike and not yet taken are merged: each round takes
  // them all, and the next round's come from a later read.
  while (rounds < 3 && std::chrono::steady_clock::now() < until) {
    pollfd ready{watch, POLLIN, 0};
    if (poll(&ready, 1, 1000) <= 0) continue;
    char events[4096];
    while (read(watch, events, sizeof events) > 0) {
    }
    ++rounds;
  }
  close(watch);
  return rounds == 3;
}

// What `quorl list` says of a capture, as counts the state has.
struct ListCounts {
  size_t calls = 0;
  int errors = 0;
};
ListCounts CountsOfList(const std::string& capture) {
  const std::string command =
      std::string(QUORL_BIN_DIR) + "/quorl list " + capture + " 2>&1 >/dev/null | grep -c error:";
  ListCounts counts;
  counts.calls = ListJson(capture).size();
  if (FILE* list = popen(command.c_str(), "r")) {
    if (fscanf(list, "%d", &counts.errors) != 1) counts.errors = -1;
    pclose(list);
  }
  return counts;
}

// A native recorder takes a place for a record and copies the record in:
// for a moment the place holds zeros, or the record cut short before room,
// or parts of it, and records after it may be whole. The view waits for
// the record rather than take it for a bad line, or pass it by; once the
// writer has gone, its calls, errors and rows are the list's.
TEST(ViewServer, FollowsRecordsThatARecorderIsStillCopyingIn) {
  using quorl_test::InputLine;
  using quorl_test::OutputLine;
  const std::string first = InputLine(1, "viClear", 2);
  const std::string copied = OutputLine(1, "viClear", 2);
  const std::string after = InputLine(2, "viFlush", 3);
  const size_t half = copied.size() / 2;
  struct Case {
    const char* name;
    char room;          // what the file grew by
    std::string shown;  // what the copied record's place holds for a while
    bool last;          // no record after it yet
  };
  const Case cases[] = {
      {"nothing in its place yet",       '\0', std::string(copied.size(), '\0'),                          false},
      {"cut short before zeros",         '\0', copied.substr(0, half) + std::string(copied.size() - half, '\0'), false},
      {"cut short before room",          '\n', copied.substr(0, half) + std::string(copied.size() - half, '\n'), false},
      {"its end before its middle",      '\0', copied.substr(0, 8) + std::string(half - 8, '\0') + copied.substr(half), false},
      {"the last one, cut short",        '\0', copied.substr(0, half) + std::string(copied.size() - half, '\0'), true },
      {"the last one, room without end", '\n', copied.substr(0, copied.size() - 1) + "\n",                 true },
      // The recording library's room and places are blanks, its opening
      // brace copied in last.
      {"still blank, before a whole record",  ' ', std::string(copied.size(), ' '),                     false},
      {"all but its opening brace",           ' ', " " + copied.substr(1),                              false},
      {"the last one, still blank",           ' ', std::string(copied.size(), ' '),                     true },
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string path = WriteCapture(quorl_test::kCaptureHeader + first +
                                          std::string(size_t{1} << 16, test.room));
    const int fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const auto put = [fd](const std::string& bytes, size_t at) {
      ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)),
                static_cast<ssize_t>(bytes.size()));
    };
    const size_t place = quorl_test::kCaptureHeader.size() + first.size();
    {
      Viewed viewed(path);
      ASSERT_TRUE(viewed.started);
      auto client = viewed.Client();
      Await(client, "/api/state", "\"calls\": 1,");
      put(test.shown, place);
      if (!test.last) put(after, place + copied.size());
      // A reader that reads no more passes by; the state tells.
      AwaitTwoReads(path);
      put(copied, place);
      if (test.last) put(after, place + copied.size());
      Await(client, "/api/rows?from=1&count=10", "\"n\": 2,");
      // The recorder cuts its room once it has ended.
      ASSERT_EQ(ftruncate(fd, static_cast<off_t>(place + copied.size() + after.size())), 0);
      close(fd);
      const std::string state = Await(client, "/api/state", "\"done\": true");
      const ListCounts list = CountsOfList(path);
      EXPECT_EQ(list.calls, 2u);
      EXPECT_EQ(state.rfind("{\"calls\": " + std::to_string(list.calls) + ", \"lines\": 4, ", 0), 0u) << state;
      EXPECT_NE(state.find("\"errors\": " + std::to_string(list.errors) + ","), std::string::npos) << state;
      const std::string rows = Body(client, "/api/rows?from=1&count=10");
      EXPECT_NE(rows.find("{\"n\": 1, \"thread\": 2, \"indent\": 0, \"status\": \"0\", "), std::string::npos) << rows;
      EXPECT_NE(rows.find("{\"n\": 2, \"thread\": 3, "), std::string::npos) << rows;
    }
    std::remove(path.c_str());
  }
}

// A recording that holds the capture open from before its program starts:
// the view follows it from when the file holds nothing, or only the header,
// through records written in steps, to the end, once the writer has gone.
TEST(ViewServer, FollowsARecordingFromItsStartToItsEnd) {
  for (const bool headerFirst : {false, true}) {
    SCOPED_TRACE(headerFirst ? "the header there" : "nothing there");
    const std::string path = WriteCapture("");
    // The writer: a process of its own, which says when it has the file
    // open, appends what the test sends it and closes the file once the test
    // closes the pipe.
    int steps[2];
    int opened[2];
    ASSERT_EQ(pipe(steps), 0);
    ASSERT_EQ(pipe(opened), 0);
    const pid_t writer = fork();
    if (writer == 0) {
      close(steps[1]);
      close(opened[0]);
      const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
      if (write(opened[1], "o", 1) != 1) _exit(1);
      char bytes[4096];
      for (ssize_t got; (got = read(steps[0], bytes, sizeof bytes)) > 0;)
        if (fd < 0 || write(fd, bytes, static_cast<size_t>(got)) != got) _exit(1);
      _exit(close(fd) == 0 ? 0 : 1);
    }
    close(steps[0]);
    close(opened[1]);
    char told = 0;
    ASSERT_EQ(read(opened[0], &told, 1), 1);
    close(opened[0]);
    const auto send = [&steps](const std::string& text) {
      ASSERT_EQ(write(steps[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    };
    if (headerFirst) send(quorl_test::kCaptureHeader);
    std::thread headerLater;
    if (!headerFirst) headerLater = std::thread([&send] { send(quorl_test::kCaptureHeader); });
    {
      Viewed viewed(path);
      if (headerLater.joinable()) headerLater.join();
      ASSERT_TRUE(viewed.started);
      auto client = viewed.Client();
      EXPECT_NE(Await(client, "/api/state", "\"following\": true").find("\"done\": false"),
                std::string::npos);
      constexpr int kSteps = 5;
      for (int step = 1; step <= kSteps; ++step) {
        std::string records;
        for (int call = 10 * step; call < 10 * step + step * 3; ++call)
          records += quorl_test::InputLine(call, "viClear") + quorl_test::OutputLine(call, "viClear");
        send(records);
        int calls = 0;
        for (int done = 1; done <= step; ++done) calls += done * 3;
        Await(client, "/api/state", "\"calls\": " + std::to_string(calls) + ",");
        EXPECT_EQ(Body(client, "/api/state").find("\"done\": true"), std::string::npos);
      }
      close(steps[1]);
      int status = -1;
      ASSERT_EQ(waitpid(writer, &status, 0), writer);
      EXPECT_EQ(status, 0);
      const std::string state = Await(client, "/api/state", "\"done\": true");
      EXPECT_EQ(state.rfind("{\"calls\": 45, \"lines\": 91, ", 0), 0u) << state;
      EXPECT_NE(state.find("\"errors\": 0, \"done\": true, \"times\": false, \"following\": false"),
                std::string::npos)
          << state;
    }
    std::remove(path.c_str());
  }
}

// Lines that are not records, or that end otherwise, between and after the
// records: each call is still made again from its own lines.
TEST(ViewServer, RecordsAreFoundAgainWhateverTheLinesAroundThem) {
  using quorl_test::InputLine;
  using quorl_test::OutputLine;
  const std::string output = OutputLine(1, "viClear");
  const std::string crlf = output.substr(0, output.size() - 1) + "\r\n";
  const std::string last = InputLine(3, "viLock");
  const std::string capture = quorl_test::kCaptureHeader + InputLine(1, "viClear") + "\n  \n" +
                              crlf + "{\"call\": \n" + InputLine(2, "viFlush", 4) +
                              OutputLine(2, "viFlush", 4) + last.substr(0, last.size() - 1);
  const std::string path = WriteCapture(capture);
  {
    Viewed viewed(path);
    ASSERT_TRUE(viewed.started);
    auto client = viewed.Client();
    const std::string state = Await(client, "/api/state", "\"done\": true");
    EXPECT_EQ(state.rfind("{\"calls\": 3, \"lines\": 9, \"size\": " + std::to_string(capture.size()) +
                              ", \"errors\": 1, \"done\": true, \"times\": false, "
                              "\"following\": false, \"read\": " +
                              std::to_string(capture.size()) + ", \"failure\": \"\", \"filter\": \"\"}",
                          0),
              0u)
        << state;
    const std::string rows = Body(client, "/api/rows?from=1&count=10");
    for (const char* row : {"{\"n\": 1, \"thread\": 1, \"indent\": 0, \"status\": \"0\", "
                            "\"description\": \"viClear (0x00000001)\", \"returned\": true",
                            "{\"n\": 2, \"thread\": 4, \"indent\": 0, \"status\": \"0\", "
                            "\"description\": \"viFlush (0x00000001)\", \"returned\": true",
                            "{\"n\": 3, \"thread\": 1, \"indent\": 0, \"status\": \"\", "
                            "\"description\": \"viLock (0x00000001)\", \"returned\": false"})
      EXPECT_NE(rows.find(row), std::string::npos) << row << "\n" << rows;
  }
  std::remove(path.c_str());
}

}  // namespace
