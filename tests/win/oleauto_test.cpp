#include "platform/win/oleauto.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

std::uint32_t Prefix(BSTR s) {
  std::uint32_t n;
  std::memcpy(&n, reinterpret_cast<const char*>(s) - 4, 4);
  return n;
}

TEST(Bstr, KeepsEmbeddedNulsAndCountsBytes) {
  const std::u16string text(u"a\0b", 3);
  BSTR s = SysAllocStringView(text);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 3u);
  EXPECT_EQ(SysStringByteLen(s), 6u);
  EXPECT_EQ(Prefix(s), 6u);
  EXPECT_EQ(std::u16string(s, SysStringLen(s)), text);
  EXPECT_EQ(s[3], u'\0');  // terminated as well
  SysFreeString(s);
}

TEST(Bstr, FromNulTerminatedText) {
  BSTR s = SysAllocString(u"COM1");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 4u);
  EXPECT_EQ(Prefix(s), 8u);
  EXPECT_EQ(std::u16string(s), u"COM1");
  SysFreeString(s);
}

TEST(Bstr, NullAndEmpty) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  SysFreeString(nullptr);

  BSTR empty = SysAllocString(u"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  EXPECT_EQ(empty[0], u'\0');
  SysFreeString(empty);
}

TEST(Bstr, WithoutTextIsZeroFilled) {
  BSTR s = SysAllocStringLen(nullptr, 5);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 5u);
  for (UINT i = 0; i <= 5; ++i) EXPECT_EQ(s[i], u'\0') << i;
  SysFreeString(s);
}

TEST(Bstr, LengthBeyondTheByteCountFails) {
  EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
}

// Nothing leaks on any of these paths (the sanitizer build reports a leak as a failure).
TEST(Bstr, HolderFreesWhatItHolds) {
  BstrHolder held(SysAllocString(u"first"));
  *held.Put() = SysAllocString(u"second");
  EXPECT_EQ(std::u16string(held.Get()), u"second");
  held.Free();
  EXPECT_EQ(held.Get(), nullptr);
  *held.Put() = SysAllocString(u"third");
}

}  // namespace
