// A real UART: QEMU's 16550 at ttyS1 through the kernel's 8250 driver. What the driver set is read
// back from it (TCGETS2, TIOCMGET) and from QEMU's own trace of the UART's registers (the host
// answers "uart-parameters"); modem lines and data go through the UART's internal loopback
// (TIOCM_LOOP: DTR shows as DSR, RTS as CTS, bytes written come back); breaks come from the
// line's far side (a telnet IAC BREAK the host sends).
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine_on_port.h"
#include "host_control.h"
#include "port_probe.h"

namespace {

using std::chrono::milliseconds;

constexpr char16_t kUart[] = u"/dev/ttyS1";

class UartTest : public EngineOnPort {
 protected:
  void SetUp() override {
    EngineOnPort::SetUp();
    ASSERT_TRUE(probe.IsOpen()) << "no /dev/ttyS1 in the machine";
    ASSERT_TRUE(probe.SetLoopback(false));
  }
  void TearDown() override { probe.SetLoopback(false); }
  ControlSettings Uart() const { return On(kUart); }
  // "baudrate=9600 parity='N' data=8 stop=1" as QEMU's UART last took them.
  static std::string UartParameters() {
    const std::string answer = AskHost("uart-parameters");
    return answer.rfind("ok ", 0) == 0 ? answer.substr(3) : answer;
  }
  static unsigned UartRate() {
    const std::string p = UartParameters();
    return p.rfind("baudrate=", 0) == 0 ? std::stoul(p.substr(9)) : 0;
  }

