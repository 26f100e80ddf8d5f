// The library's line calls (porvane2::Device) on a real UART, QEMU's 16550 at ttyS1 through the
// kernel's 8250 driver, where a pty has no lines to show: DTR, RTS, OUT1 and OUT2 come back as
// DSR, CTS, RI and DCD through the UART's internal loopback (TIOCM_LOOP); the host sees the
// break on the line (QEMU's trace of the line control register) and what the UART sent; output
// is held back by an XOFF from the far side, so that there is something to flush or wait for.
#include <gtest/gtest.h>
#include <porvane2/device.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host_control.h"
#include "port_probe.h"
#include "vm/hex.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using porvane2::Device;

#ifndef TIOCM_OUT1  // the kernel's <asm-generic/termios.h>; glibc leaves them out
#define TIOCM_OUT1 0x2000
#define TIOCM_OUT2 0x4000
#endif

std::span<const std::byte> AsBytes(std::string_view s) {
  return std::as_bytes(std::span(s.data(), s.size()));
}

// What the host's answer carries after "ok ", or the whole answer when it is an error.
std::string Answered(const std::string& request) {
  const std::string answer = AskHost(request);
  return answer.rfind("ok", 0) == 0 ? answer.substr(std::min<std::size_t>(3, answer.size()))
                                    : answer;
}

constexpr char kXon = '\x11', kXoff = '\x13';

class UartLines : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(probe.IsOpen()) << "no /dev/ttyS1 in the machine";
    ASSERT_TRUE(probe.SetLoopback(false));
  }
  void TearDown() override { probe.SetLoopback(false); }
  void Open(bool xonXoff = false) {
    porvane2::Settings s;
    s.connection = porvane2::SerialSettings{.device = "/dev/ttyS1",
                                            .line = {.baud = 115200, .xon_xoff = xonXoff}};
    device.configure(s);
    const std::error_code e = device.open();
    ASSERT_FALSE(e) << device.error_text(e);
    Answered("uart-received");  // what an earlier test left
  }
  porvane2::ModemLines Lines() {
    porvane2::ModemLines lines;
    const std::error_code e = device.modem_lines(lines);
    EXPECT_FALSE(e) << device.error_text(e);
    return lines;
  }
  std::string ReadSome(Device::Timeout timeout = 3s) {
    std::vector<std::byte> got(256);
    std::error_code e;
    const std::size_t n = device.read_some(got, timeout, e);
    return std::string(reinterpret_cast<const char*>(got.data()), n);
  }
  void Write(const std::string& bytes) {
    std::error_code e;
    ASSERT_EQ(device.write(AsBytes(bytes), 2s, e), bytes.size()) << device.error_text(e);
  }
  // From the far side, until the driver holds `size` bytes to read.
  bool Arrives(const std::string& bytes, int size) {
    if (AskHost("uart-send " + ToHex(bytes)) != "ok") return false;
    for (auto end = Clock::now() + 3s; Clock::now() < end; std::this_thread::sleep_for(5ms)) {
      int waiting = 0;
      if (ioctl(device.native_handle(), FIONREAD, &waiting) == 0 && waiting >= size) return true;
    }
    return false;
  }
  // An XOFF from the far side stops our output; then `bytes` wait in the driver.
  void HoldOutput(const std::string& bytes) {
    ASSERT_EQ(AskHost("uart-send " + ToHex(std::string(1, kXoff))), "ok");
    std::this_thread::sleep_for(100ms);  // for the driver to take it
    Write(bytes);
    int queued = 0;
    ASSERT_EQ(ioctl(device.native_handle(), TIOCOUTQ, &queued), 0);
    ASSERT_EQ(queued, static_cast<int>(bytes.size())) << "the XOFF did not hold the output";
  }
  void ReleaseOutput() { ASSERT_EQ(AskHost("uart-send " + ToHex(std::string(1, kXon))), "ok"); }

  PortProbe probe{"/dev/ttyS1"};
  Device device;
};

