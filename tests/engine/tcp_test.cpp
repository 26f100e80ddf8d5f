// The TCP client against servers on the loopback interface that the tests start.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <thread>

#include "device/control_engine.h"
#include "device/engine/errors.h"
#include "engine_fixture.h"
#include "support/loopback_server.h"
#include "support/poll_loop.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

using Server = LoopbackServer;

// Gives each test a fresh engine on its own loop. A test starts a loopback server, opens the
// engine to it and then acts as the peer through the server's descriptors, while events the engine
// raises are collected in the loop.
class Tcp : public testing::Test {
 protected:
  void SetUp() override {
    // The locale belongs to the whole process, so it is set before each test rather than inherited
    // from whichever test ran earlier.
    std::setlocale(LC_ALL, "C.UTF-8");
    engine = std::make_unique<ControlEngine>(&loop);
  }
  // Returns Open's number unchecked, because several tests expect it to fail. The timeout also
  // limits the connection attempt, as the test with 300 ms shows.
  LONG OpenTo(const std::u16string& host, const std::u16string& service, int timeoutMs = 1000) {
    EngineSettings s;
    s.ioType = 1;
    s.host = host;
    s.service = service;
    s.timeout = timeoutMs;
    engine->Configure(s);
    return engine->Open();
  }
  std::u16string Text(LONG rc) const { return engine->TranslateErrorNo(rc); }

  // Declared before the engine, which keeps a pointer to it: members are destroyed in reverse
  // order, so the engine goes first.
  PollLoop loop;
  std::unique_ptr<ControlEngine> engine;
};

TEST_F(Tcp, ReadAndWriteOverIPv4AndIPv6) {
  for (int family : {AF_INET, AF_INET6}) {
    Server server(family);
    if (server.fd < 0) {
      ASSERT_EQ(family, AF_INET6) << "no IPv4 loopback";
      // IPv4 comes first in the loop, so its checks have already run when a machine without IPv6
      // skips the rest.
      GTEST_SKIP() << "no IPv6 loopback here";
    }
    const std::u16string host = family == AF_INET ? u"127.0.0.1" : u"::1";
    const LONG rc = OpenTo(host, server.Service());
    ASSERT_EQ(rc, engine_error::kOk) << Narrow(Text(rc));
    ASSERT_TRUE(server.Accept());
    ASSERT_EQ(write(server.peer, "hi\r\n", 4), 4);
    std::u16string data;
    ASSERT_EQ(engine->Read(4, 1000, data), engine_error::kOk);
    EXPECT_EQ(data, u"hi\r\n");
    LONG written = 0;
    ASSERT_EQ(engine->Write(2, 1000, u"ok", written), engine_error::kOk);
    // Zero-filled, so the two bytes read below are followed by a terminator and can be compared as
    // a C string.
    char buf[8] = {};
    EXPECT_EQ(read(server.peer, buf, sizeof buf), 2);
    EXPECT_STREQ(buf, "ok");
    // The same engine serves the next address family, and opening it again while still open would
    // be refused.
    engine->Close();
  }
}

TEST_F(Tcp, HostByName) {
  Server server;
  // No Accept is needed: the kernel completes the connection for a listening socket before the
  // program takes it.
  const LONG rc = OpenTo(u"localhost", server.Service());
  ASSERT_EQ(rc, engine_error::kOk) << Narrow(Text(rc));
}

TEST_F(Tcp, ConnectRefused) {
  Server closedPort(AF_INET, 0, /*listening=*/false);  // bound, so nobody else takes the port
  ASSERT_GE(closedPort.fd, 0);
  const LONG rc = OpenTo(u"127.0.0.1", closedPort.Service());
  EXPECT_EQ(rc, engine_error::kConnectionRefused);
  EXPECT_FALSE(engine->IsOpen());
  // Host and port have to appear together, so that the user sees which address refused.
  EXPECT_NE(Text(rc).find(u"127.0.0.1:" + closedPort.Service()), std::u16string::npos)
      << Narrow(Text(rc));
}

TEST_F(Tcp, NoConnectionWithinTheTimeout) {
  // A listener that accepts nobody, its queue filled: further connection attempts go unanswered.
  Server server(AF_INET, 0);
  // The fillers must stay open until the attempt is over, since they are what keeps the queue
  // full.
  const std::vector<int> fillers = FillAcceptQueue(server);
  const auto t0 = Clock::now();
  const LONG rc = OpenTo(u"127.0.0.1", server.Service(), 300);
  const double took = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  for (int c : fillers) close(c);
  if (rc == engine_error::kOk) GTEST_SKIP() << "this kernel answered despite the full queue";
  EXPECT_EQ(rc, engine_error::kConnectTimeout) << Narrow(Text(rc));
  EXPECT_GE(took, 300);
  // Allows 100 ms for scheduling on top of the 300 ms. The check before it catches an attempt that
  // gives up too early.
  EXPECT_LT(took, 400) << "the connect wait outlasted its timeout";
  EXPECT_NE(Text(rc).find(u"300 ms"), std::u16string::npos) << Narrow(Text(rc));
}

