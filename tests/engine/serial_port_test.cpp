// The serial settings as the other side of the line sees them, refusals, locking, restoring.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <system_error>

#include "engine_fixture.h"
#include "porvane2/error.h"
#include "termios2_probe.h"

namespace {

// A pseudo-terminal always reads back 8 data bits and no parity enable (its driver forces them;
// there is no wire), so the table checks those only where they reach it: stop bits, odd, mark
// and space (PARODD, CMSPAR), handshake, rate and raw mode.
struct SettingsCase {
  // Becomes the last part of the generated test's name, so it must be unique in the table and made
  // of letters, digits or underscores, as GoogleTest requires.
  const char* name;
  const char16_t *baud, *data, *stop, *parity;
  bool xonXoff, rtsCts;
  // The zero also picks the branch at the end of the test, so a row with B0, which is zero too,
  // would be checked as a custom rate.
  speed_t speed;  // B... for a standard rate, 0 for a custom one
  // Compared only when speed is 0; rows with a standard rate leave it 0.
  unsigned customRate;
  // Both masks apply to c_cflag alone. A flag in neither mask is not checked by its row: RtsCts,
  // for example, asks only that CRTSCTS is set.
  tcflag_t setFlags, clearFlags;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter.
// Without it the struct would be printed as raw bytes.
void PrintTo(const SettingsCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.baud) << " " << testing::PrintToString(c.data) << " "
      << testing::PrintToString(c.stop) << " " << testing::PrintToString(c.parity);
}

// Mark and space differ only in PARODD, CMSPAR being set for both, so the Mark row requires both
// flags and the Space row requires PARODD clear. Even7E2 asks for no PARENB, since a
// pseudo-terminal would not show it. The "o" of Odd115200 covers the lower-case spelling, and
// OddCustomRate is the row that turns XON/XOFF on.
const SettingsCase kSettings[] = {
    {"Default9600_8N1", u"9600", u"8", u"1", u"N", false, false, B9600, 0, 0,
     PARENB | CSTOPB | CRTSCTS | PARODD | CMSPAR},
    {"Even7E2", u"19200", u"7", u"2", u"E", false, false, B19200, 0, CSTOPB, PARODD | CMSPAR},
    {"Odd115200", u"115200", u"8", u"1", u"o", false, false, B115200, 0, PARODD, CMSPAR},
    {"Mark", u"2400", u"6", u"1", u"M", false, false, B2400, 0, CMSPAR | PARODD, 0},
    {"Space5Bits", u"1200", u"5", u"1", u"S", false, false, B1200, 0, CMSPAR, PARODD},
    {"RtsCts", u"57600", u"8", u"1", u"N", false, true, B57600, 0, CRTSCTS, 0},
    {"CustomRate", u"250000", u"8", u"1", u"N", false, false, 0, 250000, 0, CSTOPB},
    {"OddCustomRate", u"31337", u"8", u"2", u"N", true, false, 0, 31337, CSTOPB, 0},
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one from EngineOnPty.
class SerialSettingsTable : public EngineOnPty, public testing::WithParamInterface<SettingsCase> {};

TEST_P(SerialSettingsTable, AppliedInRawModeAsSeenFromTheOtherSide) {
  const SettingsCase& c = GetParam();
  // Starts from settings that fit this pseudo-terminal and replaces just the line parameters, so a
  // row need not name the device.
  ControlSettings s = PtySettings();
  s.baud = c.baud;
  s.data = c.data;
  s.stop = c.stop;
  s.parity = c.parity;
  s.xonXoff = c.xonXoff;
  s.rtsCts = c.rtsCts;
  OpenWith(s);

  termios t{};
  // On Linux both ends of a pseudo-terminal share one set of terminal settings, so asking the
  // master shows what the engine set on the slave.
  ASSERT_EQ(tcgetattr(pty.master, &t), 0);
  // Compared with the whole mask, not just with non-zero: for Mark, CMSPAR without PARODD must
  // fail.
  EXPECT_EQ(t.c_cflag & c.setFlags, c.setFlags);
  EXPECT_EQ(t.c_cflag & c.clearFlags, 0u);
  // CREAD turns the receiver on, and CLOCAL makes the port ignore the modem control lines, so a
  // missing carrier does not matter.
  EXPECT_TRUE(t.c_cflag & CREAD);
  EXPECT_TRUE(t.c_cflag & CLOCAL);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u) << "not raw";
  EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u) << "CR/LF translated";
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  // The mask leaves the flag's own bit value, not 1, so it has to become a bool before it can
  // equal xonXoff.
  EXPECT_EQ(static_cast<bool>(t.c_iflag & IXON), c.xonXoff);
  EXPECT_EQ(static_cast<bool>(t.c_iflag & IXOFF), c.xonXoff);

