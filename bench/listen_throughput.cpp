// Listen throughput: 64 MiB of lines through a pty pair, read by a plain poll-and-read loop
// (the limit), by the engine delivering OnData blocks of 4096 and of 30 bytes, and by the
// library's porvane2::Device in 4096-byte blocks; then the same on TCP: the plain loop, the
// engine in blocks of 4096 and 65536 bytes, and the Device. The engine's 4096-byte blocks also
// while it keeps a byte log (LogFile) in the temporary folder.
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <vector>

#include "common/figures.h"
#include "common/listen_runs.h"
#include "common/stream.h"

namespace {

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "C.UTF-8");
  const std::string stream = MakeLines(64u << 20);
  const double mb = stream.size() / 1e6;
  const char* tmp = std::getenv("TMPDIR");
  const std::string logFile = std::string(tmp && *tmp ? tmp : "/tmp") + "/porvane2-bench-" +
                              std::to_string(getpid()) + ".log";
  // MB/s of each pass.
  std::vector<double> plain, big, small, logged, device, tcpPlain, tcpBig, tcpHuge, tcpDevice;
  auto rate = [mb](double seconds) { return mb / seconds; };
  // Interleaved, so that a noisy neighbour hits them all alike.
  for (int round = 0; round < 5; ++round) {
    plain.push_back(rate(PlainLoopPass(stream)));
    big.push_back(rate(EngineListenPass(stream, 4096)));
    small.push_back(rate(EngineListenPass(stream, 30)));
    logged.push_back(rate(EngineListenPass(stream, 4096, logFile)));
    device.push_back(rate(DeviceListenPass(stream, 4096)));
    tcpPlain.push_back(rate(PlainTcpLoopPass(stream)));
    tcpBig.push_back(rate(EngineTcpListenPass(stream, 4096)));
    tcpHuge.push_back(rate(EngineTcpListenPass(stream, 65536)));
    tcpDevice.push_back(rate(DeviceTcpListenPass(stream, 4096)));
  }
  // Each ratio is taken pass by pass: the two passes of a round ran next to each other.
  Passes("listen.plain_loop", plain, "MB/s");
  Passes("listen.engine_4096", big, "MB/s");
  Passes("listen.engine_30", small, "MB/s");
  Figure("listen.engine_30_blocks", Median(small) * 1e6 / 30 / 1e6, "Mblocks/s");
  RatioOfPasses("listen.engine_4096_vs_plain", "listen.engine_4096", big, "listen.plain_loop",
                plain, ">= 0.5");
  Passes("listen.engine_4096_logged", logged, "MB/s");
  RatioOfPasses("listen.engine_4096_logged_vs_unlogged", "listen.engine_4096_logged", logged,
                "listen.engine_4096", big, ">= 0.5");
  RatioOfPasses("listen.engine_30_vs_plain", "listen.engine_30", small, "listen.plain_loop", plain,
                "none (for reference)");
  Passes("listen.device_4096", device, "MB/s");
  RatioOfPasses("listen.device_4096_vs_plain", "listen.device_4096", device, "listen.plain_loop",
                plain, ">= 0.9");
  Passes("tcp.plain_loop", tcpPlain, "MB/s");
  Passes("tcp.engine_4096", tcpBig, "MB/s");
  Passes("tcp.engine_65536", tcpHuge, "MB/s");
  RatioOfPasses("tcp.engine_4096_vs_plain", "tcp.engine_4096", tcpBig, "tcp.plain_loop", tcpPlain,
                ">= 0.7");
  RatioOfPasses("tcp.engine_65536_vs_plain", "tcp.engine_65536", tcpHuge, "tcp.plain_loop",
                tcpPlain, ">= 0.6");
  Passes("listen.tcp_plain_loop", tcpPlain, "MB/s");
  Passes("listen.tcp_device_4096", tcpDevice, "MB/s");
  RatioOfPasses("listen.tcp_device_4096_vs_plain", "listen.tcp_device_4096", tcpDevice,
                "listen.tcp_plain_loop", tcpPlain, ">= 0.9");
  return 0;
}
