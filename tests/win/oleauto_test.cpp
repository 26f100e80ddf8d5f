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

// Text written in place becomes the BSTR as it is: its length in the prefix, NULs kept, a NUL
// after it, however often its storage grew; a builder never released frees its storage.
TEST(Bstr, BuilderHandsOutWhatWasWrittenInPlace) {
  BstrBuilder builder;
  builder.append(u"a\0b", 3);
  builder.push_back(u'c');
  const std::u16string more(5000, u'x');
  builder.append(more.begin(), more.end());
  builder.resize(builder.size() + 2);
  builder.data()[builder.size() - 2] = u'y';
  builder.data()[builder.size() - 1] = u'z';
  BstrHolder text(builder.Release());
  ASSERT_NE(text.Get(), nullptr);
  EXPECT_EQ(Prefix(text.Get()), 2u * (4 + 5000 + 2));
  EXPECT_EQ(std::u16string(text.Get(), SysStringLen(text.Get())),
            std::u16string(u"a\0bc", 4) + more + u"yz");
  EXPECT_EQ(text.Get()[SysStringLen(text.Get())], u'\0');
  EXPECT_EQ(builder.size(), 0u);

  BstrHolder empty(builder.Release());  // nothing written: an empty BSTR, not a null one
  ASSERT_NE(empty.Get(), nullptr);
  EXPECT_EQ(SysStringLen(empty.Get()), 0u);
  EXPECT_EQ(empty.Get()[0], u'\0');

  BstrBuilder dropped;
  dropped.append(u"never released", 14);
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