  Termios2View v;
  // The B... constants cannot express a rate such as 31337, so the numeric rates are read through
  // a separate probe of the same descriptor.
  ASSERT_TRUE(ProbeTermios2(pty.master, v));
  if (c.speed) {
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    // A standard rate must be set by its constant, not as a custom rate that happens to have the
    // same number.
    EXPECT_FALSE(v.customRate);
  } else {
    EXPECT_TRUE(v.customRate);
    EXPECT_EQ(v.ospeed, c.customRate);
    // Input and output rates are separate fields, and a custom rate has to reach both.
    EXPECT_EQ(v.ispeed, c.customRate);
  }
}

// Names each test after its row. By default GoogleTest would number them, and the numbers would
// shift when a row is inserted.
INSTANTIATE_TEST_SUITE_P(Serial, SerialSettingsTable, testing::ValuesIn(kSettings),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything; each edits the
  // settings it is handed.
  void (*change)(ControlSettings&);
  LONG error;
  // A fragment to be found anywhere in the message, not the full text. DataNine looks for the
  // refused value, DataFour for the values offered instead.
  const char16_t* inMessage;
};

void PrintTo(const BadCase& c, std::ostream* os) {
  *os << "says " << testing::PrintToString(c.inMessage);
}

// Each row spoils one setting of an otherwise usable set, so the error number can come from that
// setting alone. The device rows go from names refused by rule (empty, COM0) through paths that do
// not exist to /dev/null, which exists but is no terminal.
const BadCase kBad[] = {
    {"BaudNotNumber", [](ControlSettings& s) { s.baud = u"fast"; }, engine_error::kBadBaud,
     u"baud \"fast\""},
    {"BaudZero", [](ControlSettings& s) { s.baud = u"0"; }, engine_error::kBadBaud, u"\"0\""},
    {"BaudNegative", [](ControlSettings& s) { s.baud = u"-9600"; }, engine_error::kBadBaud,
     u"\"-9600\""},
    {"DataNine", [](ControlSettings& s) { s.data = u"9"; }, engine_error::kBadData, u"data \"9\""},
    {"DataFour", [](ControlSettings& s) { s.data = u"4"; }, engine_error::kBadData, u"5, 6, 7"},
    {"StopOneAndAHalf", [](ControlSettings& s) { s.stop = u"1.5"; }, engine_error::kBadStop,
     u"stop \"1.5\""},
    {"ParityUnknown", [](ControlSettings& s) { s.parity = u"X"; }, engine_error::kBadParity,
     u"parity \"X\""},
    {"DtrDsr", [](ControlSettings& s) { s.dtrDsr = true; }, engine_error::kDtrDsrUnsupported,
     u"Linux"},
    // Every kind of transport is offered, by number.
    {"IOTypeFour", [](ControlSettings& s) { s.ioType = 4; }, engine_error::kBadIOType,
     u"ioType 4 is not supported. Use 1 for a TCP client, 2 for a network serial port (RFC 2217) "
     u"or 3 for a serial port."},
    {"NoDevice", [](ControlSettings& s) { s.device = u""; }, engine_error::kBadDevice,
     u"device is empty"},
    {"Com0", [](ControlSettings& s) { s.device = u"COM0"; }, engine_error::kBadDevice, u"COM1"},
    {"Missing", [](ControlSettings& s) { s.device = u"/dev/porvane-no-such-port"; },
     engine_error::kDeviceNotFound, u"\"/dev/porvane-no-such-port\" was not found"},
    {"MissingWithBlanksAround", [](ControlSettings& s) { s.device = u"  /dev/pts/999999 "; },
     engine_error::kDeviceNotFound, u"Serial port \"  /dev/pts/999999 \" was not found"},
    // The name comes back as given: the engine's UTF-8 text keeps a byte outside UTF-8 (the
    // lone surrogate U+DCFF in the control's text) as that byte.
    {"MissingNamedOutsideAscii",
     [](ControlSettings& s) { s.device = u"/dev/porvane-n\u00e9-\xDCFF"; },
     engine_error::kDeviceNotFound, u"\"/dev/porvane-n\u00e9-\xDCFF\" was not found"},
    {"NotATerminal", [](ControlSettings& s) { s.device = u"/dev/null"; },
     engine_error::kNotASerialPort, u"\"/dev/null\" is not a serial port"},
};

