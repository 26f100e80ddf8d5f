/*
 * Checks that PropertyBag saves its settings in a fixed byte form, reads them back and refuses
 * damaged forms without changing. One hex string is the reference: decoded to 172 bytes, it is
 * compared with what Save gives, passed to Load, and damaged in one place at a time to make the
 * refused forms. Values go in and out by dispid, through typed getters and setters or through
 * variants whose type is checked. The tests build their own bags, so no settings pass from one to
 * another.
 */
#include "device/property_bag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/dispids.h"

namespace {

// The window's stored settings, byte for byte.
const char kStoredSettingsHex[] =
    "0003000003000300000008000a00000043004f004d003100000008000a000000"
    "3900360030003000000008000400000038000000080004000000310000000800"
    "040000004e000000080002000000000008000200000000000b0000000b000000"
    "0b0000000300640000000300e80300000b0000000800120000005c0078003000"
    "64005c0078003000610000000b0000000b0000000b0000000800020000000000"
    "08000200000000000b000000";

// Takes two digits per byte, so "0003" gives 00 03. An odd last digit is dropped by the loop's
// bound, and std::stoi throws on a pair it cannot start to read.
std::vector<std::uint8_t> FromHex(const std::string& hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

TEST(PropertyBag, DefaultsSaveAsTheStoredSettings) {
  const auto stored = FromHex(kStoredSettingsHex);
  // Checked first, so that a digit pair lost from the constant shows here rather than as a failed
  // comparison with Save.
  ASSERT_EQ(stored.size(), 172u);
  EXPECT_EQ(PropertyBag().Save(), stored);
}

TEST(PropertyBag, ReconnectingAndTheByteLogAreNotStored) {
  PropertyBag bag;
  EXPECT_FALSE(bag.GetBool(dispid::AutoReconnect));
  EXPECT_EQ(bag.GetText(dispid::LogFile), u"");
  // Both now differ from their defaults, so an unchanged Save shows that they are left out of the
  // form.
  bag.SetBool(dispid::AutoReconnect, true);
  bag.SetText(dispid::LogFile, u"/tmp/bytes.log");
  EXPECT_EQ(bag.Save(), FromHex(kStoredSettingsHex));
  std::string error;
  ASSERT_TRUE(bag.Load(FromHex(kStoredSettingsHex), &error)) << error;
  EXPECT_TRUE(bag.GetBool(dispid::AutoReconnect)) << "loading leaves what is not stored";
  EXPECT_EQ(bag.GetText(dispid::LogFile), u"/tmp/bytes.log");
}

TEST(PropertyBag, StoredSettingsLoadIntoTheSameValues) {
  PropertyBag bag;
  // Start far from the stored values so that every one of them must come from the bytes.
  bag.SetInt(dispid::IOType, 1);
  bag.SetText(dispid::Device, u"/dev/pts/9");
  bag.SetText(dispid::Baud, u"115200");
  bag.SetBool(dispid::XOnXOff, true);
  bag.SetInt(dispid::NoOfBytes, 30);
  bag.SetText(dispid::Delimiter, u"x");
  bag.SetBool(dispid::RTSDefault, true);
  std::string error;
  ASSERT_TRUE(bag.Load(FromHex(kStoredSettingsHex), &error)) << error;

  EXPECT_EQ(bag.GetInt(dispid::IOType), 3);
  EXPECT_EQ(bag.GetText(dispid::Device), u"COM1");
  EXPECT_EQ(bag.GetText(dispid::Baud), u"9600");
  EXPECT_EQ(bag.GetText(dispid::Data), u"8");
  EXPECT_EQ(bag.GetText(dispid::Stop), u"1");
  EXPECT_EQ(bag.GetText(dispid::Parity), u"N");
  EXPECT_EQ(bag.GetText(dispid::Host), u"");
  EXPECT_EQ(bag.GetText(dispid::Service), u"");
  EXPECT_FALSE(bag.GetBool(dispid::XOnXOff));
  EXPECT_FALSE(bag.GetBool(dispid::RTSCTS));
  EXPECT_FALSE(bag.GetBool(dispid::DTRDSR));
  EXPECT_EQ(bag.GetInt(dispid::NoOfBytes), 100);
  EXPECT_EQ(bag.GetInt(dispid::Timeout), 1000);
  EXPECT_FALSE(bag.GetBool(dispid::Timeout_Infinite));
  // The delimiter is held as its eight characters of escape text, not as the two bytes CR and LF.
  EXPECT_EQ(bag.GetText(dispid::Delimiter), u"\\x0d\\x0a");
  EXPECT_FALSE(bag.GetBool(dispid::UseDelimiter));
  EXPECT_FALSE(bag.GetBool(dispid::IncludeDelimiter));
  EXPECT_FALSE(bag.GetBool(dispid::SendKeyStrokes));
  EXPECT_EQ(bag.GetText(dispid::Prefix), u"");
  EXPECT_EQ(bag.GetText(dispid::Postfix), u"");
  EXPECT_FALSE(bag.GetBool(dispid::RTSDefault));
  // Not stored: DTR is raised by default, and a loaded control is never open.
  EXPECT_TRUE(bag.GetBool(dispid::DTRDefault));
  EXPECT_FALSE(bag.GetBool(dispid::IsOpen));
}

TEST(PropertyBag, ChangedValuesRoundTrip) {
  PropertyBag bag;
  bag.SetText(dispid::Device, u"/dev/ttyUSB0 \u00e4\u20ac");
  bag.SetInt(dispid::Timeout, -5);
  bag.SetBool(dispid::SendKeyStrokes, true);
  // The length 3 keeps the zero in the middle, so the text must be stored by its count and not up
  // to a terminator.
  bag.SetText(dispid::Prefix, std::u16string(u"a\0b", 3));
  const auto saved = bag.Save();
  // Only texts change the size, at two bytes per UTF-16 unit. Device grows from the 4 units of
  // COM1 to 15, adding 22 bytes, and Prefix grows from 0 to 3, adding 6: 172 + 22 + 6 = 200. The
  // new integer and boolean take the room of the old ones.
  EXPECT_EQ(saved.size(), 172u + 2 * (std::u16string(u"/dev/ttyUSB0 \u00e4\u20ac").size() - 4) + 6);

  PropertyBag loaded;
  std::string error;
  ASSERT_TRUE(loaded.Load(saved, &error)) << error;
  EXPECT_EQ(loaded.Save(), saved);
  EXPECT_EQ(loaded.GetText(dispid::Prefix), std::u16string(u"a\0b", 3));
  EXPECT_TRUE(loaded.GetBool(dispid::SendKeyStrokes));
  EXPECT_EQ(loaded.GetInt(dispid::Timeout), -5);
}

struct BrokenForm {
  const char* what;
  std::vector<std::uint8_t> bytes;
  // A part of the expected error; the test searches for it, so the rest of the wording may change.
  const char* message;
};

// Damages a fresh copy of the good form for each case after the first, so that one fault alone
// decides the message.
std::vector<BrokenForm> BrokenForms() {
  const auto good = FromHex(kStoredSettingsHex);
  std::vector<BrokenForm> cases;
  cases.push_back({"short", {0x00, 0x03}, "shorter than their 4-byte header"});
  auto badHeader = good;
  badHeader[1] = 0x02;
  cases.push_back({"bad header", badHeader, "the header is 00 02 00 00, expected 00 03 00 00"});
  auto wrongType = good;
  wrongType[4] = 0x08;  // IOType claims to be text
  cases.push_back({"wrong type code", wrongType,
                   "IOType (byte 4) has type code 8, expected integer (type code 3)"});
  auto pastEnd = good;
  // Device starts at byte 10 with a two-byte type code, and its four-byte count starts here. The
  // text would begin at byte 16, which leaves 172 - 16 = 156 bytes for the 240 claimed.
  pastEnd[12] = 0xF0;  // Device's byte count
  cases.push_back({"text length past the end", pastEnd,
                   "the text of Device (byte 10) claims 240 bytes, but only 156 remain"});
  auto odd = good;
  // A UTF-16 unit takes two bytes, so 9 bytes cannot be a whole text.
  odd[12] = 0x09;
  cases.push_back({"odd text length", odd, "byte count of 9, not an even count"});
  auto cut = good;
  // RTSDefault fills bytes 168 to 171. Cutting at 170 leaves its type code without a value, while
  // cutting at 168 below leaves nothing of it.
  cut.resize(170);
  cases.push_back({"truncated last value", cut, "the value of RTSDefault (byte 168) is cut short"});
  auto missing = good;
  missing.resize(168);
  cases.push_back({"missing last value", missing, "the value of RTSDefault (byte 168) is missing"});
  auto trailing = good;
  trailing.push_back(0);
  cases.push_back({"trailing bytes", trailing, "1 unexpected bytes follow the last value"});
  return cases;
}

TEST(PropertyBag, BrokenFormsAreRefusedAndChangeNothing) {
  for (const auto& c : BrokenForms()) {
    SCOPED_TRACE(c.what);
    PropertyBag bag;
    // A value unlike the stored COM1 shows up a Load that writes as it reads: the trailing-byte
    // case, for one, is found bad only after the last value.
    bag.SetText(dispid::Device, u"kept");
    const auto before = bag.Save();
    std::string error;
    EXPECT_FALSE(bag.Load(c.bytes, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_NE(error.find("keeps its default settings"), std::string::npos) << error;
    EXPECT_EQ(bag.Save(), before);
  }
}

TEST(PropertyBag, EveryCutOfTheStoredFormIsRefused) {
  const auto good = FromHex(kStoredSettingsHex);
  // Runs from 0 to 171 bytes, so cuts between two values count too: a form that merely ends early
  // must not pass as one with fewer settings.
  for (std::size_t n = 0; n < good.size(); ++n) {
    PropertyBag bag;
    std::string error;
    EXPECT_FALSE(bag.Load({good.data(), n}, &error)) << "cut at " << n;
    EXPECT_FALSE(error.empty());
  }
}

TEST(PropertyBag, SetByVariantChecksTypes) {
  PropertyBag bag;
  OleVariant text(std::u16string_view(u"9"));
  OleVariant yes(true);
  OleVariant number(LONG(7));
  EXPECT_EQ(bag.Set(dispid::Baud, &text.Get()), S_OK);
  EXPECT_EQ(bag.GetText(dispid::Baud), u"9");
  // There is no conversion between text and numbers in either direction: Baud is text and refuses
  // 7, and NoOfBytes is an integer and refuses "9".
  EXPECT_EQ(bag.Set(dispid::Baud, &number.Get()), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(bag.Set(dispid::NoOfBytes, &text.Get()), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(bag.Set(dispid::UseDelimiter, &number.Get()), S_OK);  // nonzero reads true
  EXPECT_TRUE(bag.GetBool(dispid::UseDelimiter));
  EXPECT_EQ(bag.Set(dispid::NoOfBytes, &number.Get()), S_OK);
  EXPECT_EQ(bag.GetInt(dispid::NoOfBytes), 7);
  // An unknown id has its own error, apart from a type mismatch.
  EXPECT_EQ(bag.Set(999, &yes.Get()), DISP_E_MEMBERNOTFOUND);

  OleVariant out;
  // UseDelimiter was set from the number 7, yet it must come back as a boolean and not as the 7.
  ASSERT_EQ(bag.Get(dispid::UseDelimiter, out.Put()), S_OK);
  EXPECT_EQ(out.Type(), VT_BOOL);
  EXPECT_EQ(out.Get().boolVal, VARIANT_TRUE);  // true travels as -1
}

}  // namespace