TEST_F(Tcp, BadHostOrService) {
  EXPECT_EQ(OpenTo(u"", u"7000"), engine_error::kBadHost);
  EXPECT_EQ(OpenTo(u"127.0.0.1", u""), engine_error::kBadService);
  const LONG rc = OpenTo(u"127.0.0.1", u"99999");
  EXPECT_EQ(rc, engine_error::kBadService);
  EXPECT_NE(Text(rc).find(u"\"99999\""), std::u16string::npos) << Narrow(Text(rc));
}

TEST_F(Tcp, PeerResetDuringListen) {
  Server server;
  ASSERT_EQ(OpenTo(u"127.0.0.1", server.Service()), engine_error::kOk);
  ASSERT_TRUE(server.Accept());
  ASSERT_EQ(engine->StartListen(), engine_error::kOk);
  ASSERT_EQ(write(server.peer, "last words", 10), 10);
  // Lets the engine take the ten bytes first. A reset discards data still waiting in the receiving
  // socket, so without this pause "last words" could be lost.
  loop.RunFor(milliseconds(30));
  // Lingering on with a time of zero makes close send a reset instead of an orderly end.
  const linger reset{1, 0};
  setsockopt(server.peer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  close(server.peer);
  server.peer = -1;
  ASSERT_TRUE(loop.RunUntil([&] { return !loop.Events(EventKind::kClose).empty(); }));
  const auto data = loop.Events(EventKind::kData);
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0].text, u"last words");
  const auto errors = loop.Events(EventKind::kError);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].number, engine_error::kDisconnected);
  EXPECT_NE(Text(engine_error::kDisconnected).find(u"127.0.0.1"), std::u16string::npos);
  EXPECT_FALSE(engine->IsOpen());
  // A closed or reset socket stays readable for ever, so a watch left on it would wake the loop
  // without end. The CPU time below checks the same thing: under 80 ms used in 200 ms.
  EXPECT_EQ(loop.WatchCount(), 0u);
  const double cpu0 = CpuMs();
  loop.RunFor(milliseconds(200));
  EXPECT_LT(CpuMs() - cpu0, 80.0);
}

TEST_F(Tcp, ReadKeepsItsDeadlineWhileDataKeepsComing) {
  Server server;
  ASSERT_EQ(OpenTo(u"127.0.0.1", server.Service()), engine_error::kOk);
  ASSERT_TRUE(server.Accept());
  // A delimiter whose first byte is every byte received makes the Read slower than the sender,
  // so there is always more to read, as from a device streaming without pause.
  EngineSettings s = engine->Settings();
  s.useDelimiter = true;
  s.delimiter = u"ab";
  engine->Configure(s);
  std::atomic<bool> stop{false};
  std::atomic<long> sent{0};
  std::thread flood([&] {
    const std::string chunk(64 * 1024, 'a');
    while (!stop) {
      // Once the engine closes, send must fail with an error that ends the loop; without
      // MSG_NOSIGNAL the signal would end the test program.
      const ssize_t n = send(server.peer, chunk.data(), chunk.size(), MSG_NOSIGNAL);
      if (n < 0) break;
      sent += n;
    }
  });
  while (sent < (1 << 20)) std::this_thread::sleep_for(milliseconds(1));
  std::u16string data;
  const auto t0 = Clock::now();
  // Asks for 268,435,456 bytes in 20 ms, so that the deadline and not the count ends the Read.
  const LONG rc = engine->Read(LONG(1) << 28, 20, data);
  const double took = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  stop = true;
  // Has to come before join: the sender may be blocked in send with full buffers, where it cannot
  // see stop, and closing the connection frees it.
  engine->Close();
  flood.join();
  // Some data had arrived by the deadline, so the result is success and not a read timeout.
  EXPECT_EQ(rc, engine_error::kOk);
  EXPECT_LT(took, 20 + 500.0) << engine->BytesRead() << " bytes read past the deadline";
}

TEST_F(Tcp, PeerResetDuringWrite) {
  Server server;
  ASSERT_EQ(OpenTo(u"127.0.0.1", server.Service()), engine_error::kOk);
  ASSERT_TRUE(server.Accept());
  const linger reset{1, 0};
  setsockopt(server.peer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  close(server.peer);
  server.peer = -1;
  // Gives the reset time to arrive, so that Write meets a connection already broken.
  usleep(20 * 1000);
  LONG written = -1;
  const LONG rc = engine->Write(3, 500, u"abc", written);
  EXPECT_EQ(rc, engine_error::kDisconnected) << Narrow(Text(rc));  // and no SIGPIPE
  EXPECT_FALSE(engine->IsOpen());
}

}  // namespace
