// Escapes in Delimiter, Prefix and Postfix, and the device name rules.
#include "device/engine/settings.h"

#include <gtest/gtest.h>

#include <clocale>

#include "device/engine/device_name.h"

namespace {

struct EscapeCase {
  const char16_t* text;
  std::string bytes;  // expected; unused when `error`
  bool error;
};

const EscapeCase kEscapes[] = {
    {u"\\x0d\\x0a", "\r\n", false},
    {u"\\x0D", "\r", false},
    {u"a\\x41b", "aAb", false},
    {u"\\xff\\x00", std::string("\xff\0", 2), false},
    {u"\\", "\\", false},
    {u"\\n", "\\n", false},
    {u"\u20ac", "\xe2\x82\xac", false},  // other characters in the code page
    {u"", "", false},
    {u"\\x4", "", true},
    {u"\\x", "", true},
    {u"ab\\xZZ", "", true},
};

TEST(Escapes, Table) {
  std::setlocale(LC_ALL, "C.UTF-8");
  for (const EscapeCase& c : kEscapes) {
    std::string bytes = "unchanged";
    const EngineError e = ParseEscapes(c.text, Setting::delimiter, bytes);
    if (c.error) {
      EXPECT_EQ(e.number, engine_error::kBadEscape);
      EXPECT_NE(e.message.Text({}).find(u"delimiter \"" + std::u16string(c.text) + u"\""),
                std::u16string::npos);
      EXPECT_EQ(bytes, "unchanged");
    } else {
      EXPECT_FALSE(e);
      EXPECT_EQ(bytes, c.bytes);
    }
  }
}

struct NameCase {
  const char16_t* name;
  const char* path;  // nullptr: refused
};

const NameCase kNames[] = {
    {u"COM1", "/dev/ttyS0"},
    {u"com12", "/dev/ttyS11"},
    {u"ttyUSB0", "/dev/ttyUSB0"},
    {u"/dev/serial/by-id/usb-x", "/dev/serial/by-id/usb-x"},
    {u"COMX", "/dev/COMX"},
    {u"COM0", nullptr},
    {u"", nullptr},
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
