// Every numeric setting out of range or not a number, set through the control's properties:
// the call that uses it fails with the setting's own error number and a text naming the setting
// and the value, and nothing is applied: the port keeps its settings, nothing is read.
#include <termios.h>

#include <variant>

#include "control_fixture.h"

namespace {

// The call that needs the setting: Open on the serial port, StartListen on a port already open, or
// Open as a TCP client.
enum class Use { kOpen, kStartListen, kOpenTcp };

struct BadSetting {
  const char* name;
  DISPID id;
  // Holds a number or a text to suit the property, and Set picks SetInt or SetText by it. The
  // expected message differs likewise: Baud "0" has quotes, IOType 0 has none.
  std::variant<LONG, const char16_t*> value;
  Use use;
  LONG number;
  const char16_t* says;
};

void PrintTo(const BadSetting& c, std::ostream* os) {
  *os << "says " << testing::PrintToString(c.says);
}

// Pairs such as Data 4 and 9 or IOType 0 and 4 try both ends of a range, and the Baud of
// 99999999999 does not fit in 32 bits. Timeout appears twice because StartListen and a TCP Open
// both check it.
const BadSetting kBadSettings[] = {
    {"BaudLetters", dispid::Baud, u"fast", Use::kOpen, engine_error::kBadBaud, u"Baud \"fast\""},
    {"BaudZero", dispid::Baud, u"0", Use::kOpen, engine_error::kBadBaud, u"Baud \"0\""},
    {"BaudNegative", dispid::Baud, u"-9600", Use::kOpen, engine_error::kBadBaud, u"Baud \"-9600\""},
    {"BaudTooLarge", dispid::Baud, u"99999999999", Use::kOpen, engine_error::kBadBaud,
     u"Baud \"99999999999\""},
    {"BaudEmpty", dispid::Baud, u"", Use::kOpen, engine_error::kBadBaud, u"Baud \"\""},
    {"DataFour", dispid::Data, u"4", Use::kOpen, engine_error::kBadData, u"Data \"4\""},
    {"DataNine", dispid::Data, u"9", Use::kOpen, engine_error::kBadData, u"Data \"9\""},
    {"DataWord", dispid::Data, u"eight", Use::kOpen, engine_error::kBadData, u"Data \"eight\""},
    {"StopZero", dispid::Stop, u"0", Use::kOpen, engine_error::kBadStop, u"Stop \"0\""},
    {"StopThree", dispid::Stop, u"3", Use::kOpen, engine_error::kBadStop, u"Stop \"3\""},
    {"StopOneAndAHalf", dispid::Stop, u"1.5", Use::kOpen, engine_error::kBadStop, u"Stop \"1.5\""},
    {"ParityX", dispid::Parity, u"X", Use::kOpen, engine_error::kBadParity, u"Parity \"X\""},
    {"ParityEmpty", dispid::Parity, u"", Use::kOpen, engine_error::kBadParity, u"Parity \"\""},
    {"ParityDigit", dispid::Parity, u"0", Use::kOpen, engine_error::kBadParity, u"Parity \"0\""},
    {"IOTypeZero", dispid::IOType, LONG{0}, Use::kOpen, engine_error::kBadIOType, u"IOType 0"},
    {"IOTypeFour", dispid::IOType, LONG{4}, Use::kOpen, engine_error::kBadIOType, u"IOType 4"},
    {"IOTypeNegative", dispid::IOType, LONG{-1}, Use::kOpen, engine_error::kBadIOType,
     u"IOType -1"},
    {"NoOfBytesZero", dispid::NoOfBytes, LONG{0}, Use::kStartListen, engine_error::kBadNoOfBytes,
     u"NoOfBytes 0"},
    {"NoOfBytesNegative", dispid::NoOfBytes, LONG{-5}, Use::kStartListen,
     engine_error::kBadNoOfBytes, u"NoOfBytes -5"},
    {"TimeoutNegativeListening", dispid::Timeout, LONG{-1}, Use::kStartListen,
     engine_error::kBadTimeout, u"Timeout -1"},
    {"TimeoutNegativeConnecting", dispid::Timeout, LONG{-1}, Use::kOpenTcp,
     engine_error::kBadTimeout, u"Timeout -1"},
};

class BadSettingTable : public ControlOnPty, public testing::WithParamInterface<BadSetting> {
 protected:
  void Set(const BadSetting& c) {
    // get_if gives null when the variant holds a text, so the else branch can take the text
    // without a further check.
    if (const LONG* n = std::get_if<LONG>(&c.value)) {
      SetInt(c.id, *n);
    } else {
      SetText(c.id, std::get<const char16_t*>(c.value));
    }
  }
};

// Compares the four flag words and the output speed one by one; the control characters take no
// part.
bool SameTermios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && cfgetospeed(&a) == cfgetospeed(&b);
}

