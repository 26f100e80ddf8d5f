/*
 * Checks the VARIANT functions and the OleVariant wrapper around them. The type tag decides how a
 * value is read, copied and freed, so the tests set or inspect the tag along with the value.
 * Strings are the delicate case: each variant must own its own, through copies, moves and
 * self-assignment.
 */
#include "platform/win/variant.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Variant, BoolIsWrittenAsMinusOneAndAnyNonzeroReadsTrue) {
  OleVariant yes(true), no(false);
  EXPECT_EQ(yes.Type(), VT_BOOL);
  EXPECT_EQ(yes.Get().boolVal, -1);
  EXPECT_EQ(no.Get().boolVal, 0);
  EXPECT_TRUE(yes.AsBool());
  EXPECT_FALSE(no.AsBool());

  // Put exposes the raw VARIANT so that values other than -1 can be stored. 0x100 has a zero low
  // byte, so a test of only eight bits would read it as false.
  for (VARIANT_BOOL raw : {VARIANT_BOOL{1}, VARIANT_BOOL{-1}, VARIANT_BOOL{0x100}}) {
    OleVariant v;
    VARIANT* p = v.Put();
    p->vt = VT_BOOL;
    p->boolVal = raw;
    EXPECT_TRUE(v.AsBool()) << raw;
  }
}

TEST(Variant, ReadsByType) {
  OleVariant i(LONG{42}), text(u"COM1"), empty;
  EXPECT_EQ(i.Type(), VT_I4);
  EXPECT_EQ(i.AsInt(), 42);
  EXPECT_TRUE(i.AsBool());
  // A read of the wrong type gives an empty or zero value and converts nothing: 42 does not become
  // text.
  EXPECT_EQ(i.AsText(), u"");
  EXPECT_EQ(text.Type(), VT_BSTR);  // not the bool constructor
  EXPECT_EQ(text.AsText(), u"COM1");
  EXPECT_EQ(text.AsInt(), 0);
  EXPECT_EQ(empty.Type(), VT_EMPTY);
  EXPECT_EQ(OleVariant(std::u16string(u"a\0b", 3)).AsText(), std::u16string(u"a\0b", 3));
  EXPECT_EQ(OleVariant(static_cast<const WCHAR*>(nullptr)).AsText(), u"");
}

TEST(Variant, CopyIsDeepAndClearFrees) {
  VARIANT src, dest;
  VariantInit(&src);
  VariantInit(&dest);
  src.vt = VT_BSTR;
  src.bstrVal = SysAllocString(u"data");
  dest.vt = VT_BSTR;
  dest.bstrVal = SysAllocString(u"old");  // freed by the copy

  ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
  EXPECT_EQ(dest.vt, VT_BSTR);
  // The pointers must differ because src is cleared next, which frees its string while dest is
  // still read.
  EXPECT_NE(dest.bstrVal, src.bstrVal);
  EXPECT_EQ(VariantClear(&src), S_OK);
  EXPECT_EQ(src.vt, VT_EMPTY);
  EXPECT_EQ(std::u16string(dest.bstrVal), u"data");
  EXPECT_EQ(VariantCopy(&dest, &dest), S_OK);
  EXPECT_EQ(VariantClear(&dest), S_OK);
}

TEST(Variant, UnsupportedTypeIsRefused) {
  VARIANT bad, dest;
  VariantInit(&bad);
  VariantInit(&dest);
  bad.vt = 12345;
  EXPECT_EQ(VariantCopy(&dest, &bad), DISP_E_BADVARTYPE);
  EXPECT_EQ(dest.vt, VT_EMPTY);
  EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
  EXPECT_EQ(VariantCopy(nullptr, &bad), E_INVALIDARG);
}

TEST(Variant, WrapperCopiesAndMoves) {
  OleVariant a(u"text");
  OleVariant b = a;
  EXPECT_NE(a.Get().bstrVal, b.Get().bstrVal);
  OleVariant& self = b;
  b = self;  // self-assignment keeps the text
  EXPECT_EQ(b.AsText(), u"text");
  OleVariant c(std::move(a));
  EXPECT_EQ(c.AsText(), u"text");
  // The string has moved to c, so a must be empty or both would free it.
  EXPECT_EQ(a.Type(), VT_EMPTY);
  c = OleVariant(LONG{7});
  EXPECT_EQ(c.AsInt(), 7);
}

}  // namespace