class BadSettingsTable : public EngineOnPty, public testing::WithParamInterface<BadCase> {};

TEST_P(BadSettingsTable, RefusedWithTheSettingNamedAndNothingApplied) {
  const BadCase& c = GetParam();
  termios before{};
  // Taken before Open, as the reference for the check that a refusal leaves the port alone.
  ASSERT_EQ(tcgetattr(pty.master, &before), 0);
  ControlSettings s = PtySettings();
  c.change(s);
  engine->Configure(s);
  const LONG rc = engine->Open();
  EXPECT_EQ(rc, c.error);
  EXPECT_FALSE(engine->IsOpen());
  // Asked after the failure, so the text has the details of this very refusal, such as the bad
  // value in quotes.
  const std::u16string text = engine->TranslateErrorNo(rc);
  EXPECT_NE(text.find(c.inMessage), std::u16string::npos) << Narrow(text);
  termios after{};
  ASSERT_EQ(tcgetattr(pty.master, &after), 0);
  // Raw mode would clear ICANON and ECHO here, while stop bits, parity and rate would show in
  // c_cflag. The two fields together reveal settings that were applied before the refusal.
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
}

INSTANTIATE_TEST_SUITE_P(Serial, BadSettingsTable, testing::ValuesIn(kBad),
                         [](const auto& info) { return std::string(info.param.name); });

using SerialPortTest = EngineOnPty;