  PortProbe probe{"/dev/ttyS1"};
};

// Every frame the settings dialog offers, with each handshake: the driver keeps what was asked
// and the UART's line control register says the same. (QEMU's trace names a stick parity by its
// register bits: mark as odd, space as even; the termios read back tells them apart.)
TEST_F(UartTest, EveryFrameAndHandshakeIsWhatTheDriverAndTheUartSet) {
  struct ParityCase {
    const char16_t* name;
    unsigned flags;
    char uart;
  };
  const ParityCase parities[] = {{u"N", 0, 'N'},
                                 {u"E", PARENB, 'E'},
                                 {u"O", PARENB | PARODD, 'O'},
                                 {u"M", PARENB | PARODD | CMSPAR, 'O'},
                                 {u"S", PARENB | CMSPAR, 'E'}};
  constexpr unsigned kSizes[] = {CS5, CS6, CS7, CS8};
  int combinations = 0;
  for (int data = 5; data <= 8; ++data) {
    for (int stop = 1; stop <= 2; ++stop) {
      for (const ParityCase& parity : parities) {
        for (int handshake = 0; handshake < 4; ++handshake) {
          ControlSettings s = Uart();
          s.data = std::u16string(1, static_cast<char16_t>(u'0' + data));
          s.stop = std::u16string(1, static_cast<char16_t>(u'0' + stop));
          s.parity = parity.name;
          s.xonXoff = handshake & 1;
          s.rtsCts = handshake & 2;
          const std::string what = std::to_string(data) + Bytes(parity.name) +
                                   std::to_string(stop) + " xon/xoff " + std::to_string(s.xonXoff) +
                                   " rts/cts " + std::to_string(s.rtsCts);
          const LONG rc = Open(s);
          ASSERT_EQ(rc, engine_error::kOk) << what << ": " << ErrorText(rc);
          const Termios2View t = probe.Settings();
          EXPECT_EQ(t.cflag & CSIZE, kSizes[data - 5]) << what;
          EXPECT_EQ((t.cflag & CSTOPB) != 0, stop == 2) << what;
          EXPECT_EQ(t.cflag & (PARENB | PARODD | CMSPAR), parity.flags) << what;
          EXPECT_EQ((t.cflag & CRTSCTS) != 0, s.rtsCts) << what;
          EXPECT_EQ((t.iflag & (IXON | IXOFF)) == (IXON | IXOFF), s.xonXoff) << what;
          EXPECT_EQ(t.iflag & (IXON | IXOFF), s.xonXoff ? IXON | IXOFF : 0u) << what;
          const std::string expected = "baudrate=9600 parity='" + std::string(1, parity.uart) +
                                       "' data=" + std::to_string(data) +
                                       " stop=" + std::to_string(stop);
          EXPECT_EQ(UartParameters(), expected) << what;
          ASSERT_EQ(engine->Close(), engine_error::kOk);
          ++combinations;
        }
      }
    }
  }
  EXPECT_EQ(combinations, 160);
}

// The rates of the dialog's list this UART can run (its base rate is 115200: each is 115200 over
// a whole divisor), and other rates within a UART's tolerance, run at their rate.
TEST_F(UartTest, RatesTheUartCanRunAreTheRatesItRuns) {
  for (unsigned rate : {300u, 600u, 1200u, 1800u, 2400u, 4800u, 9600u, 19200u, 38400u, 57600u,
                        115200u, 14400u, 28800u, 16457u}) {
    ControlSettings s = Uart();
    s.baud = Wide(std::to_string(rate));
    const LONG rc = Open(s);
    ASSERT_EQ(rc, engine_error::kOk) << rate << ": " << ErrorText(rc);
    EXPECT_EQ(probe.Settings().ospeed, rate);
    EXPECT_NEAR(UartRate(), rate, rate * 0.02) << UartParameters();
    engine->Close();
  }
}

// A rate the driver refuses (it keeps the previous one) or rounds to a divisor that runs the line
// more than 2% off is an error that says which rate the port would run at; the port is not left
// open. Before, each was reported as opened.
TEST_F(UartTest, RatesTheUartCannotRunAreRefusedWithTheRateItWouldRun) {
  struct Case {
    unsigned asked, wouldRun;
  };
  for (const Case& c : {Case{100000, 115200}, Case{56000, 57600}, Case{250000, 9600},
                        Case{123456, 9600}, Case{230400, 9600}, Case{4000000, 9600}}) {
    ASSERT_EQ(Open(Uart()), engine_error::kOk);  // 9600 before
    engine->Close();
    ControlSettings s = Uart();
    s.baud = Wide(std::to_string(c.asked));
    const LONG rc = Open(s);
    const std::string text = ErrorText(rc);
    EXPECT_EQ(rc, engine_error::kSettingsRejected) << c.asked << ": " << text;
    EXPECT_FALSE(engine->IsOpen());
    EXPECT_NE(text.find(std::to_string(c.asked) + " baud"), std::string::npos) << text;
    EXPECT_NE(text.find("would run at " + std::to_string(c.wouldRun) + " baud"), std::string::npos)
        << text;
  }
}

// DTR and RTS are raised as DTRDefault and RTSDefault ask; the loopback shows them as DSR and CTS.
TEST_F(UartTest, DtrAndRtsAreAsTheSettingsAsk) {
  ASSERT_TRUE(probe.SetLoopback(true));
  for (int lines = 0; lines < 4; ++lines) {
    ControlSettings s = Uart();
    s.dtrDefault = lines & 1;
    s.rtsDefault = lines & 2;
    ASSERT_EQ(Open(s), engine_error::kOk);
    const int m = probe.ModemLines();
    ASSERT_GE(m, 0);
    EXPECT_EQ((m & TIOCM_DTR) != 0, s.dtrDefault) << "DTRDefault " << s.dtrDefault;
    EXPECT_EQ((m & TIOCM_DSR) != 0, s.dtrDefault) << "DTRDefault " << s.dtrDefault;
    EXPECT_EQ((m & TIOCM_RTS) != 0, s.rtsDefault) << "RTSDefault " << s.rtsDefault;
    EXPECT_EQ((m & TIOCM_CTS) != 0, s.rtsDefault) << "RTSDefault " << s.rtsDefault;
    engine->Close();
  }
  // There is no DTR/DSR handshake on Linux: refused before the port is touched.
  ControlSettings s = Uart();
  s.dtrDsr = true;
  EXPECT_EQ(Open(s), engine_error::kDtrDsrUnsupported);
}

// With RTS/CTS on, RTS is the handshake's "ready to receive": RTSDefault off must not clear it,
// or a device that honours it never sends. Through the loopback RTS is our own CTS, so with RTS
// cleared nothing would be sent either.
TEST_F(UartTest, RtsCtsKeepsRtsUpWhateverRtsDefaultSays) {
  ASSERT_TRUE(probe.SetLoopback(true));
  ControlSettings s = Uart();
  s.rtsCts = true;
  s.rtsDefault = false;
  ASSERT_EQ(Open(s), engine_error::kOk);
  const int m = probe.ModemLines();
  EXPECT_TRUE(m & TIOCM_RTS) << "RTS cleared under RTS/CTS handshake";
  EXPECT_TRUE(m & TIOCM_CTS);
  WriteBytes("ready?");
  EXPECT_EQ(ReadBytes(6, 3000), "ready?");
}

// Every byte value, in raw mode with XON/XOFF off: none is taken as a control character.
TEST_F(UartTest, EveryByteValueComesBackThroughTheLoopback) {
  ASSERT_TRUE(probe.SetLoopback(true));
  ControlSettings s = Uart();
  s.baud = u"115200";
  ASSERT_EQ(Open(s), engine_error::kOk);
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  WriteBytes(all);
  EXPECT_EQ(Printable(ReadBytes(256, 5000)), Printable(all));
}

// A break on the line is dropped (IGNBRK): it is not data, and before it arrived as a NUL byte,
// indistinguishable from a real one. Parity and framing are not checked (INPCK off): a byte
// with such an error is delivered as the UART assembled it, never replaced or marked; the
// emulated UART cannot make one, so the flags that decide it are read back from the driver.
TEST_F(UartTest, ABreakIsDroppedAndErrorsAreNotMarked) {
  ControlSettings s = Uart();
  s.parity = u"E";
  ASSERT_EQ(Open(s), engine_error::kOk);
  const Termios2View t = probe.Settings();
  EXPECT_TRUE(t.iflag & IGNBRK);
  EXPECT_EQ(t.iflag & (BRKINT | INPCK | PARMRK | IGNPAR), 0u);

  ASSERT_EQ(AskHost("uart-send 41"), "ok");
  EXPECT_EQ(ReadBytes(1, 3000), "A");
  ASSERT_EQ(AskHost("uart-break"), "ok");
  ASSERT_EQ(AskHost("uart-send 42"), "ok");
  EXPECT_EQ(Printable(ReadBytes(3, 1500)), "B");
  ASSERT_EQ(AskHost("uart-send 00ff0d"), "ok");
  EXPECT_EQ(Printable(ReadBytes(3, 3000)), "\\x00\\xff\\x0d") << "real NULs still come through";
}

}  // namespace
