// The rule of each setting, as Open, StartListen and the settings dialog ask it: each bad value
// is refused with a message naming the setting and saying what to give instead; good values pass.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>

#include "device/engine/device_name.h"
#include "device/engine/settings.h"

namespace {

// One question to a rule and the answer expected. The rules are called directly, without an engine
// or a port, and the same test body handles refusals and passes, told apart by expectedInMessage.
struct Case {
  const char* what;
  // A function rather than a finished result, so the rule runs inside its own test and not while
  // the table is being built.
  std::function<EngineError()> check;
  const char* expectedInMessage;  // null: the value is good
};

void PrintTo(const Case& c, std::ostream* os) {
  // A null char pointer must not be streamed as text, so a good value gets its own wording.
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
    // An EngineError converts to true when it holds a refusal, so false means the value passed.
    EXPECT_FALSE(e) << c.what;
  } else {
    EXPECT_TRUE(e) << c.what;
    // With an empty naming function the message uses the plain field names, which is why the table
    // can look for text such as baud "0".
    EXPECT_NE(e.message.Text({}).find(c.expectedInMessage), std::string::npos) << c.what;
  }
}

// Places for the parsers to put their results. They are at namespace scope so that the lambdas
// reach them without a capture. No test here compares them, so what an earlier case left behind
// does not matter.
std::string path, bytes;
unsigned baud = 0;
int bits = 0;
porvane2::Parity parity = porvane2::Parity::none;

// Limits are tested from both sides where there are two: service 65535 passes and 65536 is
// refused, data 5 passes and 4 is refused. "96O0" holds a letter O, and 99999999999 does not fit
// in 32 bits. Positions in escapes count from 1: in ab\x4 the backslash is the third character.
// Timeout -1 is refused or passes by the second argument alone.
INSTANTIATE_TEST_SUITE_P(
    Settings, SettingRule,
    testing::Values(
        Case{"device path", [] { return DevicePathFromName("/dev/ttyUSB0", path); }, nullptr},
        Case{"device empty", [] { return DevicePathFromName("", path); }, "device is empty"},
        Case{"baud standard", [] { return ParseBaud("115200", baud); }, nullptr},
        Case{"baud odd rate", [] { return ParseBaud("250000", baud); }, nullptr},
        Case{"baud zero", [] { return ParseBaud("0", baud); }, "baud \"0\""},
        Case{"baud letters", [] { return ParseBaud("96O0", baud); }, "positive whole number"},
        Case{"baud negative", [] { return ParseBaud("-9600", baud); }, "baud"},
        Case{"baud too big", [] { return ParseBaud("99999999999", baud); }, "baud"},
        Case{"data 5", [] { return ParseDataBits("5", bits); }, nullptr},
        Case{"data 9", [] { return ParseDataBits("9", bits); }, "Use 5, 6, 7 or 8"},
        Case{"data 4", [] { return ParseDataBits("4", bits); }, "data \"4\""},
        Case{"stop 2", [] { return ParseStopBits("2", bits); }, nullptr},
        Case{"stop 1.5", [] { return ParseStopBits("1.5", bits); }, "Use 1 or 2"},
        Case{"stop 0", [] { return ParseStopBits("0", bits); }, "stop"},
        Case{"parity letter", [] { return ParseParity("e", parity); }, nullptr},
        Case{"parity word", [] { return ParseParity("Space", parity); }, nullptr},
        Case{"parity bad", [] { return ParseParity("X", parity); }, "N (none), E (even)"},
        Case{"parity empty", [] { return ParseParity("", parity); }, "parity"},
        Case{"dtr/dsr on", [] { return CheckDtrDsr(true); }, "no DTR/DSR handshake"},
        Case{"host name", [] { return CheckHost("localhost"); }, nullptr},
        Case{"host empty", [] { return CheckHost(""); }, "No host is set"},
        Case{"host two words", [] { return CheckHost("a b"); }, "blank"},
        Case{"service port", [] { return CheckService("4001"); }, nullptr},
        Case{"service max", [] { return CheckService("65535"); }, nullptr},
        Case{"service name", [] { return CheckService("telnet"); }, nullptr},
        Case{"service 0", [] { return CheckService("0"); }, "1 to 65535"},
        Case{"service 65536", [] { return CheckService("65536"); }, "1 to 65535"},
        Case{"service unknown", [] { return CheckService("no-such-svc"); }, "/etc/services"},
        Case{"service empty", [] { return CheckService(""); }, "No service is set"},
        Case{"bytes 1", [] { return CheckNoOfBytes(1); }, nullptr},
        Case{"bytes 0", [] { return CheckNoOfBytes(0); },
             "noOfBytes 0 is not a valid block size. Give at least 1."},
        Case{"timeout 0", [] { return CheckTimeout(0, false); }, nullptr},
        Case{"timeout -1", [] { return CheckTimeout(-1, false); }, "0 or more"},
        Case{"timeout -1 infinite", [] { return CheckTimeout(-1, true); }, nullptr},
        Case{"escapes good",
             [] { return ParseEscapes("\\x0d\\x0AEnd\\n", Setting::delimiter, bytes); }, nullptr},
        Case{"escape one digit", [] { return ParseEscapes("ab\\x4", Setting::prefix, bytes); },
             "prefix \"ab\\x4\" has \\x at position 3"},
        Case{"escape not hex", [] { return ParseEscapes("\\xg0", Setting::postfix, bytes); },
             "two hex digits"},
        Case{"delimiter needed", [] { return CheckDelimiterUse(true, ""); }, "delimiter is empty"},
        Case{"delimiter unused", [] { return CheckDelimiterUse(false, ""); }, nullptr}),
    [](const testing::TestParamInfo<Case>& info) {
      // Test names allow no blanks or punctuation, so "stop 1.5" becomes stop_1_5. Two
      // descriptions that differ only in such characters would give the same name, which
      // GoogleTest rejects.
      std::string name;
      for (const char* p = info.param.what; *p; ++p) {
        // The cast matters because isalnum is undefined for a negative char.
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      }
      return name;
    });

