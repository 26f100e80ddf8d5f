// The serial device vanishing (on a pty: the other side closing) at each point a user can meet
// it, through the whole control: the call in progress returns "disconnected", what came is
// delivered, then OnError and OnClose, and the control is closed with nothing left watched.
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "control_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class DeviceFault : public ControlOnPty {
 protected:
  void TearDown() override {
    if (side_.joinable()) side_.join();
    ControlOnPty::TearDown();
  }
  void OnTheOtherSide(std::function<void()> act) { side_ = std::thread(std::move(act)); }

  // After the failure: closed, nothing watched, the disconnect text names the device.
  void ExpectClosedByDisconnect() {
    ASSERT_TRUE(RunUntilClosed());
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(loop.WatchCount(), 0u) << "the dead descriptor is still watched";
    const auto errors = loop.Events(EventKind::kError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].number, engine_error::kDisconnected);
    const std::u16string text = ErrorText(engine_error::kDisconnected);
    EXPECT_TRUE(Contains(text, u"disconnected")) << Narrow(text);
    EXPECT_TRUE(Contains(text, pty.Device())) << Narrow(text);
  }

  std::thread side_;
};

TEST_F(DeviceFault, VanishedBeforeAReadFailsTheReadAtOnce) {
  OpenPty();
  pty.CloseMaster();
  LONG rc = -1;
  const auto t0 = Clock::now();
  const std::u16string data = ReadText(10, 2000, rc);
  EXPECT_EQ(rc, engine_error::kDisconnected) << Narrow(ErrorText(rc));
  EXPECT_LT(Clock::now() - t0, milliseconds(1000)) << "Read waited for a device that is gone";
  EXPECT_TRUE(data.empty());
  ExpectClosedByDisconnect();
  EXPECT_EQ(EventOrder(), "EC");
}

TEST_F(DeviceFault, VanishedInTheMiddleOfAReadReturnsWhatCameWithTheError) {
  OpenPty();
  OnTheOtherSide([&] {
    pty.Send("abc");
    std::this_thread::sleep_for(milliseconds(150));
    pty.CloseMaster();
  });
  LONG rc = -1;
  const std::u16string data = ReadText(100, 3000, rc);
  EXPECT_EQ(rc, engine_error::kDisconnected) << Narrow(ErrorText(rc));
  EXPECT_EQ(data, u"abc");
  LONG bytes = -1;
  control->GetNoOfBytesRead(&bytes);
  EXPECT_EQ(bytes, 3);
  EXPECT_TRUE(loop.events.empty()) << "events fired inside Read";
  ExpectClosedByDisconnect();
  EXPECT_EQ(EventOrder(), "EC");
}

TEST_F(DeviceFault, VanishedInTheMiddleOfAListenBlockDeliversThePartialBlockFirst) {
  OpenPty();
  SetInt(dispid::NoOfBytes, 100);
  SetBool(dispid::Timeout_Infinite, true);
  ASSERT_EQ(control->StartListen(), engine_error::kOk);
  pty.Send(std::string(150, 'z'));  // one whole block and half of the next
  ASSERT_TRUE(loop.RunUntil([&] { return loop.Events(EventKind::kData).size() == 1; }));
  loop.RunFor(milliseconds(30));  // the half block taken in
  pty.CloseMaster();
  ExpectClosedByDisconnect();
  EXPECT_EQ(EventOrder(), "DDEC");
  EXPECT_EQ(loop.AllData(), std::u16string(150, u'z'));
}

TEST_F(DeviceFault, VanishedDuringAWriteHeldByAFullBufferEndsTheWrite) {
  OpenPty();
  // Nobody reads the master: the pty's buffer fills and Write waits. Once the queue stops
  // growing the write is held; then the other side goes.
  OnTheOtherSide([&] {
    int queued = -1, before = -2;
    for (int i = 0; i < 400 && (queued <= 0 || queued != before); ++i) {
      before = queued;
      std::this_thread::sleep_for(milliseconds(25));
      ioctl(pty.master, FIONREAD, &queued);
    }
    pty.CloseMaster();
  });
  const std::u16string big(4 << 20, u'w');
  LONG written = -1;
  const auto t0 = Clock::now();
  const LONG rc = control->Write(static_cast<LONG>(big.size()), 10000, big.c_str(), &written);
  EXPECT_EQ(rc, engine_error::kDisconnected) << Narrow(ErrorText(rc));
  EXPECT_LT(Clock::now() - t0, milliseconds(8000)) << "Write ran into its deadline";
  EXPECT_GT(written, 0);
  EXPECT_LT(written, static_cast<LONG>(big.size()));
  ExpectClosedByDisconnect();
  EXPECT_EQ(EventOrder(), "EC");
}

}  // namespace