TEST_F(SerialPortTest, ClosingPutsBackThePreviousSettings) {
  termios before{};
  ASSERT_EQ(tcgetattr(pty.master, &before), 0);
  // Line editing, echo and 1200 baud are chosen to differ from what the engine sets (raw mode,
  // 250000 baud). If Close restored nothing, the comparisons below would fail.
  before.c_lflag |= ICANON | ECHO;
  cfsetspeed(&before, B1200);
  ASSERT_EQ(tcsetattr(pty.master, TCSANOW, &before), 0);
  ControlSettings s = PtySettings();
  // A custom rate is the harder one to undo: the old B1200 has to come back in place of a rate
  // that has no constant.
  s.baud = u"250000";
  OpenWith(s);
  EXPECT_EQ(engine->Close(), engine_error::kOk);
  termios after{};
  ASSERT_EQ(tcgetattr(pty.master, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(cfgetospeed(&after), B1200);
}

// What came while the port had a text terminal's settings was echoed and altered (CR made LF,
// held as a line): it is dropped at opening. Under raw settings it is kept, whole.
TEST_F(SerialPortTest, WhatCameBeforeOpeningIsDroppedUnderTextSettingsAndKeptUnderRaw) {
  // Sent before the engine opens the port, so these bytes pass through the text settings: the CR
  // would arrive as LF.
  pty.Send("early\r");  // a new pty has a text terminal's settings
  OpenWith(PtySettings());
  std::u16string data;
  // Ten bytes are asked for so that even a leftover piece of "early" would show up in data. An
  // empty result with a timeout means nothing was left.
  EXPECT_EQ(engine->Read(10, 300, data), engine_error::kReadTimeout);
  EXPECT_EQ(data, u"");
  pty.Send("later\r");
  // Exactly the six bytes sent, with the CR unchanged, which shows that dropping old input did not
  // harm what came after opening.
  EXPECT_EQ(engine->Read(6, 2000, data), engine_error::kOk);
  EXPECT_EQ(data, u"later\r");
  EXPECT_EQ(engine->Close(), engine_error::kOk);

  // The test opens the port itself to set raw mode, and keeps this descriptor until the engine has
  // opened too, so the port has an opener all the while. O_NOCTTY keeps it from becoming the
  // test's controlling terminal.
  const int slave = open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  termios raw{};
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  // Clears ICANON, ECHO and ICRNL among others, so the bytes sent next wait in the port unaltered
  // and without an echo.
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
  pty.Send("kept\r");
  OpenWith(PtySettings());
  close(slave);
  EXPECT_EQ(engine->Read(5, 2000, data), engine_error::kOk);
  EXPECT_EQ(data, u"kept\r");
}

TEST_F(SerialPortTest, PortHeldByAnotherProgramIsInUse) {
  const int other = open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  // A flock lock belongs to the open file description, not to the process. A second open of the
  // same port therefore conflicts even within this test, and can play the other program.
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  engine->Configure(PtySettings());
  const LONG rc = engine->Open();
  EXPECT_EQ(rc, engine_error::kDeviceInUse);
  EXPECT_FALSE(engine->IsOpen());
  const std::u16string text = engine->TranslateErrorNo(rc);
  EXPECT_NE(text.find(pty.Device()), std::u16string::npos) << Narrow(text);
  EXPECT_NE(text.find(u"in use"), std::u16string::npos) << Narrow(text);
  // The only descriptor of that open file description, so closing it gives up the lock.
  close(other);
  engine->Configure(PtySettings());
  EXPECT_EQ(engine->Open(), engine_error::kOk) << "lock released by the other program";
}

TEST_F(SerialPortTest, OpenTwiceFailsAndCloseTwiceDoesNot) {
  OpenWith(PtySettings());
  const LONG rc = engine->Open();
  EXPECT_EQ(rc, engine_error::kAlreadyOpen);
  EXPECT_NE(engine->TranslateErrorNo(rc).find(u"already open"), std::u16string::npos);
  // The refused second Open must not disturb the connection that the first one made.
  EXPECT_TRUE(engine->IsOpen());
  EXPECT_EQ(engine->Close(), engine_error::kOk);
  EXPECT_EQ(engine->Close(), engine_error::kOk);
  EXPECT_FALSE(engine->IsOpen());
  // Two calls of Close, one event: the second finds nothing open and reports success without
  // announcing it again.
  EXPECT_EQ(loop.Events(EventKind::kClose).size(), 1u);
}

// The engine's codes are the control's numbers; a failure is never taken for success.
TEST(EngineErrorCodes, AreTheControlsNumbers) {
  EXPECT_FALSE(ErrorCode(engine_error::kOk));
  EXPECT_EQ(ErrorCode(engine_error::kDisconnected), porvane2::errc::disconnected);
  EXPECT_EQ(ErrorNumber(porvane2::errc::read_timeout), engine_error::kReadTimeout);
  EXPECT_EQ(ErrorNumber({}), engine_error::kOk);
  // An error from another category has no number of its own here and becomes the general I/O
  // error. Timed_out does not turn into the read timeout, and above all not into kOk.
  EXPECT_EQ(ErrorNumber(std::make_error_code(std::errc::timed_out)), engine_error::kIoError);
}

TEST_F(SerialPortTest, ErrorTexts) {
  EXPECT_EQ(engine->TranslateErrorNo(9999), u"Unknown error number 9999");
  EXPECT_EQ(engine->TranslateErrorNo(-7), u"Unknown error number -7");
  // Before an error of a number happened, its general text.
  EXPECT_NE(engine->TranslateErrorNo(engine_error::kPermissionDenied).find(u"dialout"),
            std::u16string::npos);
  // The last error of a number carries its details.
  ControlSettings s = PtySettings();
  s.baud = u"x1";
  engine->Configure(s);
  engine->Open();
  s.baud = u"x2";
  engine->Configure(s);
  engine->Open();
  // Both Opens failed with the same number, so the text must quote "x2", the later value, and not
  // "x1".
  EXPECT_NE(engine->TranslateErrorNo(engine_error::kBadBaud).find(u"\"x2\""), std::u16string::npos);
}

}  // namespace

namespace {

// Opens the port through a link, then tries the port's own name from a second engine. A lock tied
// to the name used would let both in.
TEST_F(SerialPortTest, SymbolicLinkLeadsToThePortAndItsLock) {
  // A writable array, because mkdtemp replaces the six X characters in place.
  char dir[] = "/tmp/porvane-engine-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string link = std::string(dir) + "/by-id-port";
  ASSERT_EQ(symlink(pty.slavePath.c_str(), link.c_str()), 0);
  ControlSettings s = PtySettings();
  // Widens byte by byte, which is right only because the path is plain ASCII.
  s.device = std::u16string(link.begin(), link.end());
  // Differs from the default 9600, so reading B4800 at the master proves that the settings went
  // through the link to this port.
  s.baud = u"4800";
  OpenWith(s);
  termios t{};
  ASSERT_EQ(tcgetattr(pty.master, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), B4800);
  // The lock is on the port itself, so the port's own name is now in use.
  ControlEngine second(&loop);
  second.Configure(PtySettings());
  EXPECT_EQ(second.Open(), engine_error::kDeviceInUse);
  engine->Close();
  // The link has to go first, since rmdir removes only an empty directory.
  unlink(link.c_str());
  rmdir(dir);
}

}  // namespace
