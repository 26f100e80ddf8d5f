// Escapes in Delimiter, Prefix and Postfix, and the device name rules.
#include "device/engine/settings.h"

#include <gtest/gtest.h>

#include <clocale>

#include "device/engine/device_name.h"
#include "device/typed_settings.h"

namespace {

struct EscapeCase {
  const char* text;
  std::string bytes;  // expected; unused when `error`
  bool error;
};

const EscapeCase kEscapes[] = {
    {"\\x0d\\x0a", "\r\n", false},
    {"\\x0D", "\r", false},
    {"a\\x41b", "aAb", false},
    {"\\xff\\x00", std::string("\xff\0", 2), false},
    {"\\", "\\", false},
    {"\\n", "\\n", false},
    {"\u20ac", "\xe2\x82\xac", false},  // other characters in the code page
    {"", "", false},
    {"\\x4", "", true},
    {"\\x", "", true},
    {"ab\\xZZ", "", true},
};

TEST(Escapes, Table) {
  std::setlocale(LC_ALL, "C.UTF-8");
  for (const EscapeCase& c : kEscapes) {
    std::string bytes = "unchanged";
    const EngineError e = ParseEscapes(c.text, Setting::delimiter, bytes);
    if (c.error) {
      EXPECT_EQ(e.number, engine_error::kBadEscape);
      EXPECT_NE(e.message.Text({}).find("delimiter \"" + std::string(c.text) + "\""),
                std::string::npos);
      EXPECT_EQ(bytes, "unchanged");
    } else {
      EXPECT_FALSE(e);
      EXPECT_EQ(bytes, c.bytes);
    }
  }
}

// The control's properties are UTF-16: the text between escapes goes to the device in the ANSI
// code page, and a position counts UTF-16 units, as the user's text has them.
TEST(Escapes, TheControlsTextIsInTheCodePageAndCountedInUtf16Units) {
  ControlSettings s;
  s.useDelimiter = true;
  s.delimiter = u"\u00e9\\x0d";
  std::string bytes;
  ASSERT_TRUE(std::setlocale(LC_ALL, "C.UTF-8"));
  EXPECT_FALSE(ParseReadDelimiter(s, bytes));
  EXPECT_EQ(bytes, "\xc3\xa9\r");
  if (std::setlocale(LC_ALL, "de_DE.iso88591")) {
    EXPECT_FALSE(ParseReadDelimiter(s, bytes));
    EXPECT_EQ(bytes, "\xe9\r");
  }
  std::setlocale(LC_ALL, "C.UTF-8");
  s.delimiter = u"\U0001F600\u00e9\\x4";
  const EngineError e = ParseReadDelimiter(s, bytes);
  EXPECT_EQ(e.number, engine_error::kBadEscape);
  EXPECT_NE(e.message.Text({}).find("has \\x at position 4 "), std::string::npos)
      << e.message.Text({});
}

struct NameCase {
  const char* name;
  const char* path;  // nullptr: refused
};

const NameCase kNames[] = {
    {"COM1", "/dev/ttyS0"},
    {"com12", "/dev/ttyS11"},
    {"ttyUSB0", "/dev/ttyUSB0"},
    {"/dev/serial/by-id/usb-x", "/dev/serial/by-id/usb-x"},
    {"COMX", "/dev/COMX"},
    {"COM0", nullptr},
    {"", nullptr},
};

TEST(DeviceNames, Table) {
  for (const NameCase& c : kNames) {
    std::string path;
    const EngineError e = DevicePathFromName(c.name, path);
    if (c.path) {
      EXPECT_FALSE(e);
      EXPECT_EQ(path, c.path);
    } else {
      EXPECT_EQ(e.number, engine_error::kBadDevice);
    }
  }
}

}  // namespace
