// Synchronous calls: Write then Read of 100 bytes against a peer that echoes them, through the
// engine and through plain write and poll-and-read on the same kind of pty pair.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <map>
#include <string>

#include "common/echo_peer.h"
#include "common/figures.h"
#include "common/pty_link.h"
#include "device/engine/engine.h"
#include "platform/win/codepage.h"

namespace {

constexpr std::size_t kSize = 100;

const std::string& Payload() {
  static const std::string s = [] {
    std::string p;
    for (std::size_t i = 0; i < kSize; ++i) p += static_cast<char>('A' + i % 26);
    return p;
  }();
  return s;
}

void PlainExchange(benchmark::State& state) {
  PtyLink link;
  EchoPeer peer(link.master);
  const int fd = link.OpenSlaveRaw();
  const std::string& out = Payload();
  char in[kSize];
  for (auto _ : state) {
    for (std::size_t at = 0; at < kSize;) {
      const ssize_t n = write(fd, out.data() + at, kSize - at);
      if (n > 0) {
        at += static_cast<std::size_t>(n);
      } else {
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 1000);
      }
    }
    std::size_t got = 0;
    while (got < kSize) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) Die("plain exchange: the echo did not come back");
      const ssize_t n = read(fd, in + got, kSize - got);
      if (n > 0) got += static_cast<std::size_t>(n);
    }
    if (std::memcmp(in, out.data(), kSize) != 0) Die("plain exchange: the echo differs");
  }
  close(fd);
}

void EngineExchange(benchmark::State& state) {
  PtyLink link;
  EchoPeer peer(link.master);
  Engine engine;
  EngineSettings s;
  s.device = link.Device();
  engine.Configure(s);
  if (LONG rc = engine.Open()) Die("engine Open: " + WideToAnsi(engine.TranslateErrorNo(rc)));
  const std::u16string out = AnsiToWide(Payload());
  std::u16string in;
  for (auto _ : state) {
    LONG written = 0;
    if (LONG rc = engine.Write(kSize, 1000, out.c_str(), written); rc || written != LONG(kSize)) {
      Die("engine Write: " + WideToAnsi(engine.TranslateErrorNo(rc)));
    }
    if (LONG rc = engine.Read(kSize, 1000, in)) {
      Die("engine Read: " + WideToAnsi(engine.TranslateErrorNo(rc)));
    }
    if (in != out) Die("engine exchange: the echo differs");
  }
  engine.Close();
}

BENCHMARK(PlainExchange)->UseRealTime()->MinTime(0.2)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(EngineExchange)->UseRealTime()->MinTime(0.2)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps the median real time of each benchmark, in microseconds.
class MedianCollector : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.aggregate_name != "median") continue;
      const double ns = r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMicrosecond   ? 1e3
                                                   : r.time_unit == benchmark::kMillisecond ? 1e6
                                                                                            : 1.0);
      us[r.run_name.function_name] = ns / 1e3;
    }
  }
  std::map<std::string, double> us;
};

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  benchmark::Initialize(&argc, argv);
  MedianCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  const double plain = collector.us["PlainExchange"];
  const double engine = collector.us["EngineExchange"];
  Figure("sync.plain_exchange", plain, "us");
  Figure("sync.engine_write_read", engine, "us");
  Ratio("sync.engine_vs_plain", "sync.engine_write_read", engine, "sync.plain_exchange", plain,
        "<= 1.5");
  benchmark::Shutdown();
  return 0;
}
