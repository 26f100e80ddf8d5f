// Latency: one byte written on the device's side until the reader has it, over 10,000 bytes,
// for a plain poll-and-read loop and for the engine's OnData (blocks of one byte).
#include <poll.h>
#include <unistd.h>

#include <clocale>
#include <vector>

#include "common/figures.h"
#include "common/percentiles.h"
#include "common/poll_host.h"
#include "common/pty_link.h"
#include "device/engine/engine.h"
#include "platform/win/codepage.h"

namespace {

constexpr int kBytes = 10000;

char ByteFor(int i) {
  return static_cast<char>('!' + i % 90);
}

void WriteByte(int fd, char c) {
  if (write(fd, &c, 1) != 1) Die("writing a byte to the pty master failed");
}

std::vector<double> PlainLatencies() {
  PtyLink link;
  const int fd = link.OpenSlaveRaw();
  std::vector<double> us;
  us.reserve(kBytes);
  for (int i = 0; i < kBytes; ++i) {
    const long long start = NowNs();
    WriteByte(link.master, ByteFor(i));
    char got = 0;
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) Die("plain loop: a byte did not arrive");
      if (read(fd, &got, 1) == 1) break;
    }
    us.push_back((NowNs() - start) / 1e3);
    if (got != ByteFor(i)) Die("plain loop: a wrong byte arrived");
  }
  close(fd);
  return us;
}

std::vector<double> EngineLatencies() {
  PtyLink link;
  PollHost host;
  std::u16string got;
  host.onData = [&](std::u16string_view block) { got.append(block); };
  Engine engine(&host);
  EngineSettings s;
  s.device = link.Device();
  s.noOfBytes = 1;
  s.timeout = 1000;
  engine.Configure(s);
  if (LONG rc = engine.Open()) Die("engine Open: " + WideToAnsi(engine.TranslateErrorNo(rc)));
  if (LONG rc = engine.StartListen())
    Die("StartListen: " + WideToAnsi(engine.TranslateErrorNo(rc)));
  std::vector<double> us;
  us.reserve(kBytes);
  for (int i = 0; i < kBytes; ++i) {
    const long long start = NowNs();
    WriteByte(link.master, ByteFor(i));
    const std::size_t want = static_cast<std::size_t>(i) + 1;
    if (!host.RunUntil([&] { return got.size() >= want; }, std::chrono::seconds(2))) {
      Die("engine: a byte did not arrive as OnData");
    }
    us.push_back((NowNs() - start) / 1e3);
    if (got.size() != want || got.back() != static_cast<unsigned char>(ByteFor(i))) {
      Die("engine: a wrong byte arrived");
    }
  }
  engine.Close();
  return us;
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "C.UTF-8");
  const std::vector<double> plain = PlainLatencies();
  const std::vector<double> engine = EngineLatencies();
  const double p50 = Percentile(plain, 50), p99 = Percentile(plain, 99);
  const double e50 = Percentile(engine, 50), e99 = Percentile(engine, 99);
  Figure("latency.plain_loop_p50", p50, "us");
  Figure("latency.plain_loop_p99", p99, "us");
  Figure("latency.engine_p50", e50, "us");
  Figure("latency.engine_p99", e99, "us");
  Difference("latency.engine_p99_minus_plain", "latency.engine_p99", e99, "latency.plain_loop_p99",
             p99, "us", "<= 100");
  return 0;
}
