// The other side of the line going away while listening or inside a call: the error, what was
// received, a closed control, and no busy loop.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class Vanish : public EngineOnPty {
 protected:
  // After the failure: OnError with the disconnect number, then OnClose, last; closed; no watch.
  void ExpectClosedByDisconnect() {
    loop.RunUntil([&] { return !loop.Events(EventKind::kClose).empty(); }, milliseconds(1000));
    const auto errors = loop.Events(EventKind::kError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].number, engine_error::kDisconnected);
    ASSERT_FALSE(loop.events.empty());
    EXPECT_EQ(loop.events.back().kind, EventKind::kClose);
    EXPECT_EQ(loop.Events(EventKind::kClose).size(), 1u);
    EXPECT_FALSE(engine->IsOpen());
    EXPECT_FALSE(engine->Listening());
    EXPECT_EQ(loop.WatchCount(), 0u);
    const std::u16string text = engine->TranslateErrorNo(engine_error::kDisconnected);
    EXPECT_NE(text.find(u"disconnected"), std::u16string::npos) << Narrow(text);
    EXPECT_NE(text.find(pty.Device()), std::u16string::npos) << Narrow(text);
  }
  // Runs the loop a while and checks it did not spin on the dead descriptor.
  void ExpectNoSpinning() {
    const double cpu0 = CpuMs();
    loop.RunFor(milliseconds(300));
    EXPECT_LT(CpuMs() - cpu0, 100.0) << "busy loop after the device vanished";
  }
  void CloseMasterAfter(milliseconds delay) {
    closer_ = std::thread([this, delay] {
      std::this_thread::sleep_for(delay);
      pty.CloseMaster();
    });
  }
  void TearDown() override {
    if (closer_.joinable()) closer_.join();
  }
  std::thread closer_;
};

TEST_F(Vanish, DuringListenDeliversWhatCameThenErrorThenClose) {
  ControlSettings s = PtySettings();
  s.timeoutInfinite = true;
  OpenWith(s);
  ASSERT_EQ(engine->StartListen(), engine_error::kOk);
  pty.Send("partial");
  loop.RunFor(milliseconds(50));  // taken in, a block still open
  pty.CloseMaster();
  ExpectClosedByDisconnect();
  const auto data = loop.Events(EventKind::kData);
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0].text, u"partial");
  ExpectNoSpinning();
}

TEST_F(Vanish, StopListenInsideOnErrorIsHarmless) {
  OpenWith(PtySettings());
  ASSERT_EQ(engine->StartListen(), engine_error::kOk);
  loop.onEvent = [&](const PollLoop::Event& e) {
    if (e.kind == EventKind::kError) {
      EXPECT_EQ(engine->StopListen(), engine_error::kOk);
      EXPECT_EQ(engine->Close(), engine_error::kOk);
    }
  };
  pty.CloseMaster();
  ExpectClosedByDisconnect();
}

TEST_F(Vanish, DuringReadReturnsTheErrorPromptly) {
  OpenWith(PtySettings());
  CloseMasterAfter(milliseconds(100));
  std::u16string data;
  const auto t0 = Clock::now();
  const double cpu0 = CpuMs();
  const LONG rc = engine->Read(100, 3000, data);
  const double took = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  EXPECT_EQ(rc, engine_error::kDisconnected);
  EXPECT_LT(took, 1000) << "Read waited on after the device vanished";
  EXPECT_LT(CpuMs() - cpu0, 100.0) << "Read spun while waiting";
  EXPECT_FALSE(engine->IsOpen());
  EXPECT_TRUE(loop.events.empty()) << "events fired inside Read";
  ExpectClosedByDisconnect();
  ExpectNoSpinning();
}

TEST_F(Vanish, DuringWriteReturnsTheErrorWithWhatWasWritten) {
  OpenWith(PtySettings());
  const std::u16string big(1 << 20, u'x');  // more than the pty holds: Write has to wait
  CloseMasterAfter(milliseconds(100));
  LONG written = -1;
  const auto t0 = Clock::now();
  const LONG rc = engine->Write(1 << 20, 3000, big.c_str(), written);
  const double took = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  EXPECT_EQ(rc, engine_error::kDisconnected);
  EXPECT_GT(written, 0);
  EXPECT_LT(written, 1 << 20);
  EXPECT_LT(took, 1000);
  ExpectClosedByDisconnect();
  ExpectNoSpinning();
}

}  // namespace
