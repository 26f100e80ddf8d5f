// The field checks of the settings dialog: each bad value is refused with a message naming the
// field and saying what to give instead; good values pass.
#include "device/dialog/settings_checks.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

namespace sc = settings_checks;

namespace {

// One row of the table. The check is held as a function so that it runs inside the test and not
// while the table is built.
struct Case {
  // Also becomes the test's name, so it must stay unique once its other characters have turned
  // into underscores.
  const char* what;
  std::function<std::string()> check;
  const char* expectedInMessage;  // null: the value is good
};

// Has no state of its own; it only ties the Case parameter to TEST_P.
class FieldCheck : public testing::TestWithParam<Case> {};

// An empty message is how a check says the value is good, so a good row needs exactly "" and a bad
// row needs its fragment somewhere in the message.
TEST_P(FieldCheck, RefusesWithAMessageOrPasses) {
  const Case& c = GetParam();
  const std::string message = c.check();
  if (!c.expectedInMessage) {
    EXPECT_EQ(message, "") << c.what;
  } else {
    EXPECT_NE(message.find(c.expectedInMessage), std::string::npos) << c.what << ": " << message;
  }
}

// CheckInt needs a place for the number; the table looks only at the message.
long sink = 0;

// Rows sit on both sides of a limit where there is one: service 65535 passes and 65536 is refused,
// and a count of 1 passes where 0 does not. The third argument of CheckInt is the least value
// allowed, so 0 is good for Timeout but not for No. of bytes. 2147483648 is one more than a signed
// 32-bit integer holds. Positions in escape messages count from 1: in ab\x4 the backslash is the
// third character. Blanks around a baud rate are accepted, but one inside a host name is not.
INSTANTIATE_TEST_SUITE_P(
    Fields, FieldCheck,
    testing::Values(
        Case{"device path", [] { return sc::CheckDevice("/dev/ttyUSB0"); }, nullptr},
        Case{"device blank", [] { return sc::CheckDevice("  "); }, "Device is empty"},
        Case{"baud standard", [] { return sc::CheckBaud("115200"); }, nullptr},
        Case{"baud odd rate", [] { return sc::CheckBaud(" 250000 "); }, nullptr},
        Case{"baud zero", [] { return sc::CheckBaud("0"); }, "Baud \"0\""},
        Case{"baud letters", [] { return sc::CheckBaud("96O0"); }, "positive whole number"},
        Case{"baud negative", [] { return sc::CheckBaud("-9600"); }, "Baud"},
        Case{"baud too big", [] { return sc::CheckBaud("99999999999"); }, "Baud"},
        Case{"data 5", [] { return sc::CheckData("5"); }, nullptr},
        Case{"data 9", [] { return sc::CheckData("9"); }, "Use 5, 6, 7 or 8"},
        Case{"data 4", [] { return sc::CheckData("4"); }, "Data \"4\""},
        Case{"stop 2", [] { return sc::CheckStop("2"); }, nullptr},
        Case{"stop 1.5", [] { return sc::CheckStop("1.5"); }, "Use 1 or 2"},
        Case{"stop 0", [] { return sc::CheckStop("0"); }, "Stop"},
        Case{"parity letter", [] { return sc::CheckParity("e"); }, nullptr},
        Case{"parity word", [] { return sc::CheckParity("Space"); }, nullptr},
        Case{"parity bad", [] { return sc::CheckParity("X"); }, "N (none), E (even)"},
        Case{"parity empty", [] { return sc::CheckParity(""); }, "Parity"},
        Case{"dtr/dsr on", [] { return sc::CheckDtrDsr(true); }, "no DTR/DSR handshake"},
        Case{"host name", [] { return sc::CheckHost("localhost"); }, nullptr},
        Case{"host empty", [] { return sc::CheckHost(""); }, "Host is empty"},
        Case{"host two words", [] { return sc::CheckHost("a b"); }, "blank"},
        Case{"service port", [] { return sc::CheckService("4001"); }, nullptr},
        Case{"service max", [] { return sc::CheckService("65535"); }, nullptr},
        Case{"service name", [] { return sc::CheckService("telnet"); }, nullptr},
        Case{"service 0", [] { return sc::CheckService("0"); }, "1 to 65535"},
        Case{"service 65536", [] { return sc::CheckService("65536"); }, "1 to 65535"},
        Case{"service unknown", [] { return sc::CheckService("no-such-svc"); }, "/etc/services"},
        Case{"service empty", [] { return sc::CheckService(""); }, "Service is empty"},
        Case{"bytes 1", [] { return sc::CheckInt("No. of bytes", "1", 1, &sink); }, nullptr},
        Case{"bytes 0", [] { return sc::CheckInt("No. of bytes", "0", 1, &sink); },
             "No. of bytes \"0\" is not valid. Give a whole number of at least 1."},
        Case{"timeout 0", [] { return sc::CheckInt("Timeout", "0", 0, &sink); }, nullptr},
        Case{"timeout -1", [] { return sc::CheckInt("Timeout", "-1", 0, &sink); }, "0 or more"},
        Case{"timeout overflow", [] { return sc::CheckInt("Timeout", "2147483648", 0, &sink); },
             "Timeout"},
        Case{"escapes good", [] { return sc::CheckEscapes("Delimiter", "\\x0d\\x0AEnd\\n"); },
             nullptr},
        Case{"escape one digit", [] { return sc::CheckEscapes("Prefix", "ab\\x4"); },
             "Prefix \"ab\\x4\" has \\x at position 3"},
        Case{"escape not hex", [] { return sc::CheckEscapes("Postfix", "\\xg0"); },
             "two hex digits"},
        Case{"delimiter needed", [] { return sc::CheckDelimiterUse(true, ""); },
             "Delimiter is empty"},
        Case{"delimiter unused", [] { return sc::CheckDelimiterUse(false, ""); }, nullptr}),
    [](const testing::TestParamInfo<Case>& info) {
      // GoogleTest allows only letters, digits and underscores in these names, so "stop 1.5"
      // becomes stop_1_5 and "dtr/dsr on" becomes dtr_dsr_on.
      std::string name;
      for (const char* p = info.param.what; *p; ++p) {
        // The cast matters because std::isalnum is undefined for a negative char.
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      }
      return name;
    });

// Letters and whole words both count, in either case and with blanks around them. "Nonsense"
// begins with N but gives the empty string, so matching the first letter alone would not do.
TEST(ParityLetter, GivesTheLetterOfEachSpelling) {
  EXPECT_EQ(sc::ParityLetter("none"), "N");
  EXPECT_EQ(sc::ParityLetter("O"), "O");
  EXPECT_EQ(sc::ParityLetter(" Mark "), "M");
  EXPECT_EQ(sc::ParityLetter("Nonsense"), "");
}

}  // namespace
