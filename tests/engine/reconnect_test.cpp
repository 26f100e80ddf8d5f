// AutoReconnect: a device that vanished (a pty behind a link unplugged, a TCP server stopped)
// comes back by itself, listening goes on, OnReconnect tells it once; waiting costs no CPU and
// ends with Close.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <filesystem>
#include <functional>
#include <thread>

#include "device/dispids.h"
#include "engine_fixture.h"
#include "support/heap_in_use.h"
#include "support/loopback_server.h"
#include "support/replug_pty.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The event ids in the order they fired, with each block's text after OnData.
std::vector<std::string> Trace(const PollLoop& loop) {
  std::vector<std::string> out;
  for (const PollLoop::Event& e : loop.events) {
    switch (e.kind) {
      case EventKind::kData:
        out.push_back("data " + Narrow(e.text));
        break;
      case EventKind::kError:
        out.push_back("error " + std::to_string(e.number));
        break;
      case EventKind::kClose:
        out.push_back("close");
        break;
      case EventKind::kReconnect:
        out.push_back("reconnect");
        break;
      default:
        out.push_back("other event");
    }
  }
  return out;
}

class Reconnect : public testing::Test {
 protected:
  void SetUp() override {
    std::setlocale(LC_ALL, "C.UTF-8");
    engine = std::make_unique<ControlEngine>(&loop);
  }
  // Lines ended by CR, one block each; the device vanishes and comes back by itself.
  ControlSettings Lines(ControlSettings s) const {
    s.autoReconnect = true;
    s.useDelimiter = true;
    s.delimiter = u"\\x0d";
    s.timeoutInfinite = true;
    return s;
  }
  ControlSettings OnLink() const {
    ControlSettings s;
    s.device = device.Device();
    return Lines(s);
  }
  void Open(const ControlSettings& s) {
    engine->Configure(s);
    const LONG rc = engine->Open();
    ASSERT_EQ(rc, engine_error::kOk) << Narrow(engine->TranslateErrorNo(rc));
  }
  bool WaitForEvent(EventKind id, std::size_t count = 1, milliseconds limit = milliseconds(5000)) {
    return loop.RunUntil([&] { return loop.Events(id).size() >= count; }, limit);
  }
  // CPU time the loop takes over `time` of waiting, in ms. A loop that polls takes nearly all of
  // it; the bound leaves room for a busy two-core machine's scheduling and page faults.
  static constexpr double kIdleCpuMs = 500;
  double CpuWhileWaiting(milliseconds time) {
    const double cpu0 = CpuMs();
    loop.RunFor(time);
    return CpuMs() - cpu0;
  }

  ReplugPty device;
  PollLoop loop;
  std::unique_ptr<ControlEngine> engine;
};

// Listening goes on after the device came back only while the keys can be typed.
TEST_F(Reconnect, InKeyStrokeModeWhereNoKeysCanBeTypedAnyMoreListeningEndsAndSaysWhy) {
  ControlSettings s = OnLink();
  s.sendKeyStrokes = true;
  Open(s);
  ASSERT_EQ(engine->StartListen(), engine_error::kOk);
  device.Unplug();
  ASSERT_TRUE(WaitForEvent(EventKind::kClose));
  EXPECT_EQ(loop.typingCancels, 1);
  loop.typingUnavailable = u"no keyboard to type with any more; do this instead";
  device.Plug();
  ASSERT_TRUE(WaitForEvent(EventKind::kError, 2));
  EXPECT_EQ(Trace(loop), (std::vector<std::string>{"error 52", "close", "reconnect", "error 60"}));
  EXPECT_TRUE(engine->IsOpen());
  EXPECT_FALSE(engine->Listening());
  EXPECT_EQ(engine->TranslateErrorNo(engine_error::kKeysUnavailable), loop.typingUnavailable);
}