TEST_P(BadSettingTable, RefusedWithTheSettingNamedAndNothingApplied) {
  const BadSetting& c = GetParam();
  termios before{}, after{};
  // On Linux the master of a pseudo-terminal reports the settings of its slave side, so the test
  // can read them without opening the port itself.
  ASSERT_EQ(tcgetattr(pty.master, &before), 0);
  LONG rc = -1;
  if (c.use == Use::kOpen) {
    // The device is a good one, so the refusal can be put down to the setting under test.
    SetText(dispid::Device, pty.Device());
    Set(c);
    rc = control->Open();
    EXPECT_FALSE(IsOpen());
  } else if (c.use == Use::kOpenTcp) {
    SetInt(dispid::IOType, kIOTypeTcpClient);
    SetText(dispid::Host, u"127.0.0.1");
    SetText(dispid::Service, u"7");
    // Comes after a complete, valid peer, so that Timeout is the one thing wrong when Open runs.
    Set(c);
    rc = control->Open();
    EXPECT_FALSE(IsOpen());
  } else {
    OpenPty();
    // Opening the port may change its settings, so the reading taken at the start no longer
    // serves; with it, the final comparison could blame StartListen for what Open did.
    ASSERT_EQ(tcgetattr(pty.master, &before), 0);
    Set(c);
    // Sent before StartListen, so the bytes are waiting when it is refused; getting all four back
    // below shows that it took none.
    pty.Send("kept");
    rc = control->StartListen();
    // Unlike a refused Open, a refused StartListen leaves the port open and usable.
    EXPECT_TRUE(IsOpen());
    EXPECT_EQ(loop.WatchCount(), 0u) << "listening began after all";
    LONG readRc = -1;
    EXPECT_EQ(ReadText(4, 1000, readRc), u"kept") << "the refused StartListen took the bytes";
  }
  EXPECT_EQ(rc, c.number) << Narrow(ErrorText(rc));
  const std::u16string text = ErrorText(rc);
  EXPECT_TRUE(Contains(text, c.says)) << Narrow(text);
  ASSERT_EQ(tcgetattr(pty.master, &after), 0);
  EXPECT_TRUE(SameTermios(before, after)) << "the port's settings changed";
  EXPECT_TRUE(loop.Events(EventKind::kData).empty());
}

INSTANTIATE_TEST_SUITE_P(Reliability, BadSettingTable, testing::ValuesIn(kBadSettings),
                         [](const auto& info) { return std::string(info.param.name); });

// A number property given a text: the property refuses it and keeps its value.
TEST_F(ControlOnPty, NumberPropertiesRefuseTextAndKeepTheirValue) {
  for (const DISPID id : {dispid::IOType, dispid::NoOfBytes, dispid::Timeout}) {
    const LONG was = Int(id);
    // Starts with digits, so a lax conversion that took 12 and dropped the rest would be refused
    // here too.
    OleVariant text{u"12abc"};
    EXPECT_EQ(control->SetProperty(id, &text.Get()), DISP_E_TYPEMISMATCH) << "property " << id;
    EXPECT_EQ(Int(id), was) << "property " << id;
  }
}

}  // namespace
