// A scanner in CDC-ACM mode (the gadget of usb_adapter.h) that sends a scan it buffered just
// before the port is opened, as when AutoReconnect or the user opens it again. Whatever came
// under a text terminal's settings (echo, CR made LF, lines) was altered: the engine drops it.
// The engine leaves a real port raw when it closes it, so the next opening keeps such a scan
// whole and echoes nothing.
#include <termios.h>

#include <string>
#include <vector>

#include "engine_on_port.h"
#include "port_probe.h"
#include "usb_adapter.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class AcmScanner : public EngineOnPort {
 protected:
  void SetUp() override {
    EngineOnPort::SetUp();
    gadget = AcmGadget();
    ASSERT_NE(gadget, nullptr) << "no CDC-ACM gadget in this machine";
    ASSERT_TRUE(WaitForPath(gadget->ById(), true));
    ReadFd(gadget->Far(), 1 << 20, milliseconds(0));
  }
  LONG OpenListening() {
    ControlSettings s = On(Wide(gadget->Node()));
    s.useDelimiter = true;
    s.includeDelimiter = true;
    s.delimiter = u"\\x0d";
    s.timeoutInfinite = true;
    const LONG rc = Open(s);
    return rc ? rc : engine->StartListen();
  }
  std::vector<std::string> Blocks() const {
    std::vector<std::string> out;
    for (const PollLoop::Event& e : loop.Events(EventKind::kData)) out.push_back(Bytes(e.text));
    return out;
  }
  // What the scanner got back: an echo.
  std::string Echoed() { return ReadFd(gadget->Far(), 1 << 10, milliseconds(500)); }

  UsbAdapter* gadget = nullptr;
};

TEST_F(AcmScanner, AScanSentJustBeforeOpeningAgainComesWholeAndIsNotEchoed) {
  ASSERT_EQ(OpenListening(), engine_error::kOk);
  engine->Close();  // as the engine leaves it: raw
  {
    PortProbe probe(gadget->Node());
    EXPECT_EQ(probe.Settings().lflag & (ICANON | ECHO), 0u) << "put back to text settings";
  }
  ASSERT_TRUE(WriteFd(gadget->Far(), "SCAN-1\r"));
  ASSERT_EQ(OpenListening(), engine_error::kOk);
  ASSERT_TRUE(WriteFd(gadget->Far(), "SCAN-2\r"));
  loop.RunUntil([&] { return Blocks().size() >= 2; }, seconds(5));
  EXPECT_EQ(Blocks(), (std::vector<std::string>{"SCAN-1\r", "SCAN-2\r"}));
  EXPECT_EQ(Printable(Echoed()), "");
}

// A port another program left with a text terminal's settings (as the kernel's own are): what
// arrived before raw mode is dropped, as it was altered; what comes after is whole. Never a scan
// with its CR made LF, merged with the next.
TEST_F(AcmScanner, UnderTextSettingsWhatCameBeforeRawModeIsDroppedNotAltered) {
  {
    PortProbe probe(gadget->Node());
    termios t{};
    ASSERT_EQ(tcgetattr(probe.Fd(), &t), 0);
    t.c_lflag |= ICANON | ECHO | ECHOE | ISIG | IEXTEN;
    t.c_iflag |= ICRNL;
    t.c_oflag |= OPOST | ONLCR;
    ASSERT_EQ(tcsetattr(probe.Fd(), TCSANOW, &t), 0);
  }
  ASSERT_TRUE(WriteFd(gadget->Far(), "EARLY\r"));
  ASSERT_EQ(OpenListening(), engine_error::kOk);
  ASSERT_TRUE(WriteFd(gadget->Far(), "LATER\r"));
  loop.RunUntil([&] { return !Blocks().empty() && Blocks().back() == "LATER\r"; }, seconds(5));
  const std::vector<std::string> blocks = Blocks();
  ASSERT_FALSE(blocks.empty());
  EXPECT_EQ(blocks.back(), "LATER\r");
  for (const std::string& b : blocks) {
    EXPECT_TRUE(b == "EARLY\r" || b == "LATER\r") << Printable(b);
  }
  std::printf("under text settings: %zu block(s), the scanner got back \"%s\"\n", blocks.size(),
              Printable(Echoed()).c_str());
}

}  // namespace