// Each refusal says which setting it was, so that each front end can name it its own way.
TEST(SettingRule, SaysWhichSettingItRefused) {
  // The rules run while this array is initialised, so every refusal is already there when the loop
  // starts. Each row needs a value that its rule refuses, or there would be no setting to compare.
  const struct {
    EngineError error;
    Setting setting;
  } kCases[] = {
      {DevicePathFromName("COM0", path), Setting::device},
      {ParseBaud("0", baud), Setting::baud},
      {ParseDataBits("9", bits), Setting::data},
      {ParseStopBits("3", bits), Setting::stop},
      {ParseParity("X", parity), Setting::parity},
      {CheckDtrDsr(true), Setting::dtrDsr},
      {CheckHost(""), Setting::host},
      {CheckService("0"), Setting::service},
      {CheckNoOfBytes(0), Setting::noOfBytes},
      {CheckTimeout(-1, false), Setting::timeout},
      {ParseEscapes("\\x4", Setting::postfix, bytes), Setting::postfix},
      {CheckDelimiterUse(true, ""), Setting::delimiter},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.error.setting, c.setting) << FieldName(c.setting);
    // Named by whoever shows the message; without names, by the field.
    const std::string named =
        c.error.message.Text([](Setting s) { return "<" + FieldName(s) + ">"; });
    // The angle brackets come only from the naming function, so finding them proves that the
    // message asked for the name instead of having it written in.
    EXPECT_NE(named.find("<" + FieldName(c.setting) + ">"), std::string::npos) << named;
  }
  // This message names two settings, the refused one and the one that would allow the value. Both
  // have to go through the naming function.
  EXPECT_EQ(
      CheckTimeout(-5, false).message.Text([](Setting s) { return "<" + FieldName(s) + ">"; }),
      "<timeout> -5 ms is negative. Give 0 or more, or set <timeoutInfinite>.");
}

TEST(ParseParity, TakesEachSpellingInAnyCase) {
  const struct {
    const char* text;
    porvane2::Parity parity;
  } kSpellings[] = {{"none", porvane2::Parity::none},
                    {"O", porvane2::Parity::odd},
                    {"Mark", porvane2::Parity::mark}};
  for (const auto& s : kSpellings) {
    // Starts as even, which no row expects, so a call that reported success but stored nothing
    // would fail the comparison.
    porvane2::Parity p = porvane2::Parity::even;
    EXPECT_FALSE(ParseParity(s.text, p));
    EXPECT_EQ(p, s.parity);
  }
  // Begins with N like a good spelling, so a parser that looked only at the first letter would
  // take it for none.
  EXPECT_TRUE(ParseParity("Nonsense", parity));
}

}  // namespace