TEST_F(Reconnect, PtyUnpluggedAndPluggedBackAtItsLinkListensOnInOrder) {
  Open(OnLink());
  ASSERT_EQ(engine->StartListen(), engine_error::kOk);
  device.Pty().Send("before\r");
  ASSERT_TRUE(WaitForEvent(EventKind::kData));

  device.Unplug();
  ASSERT_TRUE(WaitForEvent(EventKind::kClose));
  EXPECT_FALSE(engine->IsOpen());
  EXPECT_FALSE(engine->Listening());
  const std::u16string text = engine->TranslateErrorNo(engine_error::kDisconnected);
  EXPECT_NE(text.find(u"opened again as soon as it is back"), std::u16string::npos) << Narrow(text);
  const double cpu = CpuWhileWaiting(milliseconds(2000));
  EXPECT_LT(cpu, kIdleCpuMs) << "busy while waiting for the device";
  EXPECT_FALSE(engine->IsOpen()) << "nothing is there to open";

  // The back-off's next try is 1.5 s away now: coming back sooner is the folder watch's work.
  device.Plug();
  const auto plugged = Clock::now();
  ASSERT_TRUE(WaitForEvent(EventKind::kReconnect)) << "not reopened after the device came back";
  EXPECT_LT(Clock::now() - plugged, milliseconds(1000)) << "the link's coming back was missed";
  EXPECT_TRUE(engine->IsOpen());
  EXPECT_TRUE(engine->Listening());
  device.Pty().Send("after\r");
  ASSERT_TRUE(WaitForEvent(EventKind::kData, 2));
  loop.RunFor(milliseconds(100));
  const std::vector<std::string> expected{"data before", "error 52", "close", "reconnect",
                                          "data after"};
  EXPECT_EQ(Trace(loop), expected);

  // The device written to after coming back is the new one.
  LONG written = 0;
  ASSERT_EQ(engine->Write(2, 1000, u"ok", written), engine_error::kOk);
  EXPECT_EQ(device.Pty().Receive(2), "ok");
}

// Switched on while the port is open: the port first opened is waited for as if it had been on
// from the open.
TEST_F(Reconnect, SwitchedOnWhileOpenComesBackAfterAnUnplug) {
  ControlSettings s = OnLink();
  s.autoReconnect = false;
  Open(s);
  s.autoReconnect = true;
  engine->Configure(s);
  ASSERT_EQ(engine->StartListen(), engine_error::kOk);
  device.Unplug();
  ASSERT_TRUE(WaitForEvent(EventKind::kClose));
  const std::u16string text = engine->TranslateErrorNo(engine_error::kDisconnected);
  EXPECT_NE(text.find(u"opened again as soon as it is back"), std::u16string::npos) << Narrow(text);
  device.Plug();
  ASSERT_TRUE(WaitForEvent(EventKind::kReconnect)) << "not reopened after the device came back";
  device.Pty().Send("after\r");
  ASSERT_TRUE(WaitForEvent(EventKind::kData));
  EXPECT_EQ(Trace(loop),
            (std::vector<std::string>{"error 52", "close", "reconnect", "data after"}));
}

// Another program opening and closing terminals as fast as it can: the folders watched change
// all the time, and waiting still takes little CPU and still notices the device coming back.
TEST_F(Reconnect, WaitingStaysQuietWhileTerminalsComeAndGoBeside) {
  Open(OnLink());
  ASSERT_EQ(engine->StartListen(), engine_error::kOk);
  device.Unplug();
  ASSERT_TRUE(WaitForEvent(EventKind::kClose));
  const pid_t churn = fork();
  if (churn == 0) {
    const auto end = Clock::now() + milliseconds(2500);
    while (Clock::now() < end) {
      int master = -1, slave = -1;
      if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
        close(slave);
        close(master);
      }
    }
    _exit(0);
  }
  ASSERT_GT(churn, 0);
  const double cpu = CpuWhileWaiting(milliseconds(2000));
  waitpid(churn, nullptr, 0);
  EXPECT_LT(cpu, kIdleCpuMs) << "each terminal made beside set off a try";
  device.Plug();
  EXPECT_TRUE(WaitForEvent(EventKind::kReconnect)) << "not reopened after the device came back";
}

TEST_F(Reconnect, StopListenWhileWaitingComesBackWithoutListening) {
  Open(OnLink());
  ASSERT_EQ(engine->StartListen(), engine_error::kOk);
  device.Unplug();
  ASSERT_TRUE(WaitForEvent(EventKind::kClose));
  EXPECT_EQ(engine->StopListen(), engine_error::kOk);
  device.Plug();
  ASSERT_TRUE(WaitForEvent(EventKind::kReconnect));
  EXPECT_TRUE(engine->IsOpen());
  EXPECT_FALSE(engine->Listening());
  device.Pty().Send("read\r");
  std::u16string data;
  EXPECT_EQ(engine->Read(100, 2000, data), engine_error::kOk);
  EXPECT_EQ(data, u"read");
}

// Each unplug and plug keeps nothing: heap in use is the same after 40 more cycles as after the
// first 20, by which the engine's spare buffers for events (at most 64 of each kind, 4 KiB) are
// all taken. The test's own record of the events has its room from the start.
TEST_F(Reconnect, ReplugCyclesKeepNoHeap) {
  constexpr std::size_t kCycles = 60;
  Open(OnLink());
  ASSERT_EQ(engine->StartListen(), engine_error::kOk);
  loop.keepText = false;
  loop.events.reserve(3 * kCycles + 16);  // OnError, OnClose, OnReconnect
  std::size_t heap = 0;
  for (std::size_t cycle = 1; cycle <= kCycles; ++cycle) {
    device.Unplug();
    ASSERT_TRUE(WaitForEvent(EventKind::kError, cycle)) << "cycle " << cycle;
    device.Plug();
    ASSERT_TRUE(WaitForEvent(EventKind::kReconnect, cycle)) << "cycle " << cycle;
    if (cycle == 20) heap = HeapInUseBytes();
  }
  const auto growth = static_cast<long long>(HeapInUseBytes()) - static_cast<long long>(heap);
  EXPECT_LT(growth, 1024) << "bytes of heap kept by 40 cycles";
  EXPECT_EQ(loop.Events(EventKind::kError).size(), kCycles);
}

