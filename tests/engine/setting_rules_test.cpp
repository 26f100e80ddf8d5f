// The rule of each setting, as Open, StartListen and the settings dialog ask it: each bad value
// is refused with a message naming the setting and saying what to give instead; good values pass.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>

#include "device/engine/device_name.h"
#include "device/engine/settings.h"
#include "platform/win/codepage.h"

namespace {

struct Case {
  const char* what;
  std::function<EngineError()> check;
  const char16_t* expectedInMessage;  // null: the value is good
};

void PrintTo(const Case& c, std::ostream* os) {
  if (c.expectedInMessage) {
    *os << "refused with " << testing::PrintToString(c.expectedInMessage);
  } else {
    *os << "passes";
  }
}

class SettingRule : public testing::TestWithParam<Case> {};

TEST_P(SettingRule, RefusesWithAMessageOrPasses) {
  const Case& c = GetParam();
  const EngineError e = c.check();
  if (!c.expectedInMessage) {
    EXPECT_FALSE(e) << c.what;
  } else {
    EXPECT_TRUE(e) << c.what;
    EXPECT_NE(e.message.Text({}).find(c.expectedInMessage), std::u16string::npos) << c.what;
  }
}

std::string path, bytes;
unsigned baud = 0;
int bits = 0;
Parity parity = Parity::kNone;

INSTANTIATE_TEST_SUITE_P(
    Settings, SettingRule,
    testing::Values(
        Case{"device path", [] { return DevicePathFromName(u"/dev/ttyUSB0", path); }, nullptr},
        Case{"device empty", [] { return DevicePathFromName(u"", path); }, u"device is empty"},
        Case{"baud standard", [] { return ParseBaud(u"115200", baud); }, nullptr},
        Case{"baud odd rate", [] { return ParseBaud(u"250000", baud); }, nullptr},
        Case{"baud zero", [] { return ParseBaud(u"0", baud); }, u"baud \"0\""},
        Case{"baud letters", [] { return ParseBaud(u"96O0", baud); }, u"positive whole number"},
        Case{"baud negative", [] { return ParseBaud(u"-9600", baud); }, u"baud"},
        Case{"baud too big", [] { return ParseBaud(u"99999999999", baud); }, u"baud"},
        Case{"data 5", [] { return ParseDataBits(u"5", bits); }, nullptr},
        Case{"data 9", [] { return ParseDataBits(u"9", bits); }, u"Use 5, 6, 7 or 8"},
        Case{"data 4", [] { return ParseDataBits(u"4", bits); }, u"data \"4\""},
        Case{"stop 2", [] { return ParseStopBits(u"2", bits); }, nullptr},
        Case{"stop 1.5", [] { return ParseStopBits(u"1.5", bits); }, u"Use 1 or 2"},
        Case{"stop 0", [] { return ParseStopBits(u"0", bits); }, u"stop"},
        Case{"parity letter", [] { return ParseParity(u"e", parity); }, nullptr},
        Case{"parity word", [] { return ParseParity(u"Space", parity); }, nullptr},
        Case{"parity bad", [] { return ParseParity(u"X", parity); }, u"N (none), E (even)"},
        Case{"parity empty", [] { return ParseParity(u"", parity); }, u"parity"},
        Case{"dtr/dsr on", [] { return CheckDtrDsr(true); }, u"no DTR/DSR handshake"},
        Case{"host name", [] { return CheckHost(u"localhost"); }, nullptr},
        Case{"host empty", [] { return CheckHost(u""); }, u"No host is set"},
        Case{"host two words", [] { return CheckHost(u"a b"); }, u"blank"},
        Case{"service port", [] { return CheckService(u"4001"); }, nullptr},
        Case{"service max", [] { return CheckService(u"65535"); }, nullptr},
        Case{"service name", [] { return CheckService(u"telnet"); }, nullptr},
        Case{"service 0", [] { return CheckService(u"0"); }, u"1 to 65535"},
        Case{"service 65536", [] { return CheckService(u"65536"); }, u"1 to 65535"},
        Case{"service unknown", [] { return CheckService(u"no-such-svc"); }, u"/etc/services"},
        Case{"service empty", [] { return CheckService(u""); }, u"No service is set"},
        Case{"bytes 1", [] { return CheckNoOfBytes(1); }, nullptr},
        Case{"bytes 0", [] { return CheckNoOfBytes(0); },
             u"noOfBytes 0 is not a valid block size. Give at least 1."},
        Case{"timeout 0", [] { return CheckTimeout(0, false); }, nullptr},
        Case{"timeout -1", [] { return CheckTimeout(-1, false); }, u"0 or more"},
        Case{"timeout -1 infinite", [] { return CheckTimeout(-1, true); }, nullptr},
        Case{"escapes good",
             [] { return ParseEscapes(u"\\x0d\\x0AEnd\\n", Setting::delimiter, bytes); }, nullptr},
        Case{"escape one digit", [] { return ParseEscapes(u"ab\\x4", Setting::prefix, bytes); },
             u"prefix \"ab\\x4\" has \\x at position 3"},
        Case{"escape not hex", [] { return ParseEscapes(u"\\xg0", Setting::postfix, bytes); },
             u"two hex digits"},
        Case{"delimiter needed", [] { return CheckDelimiterUse(true, ""); }, u"delimiter is empty"},
        Case{"delimiter unused", [] { return CheckDelimiterUse(false, ""); }, nullptr}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      }
      return name;
    });

// Each refusal says which setting it was, so that each front end can name it its own way.
TEST(SettingRule, SaysWhichSettingItRefused) {
  const struct {
    EngineError error;
    Setting setting;
  } kCases[] = {
      {DevicePathFromName(u"COM0", path), Setting::device},
      {ParseBaud(u"0", baud), Setting::baud},
      {ParseDataBits(u"9", bits), Setting::data},
      {ParseStopBits(u"3", bits), Setting::stop},
      {ParseParity(u"X", parity), Setting::parity},
      {CheckDtrDsr(true), Setting::dtrDsr},
      {CheckHost(u""), Setting::host},
      {CheckService(u"0"), Setting::service},
      {CheckNoOfBytes(0), Setting::noOfBytes},
      {CheckTimeout(-1, false), Setting::timeout},
      {ParseEscapes(u"\\x4", Setting::postfix, bytes), Setting::postfix},
      {CheckDelimiterUse(true, ""), Setting::delimiter},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.error.setting, c.setting) << WideToAnsi(FieldName(c.setting));
    // Named by whoever shows the message; without names, by the field.
    const std::u16string named =
        c.error.message.Text([](Setting s) { return u"<" + FieldName(s) + u">"; });
    EXPECT_NE(named.find(u"<" + FieldName(c.setting) + u">"), std::u16string::npos)
        << WideToAnsi(named);
  }
  EXPECT_EQ(
      CheckTimeout(-5, false).message.Text([](Setting s) { return u"<" + FieldName(s) + u">"; }),
      u"<timeout> -5 ms is negative. Give 0 or more, or set <timeoutInfinite>.");
}

TEST(ParseParity, TakesEachSpellingInAnyCase) {
  const struct {
    const char16_t* text;
    Parity parity;
  } kSpellings[] = {{u"none", Parity::kNone}, {u"O", Parity::kOdd}, {u"Mark", Parity::kMark}};
  for (const auto& s : kSpellings) {
    Parity p = Parity::kEven;
    EXPECT_FALSE(ParseParity(s.text, p));
    EXPECT_EQ(p, s.parity);
  }
  EXPECT_TRUE(ParseParity(u"Nonsense", parity));
}

}  // namespace
