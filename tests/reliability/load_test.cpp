// 256 MiB through a pseudo-terminal pair in listen mode: every byte delivered once and in
// order (a checksum of what was sent against the OnData blocks converted back to bytes), with
// the control's memory bounded by its block size, not by the length of the stream.
#include <chrono>
#include <thread>

#include "control_fixture.h"
#include "process_stats.h"

namespace {

using std::chrono::milliseconds;

TEST_F(ControlOnPty, QuarterGibibyteInListenModeArrivesWholeInBoundedMemory) {
  constexpr std::size_t kTotal = 256u << 20;
  constexpr std::size_t kChunk = 64 * 1024;
  constexpr std::size_t kMemoryBound = 16u << 20;
  OpenPty();
  SetInt(dispid::NoOfBytes, 4096);
  SetInt(dispid::Timeout, 50);
  ASSERT_EQ(control->StartListen(), engine_error::kOk);

  Fnv1a sent, received;
  std::string chunk(kChunk, '\0');
  std::string back;
  back.reserve(8192);
  const std::size_t before = ResidentBytes();
  std::size_t peak = before;
  std::size_t blocks = 0;
  loop.onEvent = [&](const PollLoop::Event& e) {
    if (e.kind != EventKind::kData) return;
    back = BlockBytes(e.text);
    received.Add(back);
    if (++blocks % 1024 == 0) peak = std::max(peak, ResidentBytes());
    loop.events.clear();  // the test keeps only the checksum
  };
  std::thread writer([&] {
    ByteStream stream(256);
    for (std::size_t done = 0; done < kTotal; done += kChunk) {
      stream.Fill(chunk.data(), kChunk);
      sent.Add(chunk);
      pty.Send(chunk);
    }
  });
  const bool all = loop.RunUntil([&] { return received.bytes >= kTotal; }, milliseconds(100000));
  writer.join();
  peak = std::max(peak, ResidentBytes());
  ASSERT_TRUE(all) << received.bytes << " of " << kTotal << " bytes delivered";
  EXPECT_EQ(received.bytes, kTotal);
  EXPECT_EQ(received.sum, sent.sum) << "the stream came back changed";
  if (kResidentMemoryIsOurs) {
    EXPECT_LT(peak - before, kMemoryBound)
        << "resident memory grew by " << (peak - before) / 1024 << " KiB";
  }
  EXPECT_TRUE(IsOpen());
  RecordProperty("blocks", static_cast<int>(blocks));
  RecordProperty("resident_growth_kib", static_cast<int>((peak - before) / 1024));
}

}  // namespace
