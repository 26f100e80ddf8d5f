// Opening and closing many times leaks neither descriptors nor memory.
#include <unistd.h>

#include "control_fixture.h"
#include "process_stats.h"
#include "support/loopback_server.h"

namespace {

// Spread over 10000 cycles this allows about 209 bytes each, so even a small block kept per cycle
// goes over it.
constexpr std::size_t kMemoryTolerance = 2 << 20;

class Cycles : public ControlOnPty {
 protected:
  // Runs `cycle` a few times to warm up allocator and caches, then `n` times, and checks the
  // descriptors and resident memory did not grow.
  template <typename Cycle>
  void ExpectNoGrowth(int n, Cycle cycle) {
    for (int i = 0; i < 200; ++i) cycle(i);
    const std::size_t fds = OpenDescriptorCount();
    const std::size_t rss = ResidentBytes();
    // An ASSERT inside the cycle returns only from the lambda, so the loop has to look for the
    // fatal failure itself to stop.
    for (int i = 0; i < n && !HasFatalFailure(); ++i) cycle(i);
    // Descriptors must match exactly, while memory gets a tolerance because the allocator may keep
    // freed pages.
    EXPECT_EQ(OpenDescriptorCount(), fds) << "descriptors leaked";
    const std::size_t after = ResidentBytes();
    if (kResidentMemoryIsOurs) {
      // The tolerance is added to the start figure because the sizes are unsigned: a subtraction
      // would wrap if memory had shrunk.
      EXPECT_LT(after, rss + kMemoryTolerance)
          << "resident memory grew by " << (after - rss) / 1024 << " KiB over " << n << " cycles";
    }
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(loop.WatchCount(), 0u);
    RecordProperty("resident_growth_kib", static_cast<int>((after - rss) / 1024));
  }
};

TEST_F(Cycles, TenThousandSerialOpenListenCloseCycles) {
  SetInt(dispid::IOType, kIOTypeSerial);
  SetText(dispid::Device, pty.Device());
  ExpectNoGrowth(10000, [&](int i) {
    const LONG rc = control->Open();
    ASSERT_EQ(rc, engine_error::kOk) << "cycle " << i << ": " << Narrow(ErrorText(rc));
    ASSERT_EQ(control->StartListen(), engine_error::kOk);
    ASSERT_EQ(control->Close(), engine_error::kOk);
    ASSERT_EQ(EventOrder(), "C");
    // Emptied so that the next cycle's event check sees only its own close, and the list does not
    // count as growth.
    loop.events.clear();
  });
}

TEST_F(Cycles, TwoThousandTcpOpenCloseCycles) {
  LoopbackServer server(AF_INET, 64);
  ASSERT_GE(server.fd, 0);
  SetInt(dispid::IOType, kIOTypeTcpClient);
  SetText(dispid::Host, u"127.0.0.1");
  SetText(dispid::Service, server.Service());
  ExpectNoGrowth(2000, [&](int i) {
    const LONG rc = control->Open();
    ASSERT_EQ(rc, engine_error::kOk) << "cycle " << i << ": " << Narrow(ErrorText(rc));
    // Takes the connection off the listen queue, which would otherwise fill up over the cycles.
    ASSERT_TRUE(server.Accept());
    ASSERT_EQ(control->Close(), engine_error::kOk);
    // The peer's end lives in this same process, so leaving it open would count as a leaked
    // descriptor.
    close(server.peer);
    server.peer = -1;
    loop.events.clear();
  });
}

}  // namespace