// DTR and RTS set by the library are seen as DSR and CTS; OUT1 and OUT2 as RI and DCD.
TEST_F(UartLines, DtrAndRtsSetByTheLibraryComeBackAsDsrAndCts) {
  ASSERT_TRUE(probe.SetLoopback(true));
  Open();
  for (int lines = 0; lines < 4; ++lines) {
    const bool dtr = lines & 1, rts = lines & 2;
    ASSERT_FALSE(device.set_dtr(dtr));
    ASSERT_FALSE(device.set_rts(rts));
    const porvane2::ModemLines m = Lines();
    EXPECT_EQ(m.dsr, dtr) << "DTR " << dtr;
    EXPECT_EQ(m.cts, rts) << "RTS " << rts;
  }
  for (const bool out1 : {true, false}) {
    int bit = TIOCM_OUT1;
    ASSERT_EQ(ioctl(probe.Fd(), out1 ? TIOCMBIS : TIOCMBIC, &bit), 0);
    const porvane2::ModemLines m = Lines();
    EXPECT_EQ(m.ri, out1) << "OUT1 " << out1;
    EXPECT_EQ(m.dcd, (probe.ModemLines() & TIOCM_OUT2) != 0);
  }
}

// The break holds the line for the time asked (the UART's break bit set, then cleared), and the
// call returns after it.
TEST_F(UartLines, ABreakHoldsTheLineForItsDuration) {
  Open();
  const std::string before = Answered("uart-breaks");
  const auto start = Clock::now();
  ASSERT_FALSE(device.send_break(300ms));
  EXPECT_GE(Clock::now() - start, 300ms);
  const std::string after = Answered("uart-breaks");
  ASSERT_GT(after.size(), before.size()) << "no break reached the line: " << after;
  const int ms = std::stoi(after.substr(after.rfind(' ') + 1));
  EXPECT_GE(ms, 290) << "break held for " << after;
  EXPECT_LT(ms, 3000) << "break held for " << after;
  Write("after");
  EXPECT_FALSE(device.drain(3s));
  EXPECT_EQ(Answered("uart-received"), ToHex("after")) << "the line is not back to data";
}

// read_some gives what came, without waiting for more; what came before a flush of the input is
// gone, what comes after it is read.
TEST_F(UartLines, ReadSomeAndFlushInput) {
  Open();
  ASSERT_TRUE(Arrives("first", 5));
  const auto start = Clock::now();
  EXPECT_EQ(ReadSome(10s), "first");
  EXPECT_LT(Clock::now() - start, 5s) << "waited for more than had come";

  ASSERT_TRUE(Arrives("dropped", 7));
  ASSERT_FALSE(device.flush(Device::Queue::input));
  ASSERT_TRUE(Arrives("kept", 4));
  EXPECT_EQ(ReadSome(), "kept");
}

// Output held by the far side's XOFF: drain times out while it waits, returns once the UART has
// sent it all after the XON; flushed, it never goes out.
TEST_F(UartLines, DrainWaitsForTheUartAndFlushOutputDropsWhatWaits) {
  Open(/*xonXoff=*/true);
  HoldOutput("held back");
  const auto start = Clock::now();
  EXPECT_EQ(device.drain(200ms), porvane2::errc::drain_timeout);
  EXPECT_GE(Clock::now() - start, 200ms);
  EXPECT_EQ(Answered("uart-received"), "") << "sent while held";
  ReleaseOutput();
  ASSERT_FALSE(device.drain(5s));
  EXPECT_EQ(Answered("uart-received"), ToHex("held back")) << "drain returned before it was sent";

  for (Device::Queue q : {Device::Queue::output, Device::Queue::both}) {
    const bool both = q == Device::Queue::both;
    SCOPED_TRACE(both ? "both" : "output");
    HoldOutput("never sent");
    if (both) {
      ASSERT_TRUE(Arrives("never read", 10));
    }
    ASSERT_FALSE(device.flush(q));
    int queued = -1;
    ASSERT_EQ(ioctl(device.native_handle(), TIOCOUTQ, &queued), 0);
    EXPECT_EQ(queued, 0);
    ReleaseOutput();
    Write("sent");
    ASSERT_FALSE(device.drain(5s));
    EXPECT_EQ(Answered("uart-received"), ToHex("sent"));
    if (both) {
      ASSERT_TRUE(Arrives("read", 4));
      EXPECT_EQ(ReadSome(), "read");
    }
  }
}

}  // namespace