TEST_F(Reconnect, TcpServerStoppedAndRestartedOnItsPortListensOnInOrder) {
  auto server = std::make_unique<LoopbackServer>();
  ASSERT_GE(server->fd, 0);
  const int port = server->port;
  ControlSettings s;
  s.ioType = kIOTypeTcpClient;
  s.host = u"127.0.0.1";
  s.service = server->Service();
  Open(Lines(s));
  ASSERT_TRUE(server->Accept());
  ASSERT_EQ(engine->StartListen(), engine_error::kOk);
  ASSERT_EQ(write(server->peer, "one\r", 4), 4);
  ASSERT_TRUE(WaitForEvent(EventKind::kData));

  server.reset();  // the server stops: its connection ends, its port refuses
  ASSERT_TRUE(WaitForEvent(EventKind::kClose));
  EXPECT_FALSE(engine->IsOpen());
  // Tries at 0.5, 1.5 and 3.5 s, each refused.
  EXPECT_LT(CpuWhileWaiting(milliseconds(2000)), kIdleCpuMs) << "busy while waiting for the server";
  EXPECT_FALSE(engine->IsOpen());

  server = std::make_unique<LoopbackServer>(AF_INET, 8, true, port);
  ASSERT_GE(server->fd, 0) << "port " << port << " could not be had again";
  ASSERT_TRUE(WaitForEvent(EventKind::kReconnect, 1, milliseconds(8000)));
  EXPECT_TRUE(engine->IsOpen());
  EXPECT_TRUE(engine->Listening());
  ASSERT_TRUE(server->Accept());
  ASSERT_EQ(write(server->peer, "two\r", 4), 4);
  ASSERT_TRUE(WaitForEvent(EventKind::kData, 2));
  const std::vector<std::string> expected{"data one", "error 52", "close", "reconnect", "data two"};
  EXPECT_EQ(Trace(loop), expected);
}

