// Start-up: from starting a program until its window is mapped, and its resident memory then
// and one second later (after its first paint), for the sample program and for a minimal FLTK
// program mapping an empty window of its size.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/figures.h"
#include "common/percentiles.h"
#include "common/pty_link.h"
#include "x11/window_watch.h"

extern char** environ;

namespace {

struct Start {
  double ms;
  long rssKiB;      // at the map
  long settledKiB;  // a second later
};

// One connection for the whole run: Xvfb resets when its last client leaves.
Start StartOnce(WindowWatch& watch, const char* program) {
  const long long start = NowNs();
  pid_t pid = 0;
  char* argv[] = {const_cast<char*>(program), nullptr};
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) {
    Die(std::string("cannot start ") + program);
  }
  const Window w = watch.WaitForMap(400, std::chrono::seconds(10));
  const double ms = (NowNs() - start) / 1e6;
  const long rss = ResidentKiB(pid);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long settled = ResidentKiB(pid);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!w) Die(std::string(program) + " mapped no window within 10 s");
  return {ms, rss, settled};
}

}  // namespace

int main() {
  constexpr int kRuns = 15;
  WindowWatch watch;
  std::vector<double> sampleMs, emptyMs, sampleKiB, emptyKiB, sampleSettled, emptySettled;
  // Alternating, so that both see the same machine.
  for (int i = 0; i < kRuns; ++i) {
    const Start e = StartOnce(watch, EMPTY_WINDOW_PATH);
    const Start s = StartOnce(watch, SAMPLE_PATH);
    emptyMs.push_back(e.ms);
    emptyKiB.push_back(e.rssKiB);
    sampleMs.push_back(s.ms);
    sampleKiB.push_back(s.rssKiB);
    emptySettled.push_back(e.settledKiB);
    sampleSettled.push_back(s.settledKiB);
  }
  const double sms = Percentile(sampleMs, 50), ems = Percentile(emptyMs, 50);
  const double skb = Percentile(sampleKiB, 50), ekb = Percentile(emptyKiB, 50);
  Figure("startup.sample_to_mapped", sms, "ms");
  Figure("startup.empty_fltk_to_mapped", ems, "ms");
  Figure("startup.sample_rss_at_map", skb, "KiB");
  Figure("startup.empty_fltk_rss_at_map", ekb, "KiB");
  Passes("startup.sample_rss", sampleSettled, "KiB");
  Passes("startup.empty_fltk_rss", emptySettled, "KiB");
  RatioOfPasses("startup.time_vs_empty_fltk", "startup.sample_to_mapped", sampleMs,
                "startup.empty_fltk_to_mapped", emptyMs, "<= 1.5");
  Ratio("startup.rss_at_map_vs_empty_fltk", "startup.sample_rss_at_map", skb,
        "startup.empty_fltk_rss_at_map", ekb, "none (for reference)");
  RatioOfPasses("startup.rss_vs_empty_fltk", "startup.sample_rss", sampleSettled,
                "startup.empty_fltk_rss", emptySettled, "<= 1.5");
  return 0;
}
