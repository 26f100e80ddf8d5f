#include "common/listen_runs.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <vector>

#include "common/figures.h"
#include "common/poll_host.h"
#include "common/pty_link.h"
#include "common/stream.h"
#include "common/tcp_link.h"
#include "device/control_engine.h"
#include "device/io_type.h"
#include "platform/win/codepage.h"
#include "porvane2/device.h"

namespace {

// Reads `fd` with poll and read until the stream is in, while `deviceSide` is written to.
double PlainLoop(std::string_view stream, int fd, int deviceSide) {
  StreamChecker check(stream);
  std::vector<char> buf(64 * 1024);
  const long long start = NowNs();
  StreamWriter writer(deviceSide, stream);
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

// Listens with `device` until the stream is in, while `deviceSide` is written to.
double DeviceListen(std::string_view stream, porvane2::Device& device, int deviceSide,
                    std::size_t blockBytes) {
  StreamChecker check(stream);
  device.on_data([&](std::span<const std::byte> block) {
    check.Take(std::string_view(reinterpret_cast<const char*>(block.data()), block.size()));
  });
  if (std::error_code e = device.start_listen())
    Die("Device start_listen: " + device.error_text(e));
  const std::size_t whole = stream.size() - stream.size() % blockBytes;
  const long long start = NowNs();
  StreamWriter writer(deviceSide, stream);
  while (check.Received() < whole && check.Ok()) {
    pollfd p{device.fd(), POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) break;
    device.process();
  }
  device.stop_listen();
  const double seconds = SecondsSince(start);
  writer.Join();
  device.close();
  check.Require("Device listen");
  return seconds;
}

porvane2::Settings Blocks(std::size_t blockBytes) {
  porvane2::Settings s;
  s.blocks.max_bytes = blockBytes;
  s.blocks.timeout = std::chrono::milliseconds(1000);  // as the engine passes are set
  return s;
}

}  // namespace

double PlainLoopPass(std::string_view stream) {
  PtyLink link;
  return PlainLoop(stream, link.OpenSlaveRaw(), link.master);
}

double PlainTcpLoopPass(std::string_view stream) {
  TcpLink link;
  const int fd = link.ConnectPlain();
  link.Accept();
  return PlainLoop(stream, fd, link.server);
}

double DeviceListenPass(std::string_view stream, std::size_t blockBytes) {
  PtyLink link;
  porvane2::Settings s = Blocks(blockBytes);
  s.connection = porvane2::SerialSettings{.device = link.slavePath, .line = {.baud = 115200}};
  porvane2::Device device(s);
  if (std::error_code e = device.open()) Die("Device open: " + device.error_text(e));
  return DeviceListen(stream, device, link.master, blockBytes);
}

double DeviceTcpListenPass(std::string_view stream, std::size_t blockBytes) {
  TcpLink link;
  porvane2::Settings s = Blocks(blockBytes);
  s.connection = porvane2::TcpSettings{"127.0.0.1", std::to_string(link.port)};
  porvane2::Device device(s);
  if (std::error_code e = device.open()) Die("Device open: " + device.error_text(e));
  link.Accept();
  return DeviceListen(stream, device, link.server, blockBytes);
}

namespace {

// Listens with an engine on a PollHost, configured by `s`, until the stream is in, while the
// descriptor `connected` returns (once the engine is open) is written to. With `logFile`, the
// engine keeps its byte log there; the file is checked and removed after the pass.
double EngineListen(std::string_view stream, ControlSettings s,
                    const std::function<int()>& connected, const std::string& logFile = {}) {
  PollHost host;
  StreamChecker check(stream);
  host.onData = [&](std::u16string_view block) { check.Take(block); };
  ControlEngine engine(&host);
  s.timeout = 1000;  // as the window sets it: blocks also end a second after their first byte
  s.timeoutInfinite = false;
  s.logFile = AnsiToWide(logFile);
  engine.Configure(s);
  if (LONG rc = engine.Open()) Die("engine Open: " + WideToAnsi(engine.TranslateErrorNo(rc)));
  const int deviceSide = connected();
  if (LONG rc = engine.StartListen())
    Die("engine StartListen: " + WideToAnsi(engine.TranslateErrorNo(rc)));
  // Whole blocks arrive on their own; the last partial one is delivered by StopListen.
  const std::size_t block = static_cast<std::size_t>(s.noOfBytes);
  const std::size_t whole = stream.size() - stream.size() % block;
  const long long start = NowNs();
  StreamWriter writer(deviceSide, stream);
  host.RunUntil([&] { return check.Received() >= whole || !check.Ok(); }, std::chrono::seconds(60));
  const double seconds = SecondsSince(start);
  // The stream's tail may still be on its way: read it into the last block, which StopListen
  // then delivers.
  writer.Join();
  host.RunUntil([] { return false; }, std::chrono::milliseconds(50));
  engine.StopListen();
  engine.Close();
  check.Require("engine listen");
  if (!logFile.empty()) {
    struct stat st {};
    if (stat(logFile.c_str(), &st) != 0 || st.st_size < static_cast<off_t>(stream.size() * 6)) {
      Die("engine listen: the byte log " + logFile + " is missing or short");
    }
    unlink(logFile.c_str());
  }
  return seconds;
}

}  // namespace

double EngineListenPass(std::string_view stream, int noOfBytes, const std::string& logFile) {
  PtyLink link;
  ControlSettings s;
  s.device = link.Device();
  s.baud = u"115200";
  s.noOfBytes = noOfBytes;
  return EngineListen(
      stream, s, [&] { return link.master; }, logFile);
}

double EngineTcpListenPass(std::string_view stream, int noOfBytes) {
  TcpLink link;
  ControlSettings s;
  s.ioType = kIOTypeTcpClient;
  s.host = u"127.0.0.1";
  s.service = AnsiToWide(std::to_string(link.port));
  s.noOfBytes = noOfBytes;
  return EngineListen(stream, s, [&] {
    link.Accept();
    return link.server;
  });
}
