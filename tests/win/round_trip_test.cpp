// Received data must survive decode -> encode byte for byte, whatever it is.
#include <gtest/gtest.h>

#include <string>

#include "locale_scope.h"
#include "platform/win/codepage.h"

namespace {

// The bytes are read and written in the code page of the locale in force, so the calling test sets
// up its locale scope first.
std::string RoundTrip(const std::string& bytes) {
  return WideToAnsi(AnsiToWide(bytes));
}

TEST(RoundTrip, EveryByteSurvivesInUtf8) {
  LocaleScope scope(kUtf8Locale);
  std::string all;
  for (int b = 1; b <= 255; ++b) {
    const std::string one(1, static_cast<char>(b));
    const std::u16string wide = AnsiToWide(one);
    // An ASSERT, because wide[0] is read next. A lone lead byte such as 0xC3 must also give one
    // unit instead of being dropped or held.
    ASSERT_EQ(wide.size(), 1u) << "byte " << b;
    if (b >= 0x80) {
      // Byte 0x80 is escaped as 0xDC80 and 0xFF as 0xDCFF. These are lone low surrogates, which
      // valid UTF-8 never decodes to, so the encoder can turn them back into the original bytes.
      EXPECT_EQ(wide[0], 0xDC00 + b) << "byte " << b;
    }
    EXPECT_EQ(WideToAnsi(wide), one) << "byte " << b;
    all += one;
  }
  // In ascending order every lead byte is followed by a higher byte that is no continuation, so
  // the joined string forms no multibyte character and each high byte is escaped here too.
  EXPECT_EQ(RoundTrip(all), all);
}

TEST(RoundTrip, EverySequenceOfUpToThreeBytesSurvivesInUtf8) {
  LocaleScope scope(kUtf8Locale);
  std::string bytes(3, '\0');
  for (int a = 1; a <= 255; ++a) {
    for (int b = 1; b <= 255; ++b) {
      // assign sets the length as well as the content, so the same string serves for two bytes
      // here and for three below.
      bytes.assign({static_cast<char>(a), static_cast<char>(b)});
      ASSERT_EQ(RoundTrip(bytes), bytes) << a << " " << b;
      if (a < 0xE0) continue;  // three-byte forms start at 0xE0
      // The range covers the continuation bytes 0x80 to 0xBF and some neighbours on both sides.
      // That keeps the work to 32 * 255 * 83 = 677,280 strings.
      for (int c = 0x70; c <= 0xC2; ++c) {
        bytes.assign({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
        ASSERT_EQ(RoundTrip(bytes), bytes) << a << " " << b << " " << c;
      }
    }
  }
}

TEST(RoundTrip, EveryByteSurvivesInLatin1) {
  SWITCH_LOCALE_OR_SKIP(scope, kLatin1Locale);
  std::string all;
  for (int b = 1; b <= 255; ++b) all += static_cast<char>(b);
  const std::u16string wide = AnsiToWide(all);
  ASSERT_EQ(wide.size(), 255u);
  // Latin-1 gives every byte the code point of the same number, so 0x80 becomes U+0080 and not the
  // escape 0xDC80. The index is b - 1 because the string starts with byte 1.
  for (int b = 1; b <= 255; ++b) EXPECT_EQ(wide[b - 1], b);
  EXPECT_EQ(WideToAnsi(wide), all);
}

TEST(RoundTrip, MultibyteCodePageThroughIconv) {
  SWITCH_LOCALE_OR_SKIP(scope, kEucJpLocale);
  // The literal is split before the last letter because b is a hex digit and would otherwise be
  // read as part of \xDC.
  const std::string text =
      "a\xC6\xFC\xCB\xDC"
      "b";  // a日本b
  EXPECT_EQ(AnsiToWide(text), u"a日本b");
  EXPECT_EQ(WideToAnsi(u"a日本b"), text);
  // A cut-off character and a stray byte are kept as bytes.
  const std::string broken = "\xC6\xFC\xC6";
  // The first two bytes make one character. The last 0xC6 lacks its second byte, so it alone is
  // escaped, as in UTF-8.
  EXPECT_EQ(AnsiToWide(broken), u"日\xDCC6");
  EXPECT_EQ(RoundTrip(broken), broken);
  // Only the way from bytes to text and back is lossless: a character the code page lacks becomes
  // a question mark.
  EXPECT_EQ(WideToAnsi(u"€"), "?");
}

struct Utf8Case {
  const char* what;
  std::string bytes;
  std::u16string wide;
};

// GoogleTest finds this by argument-dependent lookup and names the case with it; otherwise it
// would dump the raw bytes of the struct.
void PrintTo(const Utf8Case& c, std::ostream* os) {
  *os << c.what;
}

class Utf8Decoding : public testing::TestWithParam<Utf8Case> {};

// The code page is passed explicitly as CP_UTF8, so this test needs no locale scope.
TEST_P(Utf8Decoding, StrictFormsOnly) {
  const std::u16string wide(GetParam().wide);
  // The longest result is 9 units, eight letters and ü, so 16 are enough. The returned count then
  // trims the rest; a return of 0 would leave an empty string, which no case expects.
  std::u16string got(16, u'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, GetParam().bytes.data(),
                                    static_cast<int>(GetParam().bytes.size()), got.data(), 16);
  got.resize(static_cast<std::size_t>(n));
  EXPECT_EQ(got, wide) << GetParam().what;
}

// An invalid form is escaped byte by byte, not as one replacement: F4 90 80 80 would be U+110000,
// one past the largest code point, and gives four units. A valid character after the broken bytes,
// such as the x, is decoded normally.
INSTANTIATE_TEST_SUITE_P(
    Forms, Utf8Decoding,
    testing::Values(Utf8Case{"largest", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
                    Utf8Case{"above U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
                    Utf8Case{"overlong NUL", "\xC0\x80", u"\xDCC0\xDC80"},
                    Utf8Case{"overlong 3-byte", "\xE0\x9F\xBF", u"\xDCE0\xDC9F\xDCBF"},
                    Utf8Case{"encoded surrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
                    Utf8Case{"cut off at the end", "\xE2\x82", u"\xDCE2\xDC82"},
                    Utf8Case{"cut off by ASCII", "\xE2\x82x", u"\xDCE2\xDC82x"},
                    Utf8Case{"ASCII after 8-byte run", "abcdefgh\xC3\xBC", u"abcdefghü"}));

struct WideCase {
  const char* what;
  std::u16string wide;
  std::string bytes;
};

void PrintTo(const WideCase& c, std::ostream* os) {
  *os << c.what;
}

class WideEncoding : public testing::TestWithParam<WideCase> {};

TEST_P(WideEncoding, SurrogatesAreHandled) {
  LocaleScope scope(kUtf8Locale);
  EXPECT_EQ(WideToAnsi(GetParam().wide), GetParam().bytes) << GetParam().what;
}

// The pair D83D DE00 is 0x10000 + (0x3D << 10) + 0x200 = U+1F600, four bytes in UTF-8. Only DC80
// to DCFF stand for raw bytes; any other unpaired surrogate becomes one question mark, so the
// reversed pair gives two.
INSTANTIATE_TEST_SUITE_P(Surrogates, WideEncoding,
                         testing::Values(WideCase{"pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
                                         WideCase{"escaped bytes", u"\xDC80\xDCFF", "\x80\xFF"},
                                         WideCase{"lone high",
                                                  u"a\xD83D"
                                                  "b",
                                                  "a?b"},
                                         WideCase{"lone high at end", u"a\xD83D", "a?"},
                                         WideCase{"low below DC80", u"\xDC7F", "?"},
                                         WideCase{"low above DCFF", u"\xDD00", "?"},
                                         WideCase{"reversed pair", u"\xDE00\xD83D", "??"}));

TEST(RoundTrip, NoUtf16UnitOrPairUpsetsTheEncoder) {
  // Every unit alone and after a high surrogate; the size query always matches the output.
  SWITCH_LOCALE_OR_SKIP(scope, kLatin1Locale);
  for (UINT cp : {CP_UTF8, CP_ACP}) {
    // The counter is wider than a UTF-16 unit: a char16_t would wrap from 0xFFFF to 0 and the loop
    // would never end.
    for (char32_t u = 1; u <= 0xFFFF; ++u) {
      const char16_t text[2] = {0xD800, static_cast<char16_t>(u)};
      // Start 0 passes the high surrogate and the unit together, start 1 the unit alone.
      for (int start = 0; start < 2; ++start) {
        const int need =
            WideCharToMultiByte(cp, 0, text + start, 2 - start, nullptr, 0, nullptr, nullptr);
        char out[8];
        ASSERT_GT(need, 0);
        ASSERT_EQ(WideCharToMultiByte(cp, 0, text + start, 2 - start, out, 8, nullptr, nullptr),
                  need);
      }
    }
  }
}

}  // namespace
