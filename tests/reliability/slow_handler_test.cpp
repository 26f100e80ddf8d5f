// An OnData handler that holds the UI thread for two seconds while the device keeps sending:
// the system's buffer and flow control hold the stream back, and afterwards every byte is
// delivered, once, in order.
#include <chrono>
#include <thread>

#include "control_fixture.h"
#include "process_stats.h"

namespace {

using std::chrono::milliseconds;

TEST_F(ControlOnPty, HandlerBlockingTheUiForTwoSecondsLosesNoByte) {
  OpenPty();
  SetInt(dispid::NoOfBytes, 4096);
  SetInt(dispid::Timeout, 50);  // the last partial block comes by time
  ASSERT_EQ(control->StartListen(), engine_error::kOk);

  constexpr std::size_t kTotal = 4 << 20;
  Fnv1a sent, received;
  std::thread writer([&] {
    ByteStream stream(7);
    std::string chunk(16 * 1024, '\0');
    for (std::size_t done = 0; done < kTotal; done += chunk.size()) {
      stream.Fill(chunk.data(), chunk.size());
      sent.Add(chunk);
      pty.Send(chunk);
    }
  });
  bool blocked = false;
  loop.onEvent = [&](const PollLoop::Event& e) {
    if (e.kind != EventKind::kData) return;
    received.Add(BlockBytes(e.text));
    if (!blocked) {
      blocked = true;
      std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    loop.events.clear();
  };
  const bool all = loop.RunUntil([&] { return received.bytes >= kTotal; }, milliseconds(60000));
  writer.join();
  ASSERT_TRUE(all) << received.bytes << " of " << kTotal << " bytes delivered";
  EXPECT_EQ(received.bytes, kTotal);
  EXPECT_EQ(received.sum, sent.sum) << "the stream came back changed";
  EXPECT_TRUE(IsOpen());
}

}  // namespace
