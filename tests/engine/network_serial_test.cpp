// The network serial port (IOType 2): against Debian's ser2net with a pseudo-terminal behind it,
// and against scripted servers of the test's own on 127.0.0.1 for what ser2net cannot be made to
// do (cut IAC IAC between segments, refuse, stay silent, confirm something else).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <thread>

#include "device/control_engine.h"
#include "device/engine/errors.h"
#include "device/io_type.h"
#include "device/engine/telnet.h"
#include "engine_fixture.h"
#include "scripted_rfc2217_server.h"
#include "support/loopback_server.h"
#include "support/poll_loop.h"
#include "support/pty_pair.h"
#include "support/ser2net_server.h"
#include "termios2_probe.h"
#include "win/locale_scope.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using namespace telnet;

std::string EveryByte() {
  std::string s;
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s;
}

// In the Latin-1 code page each byte is the character of the same number.
std::u16string Latin1(std::string_view bytes) {
  std::u16string s;
  for (char c : bytes) s += static_cast<char16_t>(static_cast<unsigned char>(c));
  return s;
}

std::string Bytes(std::u16string_view text) {
  std::string s;
  for (char16_t c : text) s += static_cast<char>(c);
  return s;
}

// Reads from `fd` until `done` holds for what came or `limit` passed.
std::string ReadUntil(int fd, const std::function<bool(const std::string&)>& done,
                      milliseconds limit = milliseconds(3000)) {
  std::string got;
  const auto end = Clock::now() + limit;
  while (!done(got) && Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buf[65536];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

ControlSettings NetworkSerial(const std::u16string& service, int timeoutMs = 2000) {
  ControlSettings s;
  s.ioType = kIOTypeNetworkSerial;
  s.host = u"127.0.0.1";
  s.service = service;
  s.timeout = timeoutMs;
  return s;
}

// The serial settings of a case.
struct Line {
  const char16_t *baud, *data, *stop, *parity;
  bool xonXoff = false, rtsCts = false, dtrOn = true, rtsOn = false;

  ControlSettings On(ControlSettings s) const {
    s.baud = baud;
    s.data = data;
    s.stop = stop;
    s.parity = parity;
    s.xonXoff = xonXoff;
    s.rtsCts = rtsCts;
    s.dtrDefault = dtrOn;
    s.rtsDefault = rtsOn;
    return s;
  }
};

// ---- against ser2net ----

class OnSer2net : public testing::Test {
 protected:
  void SetUp() override {
    std::setlocale(LC_ALL, "C.UTF-8");
    // Held open so that the pseudo-terminal's settings can be read whatever ser2net does.
    slave = open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    ASSERT_GE(slave, 0);
    server = std::make_unique<Ser2netServer>(pty.slavePath);
    if (!server->ready()) GTEST_SKIP() << server->problem;
    engine = std::make_unique<ControlEngine>(&loop);
  }
  void TearDown() override {
    engine.reset();
    server.reset();
    if (slave >= 0) close(slave);
  }
  void Open(ControlSettings s) {
    engine->Configure(s);
    const LONG rc = engine->Open();
    ASSERT_EQ(rc, engine_error::kOk) << Narrow(engine->TranslateErrorNo(rc));
  }

  PtyPair pty;
  int slave = -1;
  std::unique_ptr<Ser2netServer> server;
  PollLoop loop;
  std::unique_ptr<ControlEngine> engine;
};

struct LineCase {
  const char* name;
  Line line;
};

// A pseudo-terminal keeps the rate, the stop bits and the flow control it is given, but always
// reads back 8 data bits without parity; those two are held by ser2net's confirmation, which
// Open requires to match (and by the scripted server's record below).
const LineCase kLineCases[] = {
    {"Fast8N1", {u"115200", u"8", u"1", u"N"}},
    {"Slow7E2XonXoff", {u"300", u"7", u"2", u"E", true}},
    {"CustomRate5O1RtsCts", {u"1234567", u"5", u"1", u"O", false, true}},
};

TEST_F(OnSer2net, BaudRateStopBitsAndFlowControlReachThePseudoTerminal) {
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE(c.name);
    const ControlSettings s = c.line.On(NetworkSerial(server->Service()));
    const auto t0 = Clock::now();
    Open(s);
    // The lines are not confirmed by ser2net on a pty; Open does not wait for that.
    EXPECT_LT(Clock::now() - t0, milliseconds(1500));
    Termios2View t;
    ASSERT_TRUE(ProbeTermios2(slave, t));
    const std::string speed = std::to_string(t.ospeed);
    EXPECT_EQ(std::u16string(speed.begin(), speed.end()), c.line.baud);
    EXPECT_EQ(t.ispeed, t.ospeed);
    EXPECT_EQ((t.cflag & CSTOPB) != 0, c.line.stop == std::u16string_view(u"2"));
    EXPECT_EQ((t.cflag & CRTSCTS) != 0, c.line.rtsCts);
    EXPECT_EQ((t.iflag & (IXON | IXOFF)) == (IXON | IXOFF), c.line.xonXoff);
    engine->Close();
  }
}

TEST_F(OnSer2net, EveryByteBothWaysInReadWriteAndListen) {
  SWITCH_LOCALE_OR_SKIP(latin1, kLatin1Locale);
  Open(NetworkSerial(server->Service()));
  const std::string all = EveryByte();
  pty.Send(all);
  std::u16string data;
  ASSERT_EQ(engine->Read(256, 3000, data), engine_error::kOk);
  EXPECT_EQ(Bytes(data), all);
  // Write takes NUL-terminated text, so 0x01..0xFF.
  const std::u16string text = Latin1(all.substr(1));
  LONG written = 0;
  ASSERT_EQ(engine->Write(255, 3000, text.c_str(), written), engine_error::kOk);
  EXPECT_EQ(written, 255);
  EXPECT_EQ(pty.Receive(255), all.substr(1));

  ControlSettings s = NetworkSerial(server->Service());
  s.noOfBytes = 128;  // whole blocks: no wait for the time cut
  engine->Configure(s);
  ASSERT_EQ(engine->StartListen(), engine_error::kOk);
  for (int i = 0; i < 4; ++i) pty.Send(all);
  ASSERT_TRUE(loop.RunUntil([&] { return loop.AllData().size() >= 1024; }));
  EXPECT_EQ(Bytes(loop.AllData()), all + all + all + all);
}

// With AutoReconnect the server is tried at the back-off, each try negotiating the line anew,
// and listening goes on once it is back.
TEST_F(OnSer2net, ServerRestartedOnItsPortIsOpenedAgainAndListeningGoesOn) {
  ControlSettings s = NetworkSerial(server->Service());
  s.noOfBytes = 6;
  s.autoReconnect = true;
  Open(s);
  ASSERT_EQ(engine->StartListen(), engine_error::kOk);
  const int port = server->port;
  server.reset();
  ASSERT_TRUE(loop.RunUntil([&] { return !loop.Events(EventKind::kClose).empty(); }));
  ASSERT_EQ(loop.Events(EventKind::kError).size(), 1u);
  EXPECT_EQ(loop.Events(EventKind::kError)[0].number, engine_error::kDisconnected);
  server = std::make_unique<Ser2netServer>(pty.slavePath, port);
  if (!server->ready()) GTEST_SKIP() << server->problem;
  ASSERT_TRUE(loop.RunUntil([&] { return !loop.Events(EventKind::kReconnect).empty(); },
                            std::chrono::seconds(10)));
  EXPECT_TRUE(engine->Listening());
  pty.Send("again\n");
  ASSERT_TRUE(loop.RunUntil([&] { return loop.AllData() == u"again\n"; }));
  EXPECT_EQ(loop.Events(EventKind::kError).size(), 1u);
}

TEST_F(OnSer2net, ServerGoneWhileListeningIsADisconnect) {
  ControlSettings s = NetworkSerial(server->Service());
  s.noOfBytes = 6;
  Open(s);
  ASSERT_EQ(engine->StartListen(), engine_error::kOk);
  pty.Send("last\r\n");
  ASSERT_TRUE(loop.RunUntil([&] { return loop.AllData() == u"last\r\n"; }));
  server->Stop();
  ASSERT_TRUE(loop.RunUntil([&] { return !engine->IsOpen(); }));
  ASSERT_EQ(loop.Events(EventKind::kError).size(), 1u);
  EXPECT_EQ(loop.Events(EventKind::kError)[0].number, engine_error::kDisconnected);
  EXPECT_EQ(loop.Events(EventKind::kClose).size(), 1u);
}

// ---- against scripted servers ----

class AgainstScript : public testing::Test {
 protected:
  void SetUp() override {
    std::setlocale(LC_ALL, "C.UTF-8");
    engine = std::make_unique<ControlEngine>(&loop);
  }
  LONG OpenTo(ScriptedServer& server, ControlSettings s) {
    s.service = server.Service();
    engine->Configure(s);
    return engine->Open();
  }
  std::string Text(LONG rc) const { return Narrow(engine->TranslateErrorNo(rc)); }

  PollLoop loop;
  std::unique_ptr<ControlEngine> engine;
};

struct SettingsCase {
  const char* name;
  Line line;
  std::vector<std::string> sent;
};

const SettingsCase kSettingsCases[] = {
    {"Defaults9600_8N1",
     {u"9600", u"8", u"1", u"N"},
     {B({1, 0, 0, 0x25, 0x80}), B({2, 8}), B({3, 1}), B({4, 1}), B({5, 1}), B({5, 8}), B({5, 12})}},
    {"Fast7E2XonXoffRtsOn",
     {u"115200", u"7", u"2", u"E", true, false, false, true},
     {B({1, 0, 1, 0xc2, 0}), B({2, 7}), B({3, 3}), B({4, 2}), B({5, 2}), B({5, 9}), B({5, 11})}},
    // 0x010000FF: the rate's 0xFF byte is doubled on the wire and still arrives.
    {"Mark6OddRateRtsCts",
     {u"16777471", u"6", u"1", u"M", false, true, true, true},
     {B({1, 1, 0, 0, 0xff}), B({2, 6}), B({3, 4}), B({4, 1}), B({5, 3}), B({5, 8}), B({5, 11})}},
    {"Space5Bits",
     {u"50", u"5", u"1", u"S", false, false, false, false},
     {B({1, 0, 0, 0, 50}), B({2, 5}), B({3, 5}), B({4, 1}), B({5, 1}), B({5, 9}), B({5, 12})}},
};

TEST_F(AgainstScript, SettingsGoOutAsComPortCommandsInOrder) {
  for (const SettingsCase& c : kSettingsCases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server(ScriptedServer::Script::kAgree);
    const LONG rc = OpenTo(server, c.line.On(NetworkSerial(u"")));
    ASSERT_EQ(rc, engine_error::kOk) << Text(rc);
    // The modem lines are sent before Open returns, but not waited for.
    ReadUntil(
        server.Peer(), [](const std::string&) { return false; }, milliseconds(100));
    server.Stop();
    EXPECT_EQ(server.settings, c.sent);
    engine->Close();
  }
}

// The server's stream cut into segments of 1, 2, 3, ... bytes, so IAC IAC, notifications and
// negotiation are split everywhere; the client's 0xFF bytes go out doubled.
TEST_F(AgainstScript, EveryByteBothWaysWithIacSplitAcrossSegments) {
  SWITCH_LOCALE_OR_SKIP(latin1, kLatin1Locale);
  ScriptedServer server(ScriptedServer::Script::kAgree);
  ControlSettings s = NetworkSerial(u"");
  s.noOfBytes = 64;
  const LONG rc = OpenTo(server, s);
  ASSERT_EQ(rc, engine_error::kOk) << Text(rc);
  server.Stop();
  const int peer = server.Peer();

  const std::string all = EveryByte();
  std::string wire;
  for (int round = 0; round < 3; ++round) {
    Escape(all.substr(0, 128), wire);
    wire += Subnegotiation(kComPort, B({106, 0x60}));  // NOTIFY-LINESTATE
    wire += B({kIac, kNop});
    Escape(all.substr(128), wire);
    wire += Subnegotiation(kComPort, B({107, 0xff}));  // NOTIFY-MODEMSTATE, all lines up
  }
  wire += Negotiation(kWill, kEcho);  // to be refused, in the middle of the data
  Escape(all, wire);

  ASSERT_EQ(engine->StartListen(), engine_error::kOk);
  std::size_t at = 0;
  for (std::size_t size = 1; at < wire.size(); ++size) {
    const std::string piece = wire.substr(at, size);
    at += piece.size();
    ASSERT_TRUE(SendAll(peer, piece));
    loop.RunFor(milliseconds(1));  // each segment read by itself
  }
  // What came during the setup is the first block's.
  const std::string expectedData = std::string(ScriptedServer::kBanner) + all + all + all + all;
  ASSERT_TRUE(loop.RunUntil([&] { return loop.AllData().size() >= expectedData.size(); }));
  EXPECT_EQ(Bytes(loop.AllData()), expectedData);
  EXPECT_EQ(ReadUntil(peer, [](const std::string& got) { return got.size() >= 3; }),
            Negotiation(kDont, kEcho));
  ASSERT_EQ(engine->StopListen(), engine_error::kOk);

  // And through Read, one piece at a time around a doubled IAC.
  ASSERT_TRUE(SendAll(peer, B({'a', kIac})));
  std::thread rest([peer] {
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_TRUE(SendAll(peer, B({kIac, 'b'})));
  });
  std::u16string data;
  EXPECT_EQ(engine->Read(3, 3000, data), engine_error::kOk);
  rest.join();
  EXPECT_EQ(Bytes(data), B({'a', 0xff, 'b'}));

  const std::u16string text = Latin1(all.substr(1));
  LONG written = 0;
  ASSERT_EQ(engine->Write(255, 3000, text.c_str(), written), engine_error::kOk);
  EXPECT_EQ(written, 255);
  std::string expected;
  Escape(all.substr(1), expected);
  EXPECT_EQ(ReadUntil(peer, [&](const std::string& got) { return got.size() >= expected.size(); }),
            expected);
}

// A Write that fills the socket counts only the bytes that went out; a doubled IAC cut in half
// by the full socket is finished before the next byte.
TEST_F(AgainstScript, AWriteHeldByAFullSocketCountsWhatWentOutAndLosesNoHalfPair) {
  SWITCH_LOCALE_OR_SKIP(latin1, kLatin1Locale);
  ScriptedServer server(ScriptedServer::Script::kAgree);
  const LONG rc = OpenTo(server, NetworkSerial(u""));
  ASSERT_EQ(rc, engine_error::kOk) << Text(rc);
  server.Stop();
  const std::u16string big(8 << 20, u'\u00ff');
  LONG written = 0;
  ASSERT_EQ(engine->Write(8 << 20, 300, big.c_str(), written), engine_error::kWriteTimeout);
  ASSERT_GT(written, 0);
  LONG more = 0;
  std::string got = ReadUntil(server.Peer(), [&](const std::string& g) {
    return g.size() >= 2 * static_cast<std::size_t>(written) - 1;
  });
  ASSERT_EQ(engine->Write(1, 3000, u"A", more), engine_error::kOk);
  got += ReadUntil(server.Peer(), [&](const std::string& g) {
    return got.size() + g.size() >= 2 * static_cast<std::size_t>(written) + 1;
  });
  Parser parser;
  std::vector<Command> commands;
  const std::size_t n = parser.Feed(got.data(), got.size(), got.data(), commands);
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(got.substr(0, n), std::string(static_cast<std::size_t>(written), '\xff') + "A");
}

struct RefusalCase {
  const char* name;
  ScriptedServer::Script script;
  LONG error;
  const char* text;
  bool takesTheTimeout;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << "says " << testing::PrintToString(c.text);
}

const RefusalCase kRefusalCases[] = {
    {"TelnetWithoutTheOption", ScriptedServer::Script::kNoComPort, engine_error::kNoComPortOption,
     "refused the network serial port option", false},
    {"PlainEchoServer", ScriptedServer::Script::kEcho, engine_error::kNoComPortOption,
     "Use the TCP client (IOType 1)", false},
    {"PlainSilentServer", ScriptedServer::Script::kSilent, engine_error::kSetupTimeout,
     "looks like a plain TCP server. Use the TCP client (IOType 1)", true},
    {"SettingsNeverConfirmed", ScriptedServer::Script::kNoConfirm, engine_error::kSetupTimeout,
     "did not confirm the remote port's baud rate, data size, parity, stop size, flow control",
     true},
    {"OtherRateConfirmed", ScriptedServer::Script::kOtherRate, engine_error::kSettingsRejected,
     "set the remote port's baud rate to 9600 instead of 115200", false},
    {"PortInUse", ScriptedServer::Script::kBusy, engine_error::kConnectFailed,
     "closed the connection during the network serial port setup (it said \"Port already in "
     "use\")",
     false},
};

class Refusal : public AgainstScript, public testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, FailsTheOpenWithinTheTimeoutSayingWhy) {
  const RefusalCase& c = GetParam();
  ScriptedServer server(c.script);
  ControlSettings s = NetworkSerial(u"", 600);
  s.baud = u"115200";
  const auto t0 = Clock::now();
  const LONG rc = OpenTo(server, s);
  const auto took = Clock::now() - t0;
  EXPECT_EQ(rc, c.error);
  EXPECT_NE(Text(rc).find(c.text), std::string::npos) << Text(rc);
  EXPECT_NE(Text(rc).find("127.0.0.1:"), std::string::npos) << Text(rc);
  EXPECT_FALSE(engine->IsOpen());
  if (c.takesTheTimeout) {
    EXPECT_GE(took, milliseconds(590));
    EXPECT_NE(Text(rc).find("within 600 ms"), std::string::npos) << Text(rc);
  }
  EXPECT_LT(took, milliseconds(600 + 1500));
}

INSTANTIATE_TEST_SUITE_P(Table, Refusal, testing::ValuesIn(kRefusalCases),
                         [](const testing::TestParamInfo<RefusalCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(AgainstScript, BothFlowControlsAtOnceAreRefusedBeforeConnecting) {
  LoopbackServer server;
  ControlSettings s = NetworkSerial(server.Service());
  s.xonXoff = s.rtsCts = true;
  engine->Configure(s);
  const LONG rc = engine->Open();
  EXPECT_EQ(rc, engine_error::kSettingsRejected);
  EXPECT_NE(Text(rc).find("XON/XOFF or RTS/CTS, not both"), std::string::npos) << Text(rc);
  pollfd p{server.fd, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0) << "no connection was made";
}

}  // namespace