// A server that accepts each connection and closes it at once: each connection that dies so
// soon, before a byte came, is a failed try, so the back-off grows (0.5, 1, 2, 4 s) instead of
// starting again at 0.5 s after each.
TEST_F(Reconnect, AServerThatClosesEachConnectionAtOnceIsTriedEverLessOften) {
  LoopbackServer server;
  ASSERT_GE(server.fd, 0);
  std::atomic<bool> stop{false};
  std::atomic<int> accepted{0};
  std::thread closer([&] {
    while (!stop) {
      pollfd p{server.fd, POLLIN, 0};
      if (poll(&p, 1, 20) != 1) continue;
      const int c = accept4(server.fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      ++accepted;
      close(c);
    }
  });
  ControlSettings s;
  s.ioType = kIOTypeTcpClient;
  s.host = u"127.0.0.1";
  s.service = server.Service();
  Open(Lines(s));
  ASSERT_EQ(engine->StartListen(), engine_error::kOk);
  ASSERT_TRUE(WaitForEvent(EventKind::kClose));
  // Back at 0.5, 1.5 and 3.5 s after the first close (the next at 7.5 s); before, every 0.5 s.
  loop.RunFor(milliseconds(6000));
  stop = true;
  closer.join();
  const std::size_t rounds = loop.Events(EventKind::kReconnect).size();
  EXPECT_GE(rounds, 2u) << "the server was not tried again";
  EXPECT_LE(rounds, 4u) << "the back-off did not grow";
  EXPECT_EQ(loop.Events(EventKind::kError).size(), rounds + 1) << "each round ends in OnError";
  EXPECT_LE(accepted, static_cast<int>(rounds) + 2);
}

// The link swapped while the port is away, to a node that is not the port: not opened (not even
// its settings read), said once through OnError, and the waiting goes on until the port itself
// is back.
struct SwapCase {
  const char* name;
  bool needsRoot;  // to give a terminal to another user
  std::function<std::string(PtyPair& spare)> target;
};

void PrintTo(const SwapCase& c, std::ostream* os) {
  *os << c.name;
}

class ReconnectSwapped : public Reconnect, public testing::WithParamInterface<SwapCase> {};

TEST_P(ReconnectSwapped, TheLinkLeadsNowhereElseAndTheReplugStillComesBack) {
  const SwapCase& c = GetParam();
  if (c.needsRoot && geteuid() != 0) GTEST_SKIP() << "needs root to give a terminal away";
  Open(OnLink());
  ASSERT_EQ(engine->StartListen(), engine_error::kOk);
  device.Unplug();
  ASSERT_TRUE(WaitForEvent(EventKind::kClose));

  PtyPair spare;
  const std::string target = c.target(spare);
  ASSERT_FALSE(target.empty());
  device.PointAt(target);
  loop.RunFor(milliseconds(1700));  // the folder's change, and the tries at 0.5 and 1.5 s
  EXPECT_FALSE(engine->IsOpen()) << "opened " << target;
  const auto errors = loop.Events(EventKind::kError);
  ASSERT_EQ(errors.size(), 2u) << "said once, after the disconnect";
  EXPECT_EQ(errors[1].number, engine_error::kNotThePort);
  const std::string text = Narrow(engine->TranslateErrorNo(engine_error::kNotThePort));
  // Named as the path resolves: where /dev/ptmx is a link (to pts/ptmx), what it leads to.
  const std::string resolved = std::filesystem::canonical(target).string();
  EXPECT_NE(text.find("leads to " + resolved), std::string::npos) << text;
  EXPECT_NE(text.find("waiting for the port itself"), std::string::npos) << text;
  if (target == spare.slavePath) {
    termios t{};
    const int fd = ::open(target.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(tcgetattr(fd, &t), 0);
    close(fd);
    EXPECT_NE(t.c_lflag & ICANON, 0u) << "the other user's terminal was set to raw mode";
  }

  device.Plug();
  ASSERT_TRUE(WaitForEvent(EventKind::kReconnect)) << "the port itself did not come back";
  EXPECT_TRUE(engine->Listening());
  device.Pty().Send("back\r");
  ASSERT_TRUE(WaitForEvent(EventKind::kData));
  const std::vector<std::string> expected{"error 52", "close", "error 36", "reconnect",
                                          "data back"};
  EXPECT_EQ(Trace(loop), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReconnectSwapped,
    testing::Values(
        SwapCase{"AnotherUsersTerminal", true,
                 [](PtyPair& spare) {
                   // As a user's login terminal: theirs, opened by root
                   return chown(spare.slavePath.c_str(), 65534, 65534) == 0 ? spare.slavePath
                                                                            : std::string();
                 }},
        SwapCase{"PtyMultiplexer", false, [](PtyPair&) { return std::string("/dev/ptmx"); }},
        SwapCase{"NotATerminal", false, [](PtyPair&) { return std::string("/dev/null"); }}),
    [](const testing::TestParamInfo<SwapCase>& info) { return std::string(info.param.name); });

// What ends the waiting (or keeps it from starting): the device stays closed when it comes back.
struct EndCase {
  const char* name;
  bool autoReconnect;
  std::function<void(ControlEngine&, ControlSettings)> whileWaiting;
};

void PrintTo(const EndCase& c, std::ostream* os) {
  *os << (c.autoReconnect ? "AutoReconnect on" : "AutoReconnect off");
}

class ReconnectEnded : public Reconnect, public testing::WithParamInterface<EndCase> {};

TEST_P(ReconnectEnded, TheDeviceStaysClosedWhenItComesBack) {
  ControlSettings s = OnLink();
  s.autoReconnect = GetParam().autoReconnect;
  Open(s);
  ASSERT_EQ(engine->StartListen(), engine_error::kOk);
  device.Unplug();
  ASSERT_TRUE(WaitForEvent(EventKind::kClose));
  GetParam().whileWaiting(*engine, s);
  EXPECT_EQ(loop.WatchCount(), 0u);
  EXPECT_EQ(loop.TimerCount(), 0u);
  device.Plug();
  loop.RunFor(milliseconds(1200));  // past the first try of the back-off
  EXPECT_FALSE(engine->IsOpen());
  EXPECT_TRUE(loop.Events(EventKind::kReconnect).empty());
  const std::vector<std::string> expected{"error 52", "close"};
  EXPECT_EQ(Trace(loop), expected) << "Close while waiting closes nothing again";
  // Opened by hand it works as ever.
  ASSERT_EQ(engine->Open(), engine_error::kOk);
  EXPECT_TRUE(engine->IsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReconnectEnded,
    testing::Values(EndCase{"Off", false, [](ControlEngine&, ControlSettings) {}},
                    EndCase{"Close", true,
                            [](ControlEngine& e, ControlSettings) {
                              EXPECT_EQ(e.Close(), engine_error::kOk);
                              EXPECT_FALSE(e.IsOpen());
                            }},
                    EndCase{"SwitchedOff", true,
                            [](ControlEngine& e, ControlSettings s) {
                              s.autoReconnect = false;
                              e.Configure(s);
                            }}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

}  // namespace
