// view_bench QUORL CAPTURE [SAMPLES]: measures `quorl view` of CAPTURE as
// its page uses it, through its API on 127.0.0.1, and checks its goals:
//
//   - the first rows are served within 0.5 s of quorl's start;
//   - once the capture is indexed, a page of 100 rows in at most 20 ms and
//     the sheet of any call in at most 100 ms (the slowest of SAMPLES, 50
//     unless told, each at a call of its own spread over the capture);
//   - a peak resident memory of at most 32 bytes a call plus 64 MiB.
//
// It prints each figure beside its goal; the exit status is 1 when a goal
// is missed, 2 when quorl could not be run.
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bench/view_process.h"

namespace {

using tClock = std::chrono::steady_clock;

double Seconds(tClock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

bool Check(const char* what, double value, double goal, const char* unit) {
  const bool met = value <= goal;
  std::printf("%-44s %12.3f %s (goal: at most %.3f)%s\n", what, value, unit, goal,
              met ? "" : "  MISSED");
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: view_bench QUORL CAPTURE [SAMPLES]\n");
    return 2;
  }
  const int samples = argc == 4 ? std::atoi(argv[3]) : 50;
  const tClock::time_point start = tClock::now();
  const ViewProcess view = StartView(argv[1], argv[2]);
  if (!view.client) return 2;
  const pid_t pid = view.pid;
  httplib::Client& client = *view.client;

  bool met = true;
  // The first rows, as soon as there are any.
  for (;;) {
    const auto rows = client.Get("/api/rows?from=1&count=100");
    if (rows && rows->body.find("\"n\": 1,") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  met &= Check("first rows served after the start", Seconds(tClock::now() - start), 0.5, "s");

  const long long calls = AwaitIndexed(client);
  const double indexed = Seconds(tClock::now() - start);
  std::printf("%-44s %12.3f s (%lld calls)\n", "indexed after the start", indexed, calls);

  std::mt19937_64 random(20270102);
  std::uniform_int_distribution<long long> pick(1, std::max(1LL, calls - 99));
  const auto slowest = [&](const std::string& path, bool post) {
    double worst = 0;
    for (int sample = 0; sample < samples; ++sample) {
      const std::string query = path + std::to_string(sample == 0 ? calls - 99 : pick(random));
      const tClock::time_point asked = tClock::now();
      const auto answer = post ? client.Post(query) : client.Get(query);
      const double took = Seconds(tClock::now() - asked);
      if (!answer || answer->status != 200) {
        std::fprintf(stderr, "view_bench: %s failed\n", query.c_str());
        return 1e9;
      }
      worst = std::max(worst, took);
    }
    return worst * 1000;
  };
  met &= Check("slowest page of 100 rows", slowest("/api/rows?count=100&from=", false), 20, "ms");
  met &= Check("slowest sheet", slowest("/api/sheet?n=", false), 100, "ms");
  met &= Check("slowest sheet with the Buffer tab clicked", slowest("/api/sheet?page=3&n=", true),
               100, "ms");

  const long peak = PeakKiB(pid);
  const double goal = (32.0 * static_cast<double>(calls) + 64.0 * 1048576) / 1048576;
  met &= Check("peak resident memory", static_cast<double>(peak) / 1024, goal, "MiB");
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "view_bench: quorl view did not end cleanly\n");
    return 2;
  }
  return met ? 0 : 1;
}
