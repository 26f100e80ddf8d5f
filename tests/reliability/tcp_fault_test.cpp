// A TCP peer resetting or half-closing the connection.
//
// A half-close (the peer's shutdown(SHUT_WR)) means the peer will send nothing more. The control
// reads and writes one stream, so a stream that can no longer bring anything is treated as the
// device going away: what came before the end is delivered, then OnError with "disconnected",
// then the control closes its side and OnClose fires.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "control_fixture.h"
#include "support/loopback_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class TcpFault : public ControlOnPty {
 protected:
  void SetUp() override {
    ControlOnPty::SetUp();
    ASSERT_GE(server.fd, 0);
    SetInt(dispid::IOType, kIOTypeTcpClient);
    SetText(dispid::Host, u"127.0.0.1");
    SetText(dispid::Service, server.Service());
    const LONG rc = control->Open();
    ASSERT_EQ(rc, engine_error::kOk) << Narrow(ErrorText(rc));
    ASSERT_TRUE(server.Accept());
  }
  void TearDown() override {
    if (peerSide.joinable()) peerSide.join();
    ControlOnPty::TearDown();
  }
  void PeerSends(std::string_view bytes) {
    ASSERT_EQ(write(server.peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // The control closed its end: the peer reads the end of the stream.
  void ExpectPeerSeesTheEnd() {
    char c;
    timeval limit{2, 0};
    setsockopt(server.peer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    EXPECT_EQ(read(server.peer, &c, 1), 0) << "the control left its side of the connection open";
  }
  void ExpectDisconnectedAndClosed() {
    ASSERT_TRUE(RunUntilClosed());
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(loop.WatchCount(), 0u);
    const auto errors = loop.Events(EventKind::kError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].number, engine_error::kDisconnected);
    const std::u16string text = ErrorText(engine_error::kDisconnected);
    EXPECT_TRUE(Contains(text, u"disconnected")) << Narrow(text);
    EXPECT_TRUE(Contains(text, u"127.0.0.1:" + server.Service())) << Narrow(text);
  }

  LoopbackServer server;
  std::thread peerSide;
};

TEST_F(TcpFault, PeerResetInsideAReadReturnsWhatCameWithTheError) {
  peerSide = std::thread([&] {
    PeerSends("abc");
    std::this_thread::sleep_for(milliseconds(150));
    server.ResetPeer();
  });
  LONG rc = -1;
  const auto t0 = Clock::now();
  const std::u16string data = ReadText(100, 3000, rc);
  EXPECT_EQ(rc, engine_error::kDisconnected) << Narrow(ErrorText(rc));
  EXPECT_LT(Clock::now() - t0, milliseconds(2000));
  EXPECT_EQ(data, u"abc");
  EXPECT_TRUE(Contains(ErrorText(rc), u"reset")) << Narrow(ErrorText(rc));
  ExpectDisconnectedAndClosed();
  EXPECT_EQ(EventOrder(), "EC");
}

TEST_F(TcpFault, PeerHalfCloseWhileListeningDeliversWhatCameThenDisconnects) {
  SetBool(dispid::Timeout_Infinite, true);
  ASSERT_EQ(control->StartListen(), engine_error::kOk);
  PeerSends("last words");
  ASSERT_EQ(shutdown(server.peer, SHUT_WR), 0);
  ExpectDisconnectedAndClosed();
  EXPECT_EQ(EventOrder(), "DEC");
  EXPECT_EQ(loop.AllData(), u"last words");
  ExpectPeerSeesTheEnd();
}

TEST_F(TcpFault, PeerHalfCloseInsideAReadEndsTheReadAtOnce) {
  peerSide = std::thread([&] {
    std::this_thread::sleep_for(milliseconds(100));
    PeerSends("bye");
    shutdown(server.peer, SHUT_WR);
  });
  LONG rc = -1;
  const auto t0 = Clock::now();
  const std::u16string data = ReadText(100, 5000, rc);
  EXPECT_EQ(rc, engine_error::kDisconnected) << Narrow(ErrorText(rc));
  EXPECT_LT(Clock::now() - t0, milliseconds(3000)) << "Read waited for its deadline";
  EXPECT_EQ(data, u"bye");
  ExpectDisconnectedAndClosed();
  peerSide.join();
  ExpectPeerSeesTheEnd();
}

}  // namespace
