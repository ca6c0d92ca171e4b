// view_export_bench QUORL CAPTURE: the export of the page's Export buttons
// (/api/export of up to 10,000 calls) against `quorl export` of the same
// capture, and its goals:
//
//   - the same bytes as `quorl export` writes (their count and a hash);
//   - quorl view's peak resident memory grows by at most 64 MiB while it
//     sends the export, however large the export is: it is sent as it is
//     made, never held whole.
//
// It prints each figure; the exit status is 1 when a goal is missed, 2 when
// quorl could not be run.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "bench/view_process.h"

namespace {

// What came, as a count and an FNV-1a hash of its bytes.
struct Digest {
  uint64_t bytes = 0;
  uint64_t hash = 14695981039346656037ULL;
  void Add(const char* data, size_t size) {
    bytes += size;
    for (size_t at = 0; at < size; ++at)
      hash = (hash ^ static_cast<unsigned char>(data[at])) * 1099511628211ULL;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: view_export_bench QUORL CAPTURE\n");
    return 2;
  }
  const std::string quorl = argv[1];
  const std::string capture = argv[2];

  Digest expected;
  if (FILE* exported = popen((quorl + " export '" + capture + "'").c_str(), "r")) {
    char bytes[1 << 16];
    size_t got = 0;
    while ((got = fread(bytes, 1, sizeof bytes, exported)) > 0) expected.Add(bytes, got);
    if (pclose(exported) != 0) return 2;
  }

  const ViewProcess view = StartView(argv[1], argv[2]);
  if (!view.client) return 2;
  const pid_t pid = view.pid;
  httplib::Client& client = *view.client;
  const long long calls = AwaitIndexed(client);
  const long before = PeakKiB(pid);
  Digest got;
  const auto answer = client.Get(
      "/api/export?from=1&to=" + std::to_string(std::min(calls, 10000LL)),
      [&got](const char* data, size_t size) {
        got.Add(data, size);
        return true;
      });
  const long after = PeakKiB(pid);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  if (!answer || answer->status != 200) {
    std::fprintf(stderr, "view_export_bench: the export failed\n");
    return 2;
  }

  const bool same = got.bytes == expected.bytes && got.hash == expected.hash;
  const double grown = static_cast<double>(after - before) / 1024;
  std::printf("%-44s %12.1f MiB (%lld calls)\n", "export of the view", got.bytes / 1048576.0,
              std::min(calls, 10000LL));
  std::printf("%-44s %12s%s\n", "the same bytes as quorl export", same ? "yes" : "no",
              same ? "" : "  MISSED");
  std::printf("%-44s %12.1f MiB\n", "peak resident memory before the export", before / 1024.0);
  std::printf("%-44s %12.1f MiB (goal: at most 64.0)%s\n", "growth of the peak while exporting",
              grown, grown <= 64 ? "" : "  MISSED");
  return same && grown <= 64 ? 0 : 1;
}
