// Listen throughput of the network serial port (RFC 2217) against the raw TCP client, in the
// same run: 64 MiB of lines from a peer on 127.0.0.1, delivered as OnData blocks of 4096 bytes.
// The network serial port's stream carries a modem state notification every 16 KiB, which
// must not reach the blocks.
#include <chrono>
#include <clocale>
#include <vector>

#include "common/figures.h"
#include "common/network_peer.h"
#include "common/poll_host.h"
#include "common/pty_link.h"
#include "common/stream.h"
#include "device/control_engine.h"
#include "device/io_type.h"
#include "device/engine/telnet.h"
#include "platform/win/codepage.h"

namespace {

constexpr int kNoOfBytes = 4096;

std::string TelnetWire(std::string_view stream) {
  std::string wire;
  const std::string notification = telnet::Subnegotiation(telnet::kComPort, "\x6b\x30");
  for (std::size_t at = 0; at < stream.size(); at += 16 * 1024) {
    telnet::Escape(stream.substr(at, 16 * 1024), wire);
    wire += notification;
  }
  return wire;
}

// One pass: the engine listening on a connection of `ioType` to a peer sending `wire`, which
// carries `stream`; returns the seconds from the end of Open until the last whole block.
double ListenPass(int ioType, std::string_view stream, const std::string& wire) {
  NetworkPeer peer(ioType == kIOTypeNetworkSerial, wire);
  PollHost host;
  StreamChecker check(stream);
  host.onData = [&](std::u16string_view block) { check.Take(block); };
  ControlEngine engine(&host);
  ControlSettings s;
  s.ioType = ioType;
  s.host = u"127.0.0.1";
  s.service = peer.Service();
  s.noOfBytes = kNoOfBytes;
  s.timeout = 1000;
  engine.Configure(s);
  if (LONG rc = engine.Open()) Die("engine Open: " + WideToAnsi(engine.TranslateErrorNo(rc)));
  const long long start = NowNs();
  if (LONG rc = engine.StartListen()) {
    Die("engine StartListen: " + WideToAnsi(engine.TranslateErrorNo(rc)));
  }
  const std::size_t whole = stream.size() - stream.size() % kNoOfBytes;
  host.RunUntil([&] { return check.Received() >= whole || !check.Ok(); }, std::chrono::seconds(60));
  engine.StopListen();
  const double seconds = SecondsSince(start);
  engine.Close();
  check.Require(ioType == kIOTypeNetworkSerial ? "network serial listen" : "TCP listen");
  return seconds;
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "C.UTF-8");
  const std::string stream = MakeLines(64u << 20);
  const std::string telnetWire = TelnetWire(stream);
  const double mb = stream.size() / 1e6;
  std::vector<double> tcp, rfc2217;          // MB/s of each pass
  for (int round = 0; round < 5; ++round) {  // interleaved, so noise hits both alike
    tcp.push_back(mb / ListenPass(kIOTypeTcpClient, stream, stream));
    rfc2217.push_back(mb / ListenPass(kIOTypeNetworkSerial, stream, telnetWire));
  }
  Passes("network.tcp_listen_4096", tcp, "MB/s");
  Passes("network.rfc2217_listen_4096", rfc2217, "MB/s");
  RatioOfPasses("network.rfc2217_vs_tcp", "network.rfc2217_listen_4096", rfc2217,
                "network.tcp_listen_4096", tcp, ">= 0.8");
  return 0;
}
