#include "common/listen_runs.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "common/figures.h"
#include "common/poll_host.h"
#include "common/pty_link.h"
#include "common/stream.h"
#include "device/engine/engine.h"
#include "platform/win/codepage.h"

double PlainLoopPass(std::string_view stream) {
  PtyLink link;
  const int fd = link.OpenSlaveRaw();
  StreamChecker check(stream);
  std::vector<char> buf(64 * 1024);
  const long long start = NowNs();
  StreamWriter writer(link.master, stream);
  while (check.Received() < stream.size() && check.Ok()) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) break;
    const ssize_t n = read(fd, buf.data(), buf.size());
    if (n > 0) {
      check.Take(std::string_view(buf.data(), static_cast<std::size_t>(n)));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      break;
    }
  }
  const double seconds = SecondsSince(start);
  writer.Join();
  close(fd);
  check.Require("plain loop");
  return seconds;
}

double EngineListenPass(std::string_view stream, int noOfBytes) {
  PtyLink link;
  PollHost host;
  StreamChecker check(stream);
  host.onData = [&](std::u16string_view block) { check.Take(block); };
  Engine engine(&host);
  EngineSettings s;
  s.device = link.Device();
  s.baud = u"115200";
  s.noOfBytes = noOfBytes;
  s.timeout = 1000;  // as the window sets it: blocks also end a second after their first byte
  s.timeoutInfinite = false;
  engine.Configure(s);
  if (LONG rc = engine.Open()) Die("engine Open: " + WideToAnsi(engine.TranslateErrorNo(rc)));
  if (LONG rc = engine.StartListen())
    Die("engine StartListen: " + WideToAnsi(engine.TranslateErrorNo(rc)));
  // Whole blocks arrive on their own; the last partial one is delivered by StopListen.
  const std::size_t whole = stream.size() - stream.size() % static_cast<std::size_t>(noOfBytes);
  const long long start = NowNs();
  StreamWriter writer(link.master, stream);
  host.RunUntil([&] { return check.Received() >= whole || !check.Ok(); }, std::chrono::seconds(60));
  const double seconds = SecondsSince(start);
  // The stream's tail may still be in the terminal: read it into the last block, which
  // StopListen then delivers.
  writer.Join();
  host.RunUntil([] { return false; }, std::chrono::milliseconds(50));
  engine.StopListen();
  engine.Close();
  check.Require("engine listen");
  return seconds;
}
