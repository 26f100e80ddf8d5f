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
  const double plainMBs = Median(plain);
  const double bigMBs = Median(big);
  const double smallMBs = Median(small);
  const double loggedMBs = Median(logged);
  const double deviceMBs = Median(device);
  Figure("listen.plain_loop", plainMBs, "MB/s");
  Figure("listen.engine_4096", bigMBs, "MB/s");
  Figure("listen.engine_30", smallMBs, "MB/s");
  Figure("listen.engine_30_blocks", smallMBs * 1e6 / 30 / 1e6, "Mblocks/s");
  Ratio("listen.engine_4096_vs_plain", "listen.engine_4096", bigMBs, "listen.plain_loop", plainMBs,
        ">= 0.5");
  Figure("listen.engine_4096_logged", loggedMBs, "MB/s");
  Ratio("listen.engine_4096_logged_vs_unlogged", "listen.engine_4096_logged", loggedMBs,
        "listen.engine_4096", bigMBs, ">= 0.5");
  Ratio("listen.engine_30_vs_plain", "listen.engine_30", smallMBs, "listen.plain_loop", plainMBs,
        "none (for reference)");
  Figure("listen.device_4096", deviceMBs, "MB/s");
  Ratio("listen.device_4096_vs_plain", "listen.device_4096", deviceMBs, "listen.plain_loop",
        plainMBs, ">= 0.9");
  Passes("tcp.plain_loop", tcpPlain, "MB/s");
  Passes("tcp.engine_4096", tcpBig, "MB/s");
  Passes("tcp.engine_65536", tcpHuge, "MB/s");
  RatioOfPasses("tcp.engine_4096_vs_plain", "tcp.engine_4096", tcpBig, "tcp.plain_loop", tcpPlain,
                ">= 0.7");
  RatioOfPasses("tcp.engine_65536_vs_plain", "tcp.engine_65536", tcpHuge, "tcp.plain_loop",
                tcpPlain, ">= 0.6");
  const double tcpPlainMBs = Median(tcpPlain);
  const double tcpDeviceMBs = Median(tcpDevice);
  Figure("listen.tcp_plain_loop", tcpPlainMBs, "MB/s");
  Figure("listen.tcp_device_4096", tcpDeviceMBs, "MB/s");
  Ratio("listen.tcp_device_4096_vs_plain", "listen.tcp_device_4096", tcpDeviceMBs,
        "listen.tcp_plain_loop", tcpPlainMBs, ">= 0.9");
  return 0;
}
