/*
 * Checks conversion between 8-bit text and UTF-16 through the raw MultiByteToWideChar and
 * WideCharToMultiByte calls and through the AnsiToWide and WideToAnsi wrappers. CP_ACP follows the
 * process's LC_CTYPE, so a test whose result depends on it switches the locale first, and the
 * scope object puts it back when the test ends. CP_UTF8 needs no such switch. The table cases run
 * whole texts through both layers, while the later tests pin down lengths, the terminating NUL,
 * replacement characters and error codes.
 */
#include "platform/win/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "locale_scope.h"

namespace {

std::u16string Decode(UINT codePage, const std::string& bytes) {
  // The first call has no room and only asks for the length; the second fills a string of exactly
  // that size and must report the same count.
  const int n =
      MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string wide(static_cast<std::size_t>(n), u'\0');
  // EXPECT rather than ASSERT, because the fatal form returns without a value and does not compile
  // in a function that returns a string.
  EXPECT_EQ(MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()),
                                wide.data(), n),
            n);
  return wide;
}

std::string Encode(UINT codePage, const std::u16string& wide) {
  const int n = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(n), '\0');
  EXPECT_EQ(WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()),
                                bytes.data(), n, nullptr, nullptr),
            n);
  return bytes;
}

struct TextCase {
  const char* locale;
  std::string bytes;    // in the locale's code page
  std::u16string wide;  // what they decode to
  // Equal to `bytes` in every row below, so each row is a full round trip.
  std::string back;     // what the wide text encodes to
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.locale << " " << testing::PrintToString(c.wide);
}

class CodePageTable : public testing::TestWithParam<TextCase> {};

TEST_P(CodePageTable, DecodesAndEncodesBothWays) {
  const TextCase& c = GetParam();
  // Has to stand directly in the test body: it declares `scope` there, and the skip returns from
  // the enclosing function.
  SWITCH_LOCALE_OR_SKIP(scope, c.locale);
  EXPECT_EQ(Decode(CP_ACP, c.bytes), c.wide);
  EXPECT_EQ(Encode(CP_ACP, c.wide), c.back);
  // The wrappers must agree with the raw CP_ACP calls above, so both are held to the same expected
  // values.
  EXPECT_EQ(AnsiToWide(c.bytes), c.wide);
  EXPECT_EQ(WideToAnsi(c.wide), c.back);
}

// Some literals are split before the "e" because a hex escape takes in every hex digit that
// follows: \x9F and "e" written together would be read as one number.
INSTANTIATE_TEST_SUITE_P(
    Texts, CodePageTable,
    testing::Values(TextCase{kUtf8Locale, "COM1", u"COM1", "COM1"},
                    TextCase{kUtf8Locale,
                             "Gr\xC3\xBC\xC3\x9F"
                             "e \xE2\x82\xAC",
                             u"Grüße €",
                             "Gr\xC3\xBC\xC3\x9F"
                             "e \xE2\x82\xAC"},
                    TextCase{kUtf8Locale, "\xF0\x9F\x98\x80", u"\U0001F600", "\xF0\x9F\x98\x80"},
                    TextCase{kUtf8Locale, "\r\n", u"\r\n", "\r\n"},
                    // Invalid bytes become U+DC00 + byte and come back as themselves.
                    TextCase{kUtf8Locale, "a\xFF\xC3", u"a\xDCFF\xDCC3", "a\xFF\xC3"},
                    TextCase{kLatin1Locale,
                             "Gr\xFC\xDF"
                             "e",
                             u"Grüße",
                             "Gr\xFC\xDF"
                             "e"},
                    TextCase{kLatin1Locale, "\x80\x9F\xA0\xFF", u"\u0080\u009F\u00A0\u00FF",
                             "\x80\x9F\xA0\xFF"}),
    [](const testing::TestParamInfo<TextCase>& info) {
      // Compares pointers, not text, so a row has to use the kUtf8Locale constant itself to get
      // the Utf8_ label. The index keeps names unique among rows with the same locale.
      return std::string(info.param.locale == kUtf8Locale ? "Utf8_" : "Latin1_") +
             std::to_string(info.index);
    });

TEST(CodePage, NameFollowsTheLocale) {
  {
    // The inner block ends this scope, and so restores the locale, before the Latin-1 switch
    // below.
    LocaleScope c("C");
    EXPECT_EQ(AnsiCodePageName(), "UTF-8");  // the C locale counts as UTF-8
  }
  SWITCH_LOCALE_OR_SKIP(scope, kLatin1Locale);
  EXPECT_EQ(AnsiCodePageName(), "ISO-8859-1");
  EXPECT_EQ(Encode(CP_ACP, u"ü"), "\xFC");
  EXPECT_EQ(Encode(CP_UTF8, u"ü"), "\xC3\xBC");  // CP_UTF8 does not follow the locale
}

TEST(CodePage, WhatTheCodePageCannotRepresentBecomesAQuestionMark) {
  SWITCH_LOCALE_OR_SKIP(scope, kLatin1Locale);
  // Starts at 0 so that the 1 checked below can only come from the call.
  BOOL used = 0;
  char bytes[8];
  // Four UTF-16 units: the euro sign, a space and a surrogate pair. They give three bytes, since
  // the pair is replaced as a whole.
  const std::u16string text = u"€ \U0001F600";  // one '?' for the pair
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), bytes, 8,
                                nullptr, &used),
            3);
  EXPECT_EQ(std::string(bytes, 3), "? ?");
  EXPECT_EQ(used, 1);
}

TEST(CodePage, TwoByteCharactersCountBytesNotCharacters) {
  LocaleScope scope(kUtf8Locale);
  const std::u16string text = u"Grüße €";
  EXPECT_EQ(text.size(), 7u);
  // Two letters of 1 byte, two of 2, then "e" and the space of 1 each and the euro sign of 3 make
  // 11; length -1 adds the NUL.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr), 11 + 1);
  const std::string bytes = WideToAnsi(text);
  EXPECT_EQ(bytes.size(), 11u);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, bytes.c_str(), -1, nullptr, 0), 7 + 1);
}

TEST(CodePage, LengthMinusOneCountsAndWritesTheNul) {
  WCHAR wide[8];
  // The filler shows which elements a call wrote: after four units of "abc" and its NUL, wide[4]
  // must still be x.
  std::fill(std::begin(wide), std::end(wide), u'x');
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, wide, 8), 4);
  EXPECT_EQ(std::u16string(wide, 4), std::u16string(u"abc\0", 4));
  EXPECT_EQ(wide[4], u'x');  // nothing written past the result

  char bytes[8];
  std::fill(std::begin(bytes), std::end(bytes), 'x');
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"abc", -1, nullptr, 0, nullptr, nullptr), 4);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"abc", -1, bytes, 8, nullptr, nullptr), 4);
  EXPECT_EQ(std::string(bytes, 4), std::string("abc\0", 4));
  EXPECT_EQ(bytes[4], 'x');

  // An explicit length counts no NUL and writes none.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, wide, 8), 3);
  // Empty text with length -1 still yields its NUL, so the result is 1, whereas an explicit length
  // of 0 is an error. The slot held 'a' from the call before, so the zero below was really
  // written.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "", -1, wide, 8), 1);
  EXPECT_EQ(wide[0], u'\0');
}

TEST(CodePage, TooSmallARoomFailsAndSaysSo) {
  // One unit short: "abc" with its NUL needs four.
  WCHAR wide[3] = {u'x', u'x', u'x'};
  // Cleared first so that an error left by an earlier call cannot satisfy the check.
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, wide, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  char bytes[2];
  SetLastError(0);
  // The letter takes two bytes in UTF-8. With room for one the call returns 0 rather than a count
  // of 1 for half a character.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"ü", 1, bytes, 1, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"ü", 1, bytes, 2, nullptr, nullptr), 2);
}

TEST(CodePage, BadArgumentsFailWithInvalidParameter) {
  WCHAR wide[4];
  char bytes[4];
  struct Call {
    const char* what;
    int result;
  };
  // The calls run while the list is built and only their results are kept, so the error code is
  // checked separately below with one call repeated on its own.
  const std::vector<Call> calls = {
      {"null text", MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, wide, 4)},
      {"length 0", MultiByteToWideChar(CP_UTF8, 0, "a", 0, wide, 4)},
      {"length -2", MultiByteToWideChar(CP_UTF8, 0, "a", -2, wide, 4)},
      {"null room", MultiByteToWideChar(CP_UTF8, 0, "a", 1, nullptr, 4)},
      {"unknown code page", MultiByteToWideChar(1252, 0, "a", 1, wide, 4)},
      {"null wide", WideCharToMultiByte(CP_UTF8, 0, nullptr, 3, bytes, 4, nullptr, nullptr)},
      {"negative room", WideCharToMultiByte(CP_UTF8, 0, u"a", 1, bytes, -1, nullptr, nullptr)},
  };
  for (const Call& c : calls) {
    EXPECT_EQ(c.result, 0) << c.what;
  }
  SetLastError(0);
  MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, wide, 4);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(CodePage, WideToAnsiStopsAtTheFirstNul) {
  // The explicit 5 keeps the embedded NUL; without it the constructor would stop after "ab".
  const std::u16string withNul(u"ab\0cd", 5);
  EXPECT_EQ(WideToAnsi(withNul), "ab");
  EXPECT_EQ(WideToAnsi(withNul.c_str()), "ab");
  EXPECT_EQ(WideToAnsi(static_cast<const WCHAR*>(nullptr)), "");
  EXPECT_EQ(WideToAnsi(u""), "");
  // A default view has a null data pointer as well as length 0.
  EXPECT_EQ(WideToAnsi(std::u16string_view()), "");
  EXPECT_EQ(AnsiToWide(""), u"");
  // 8-bit to wide keeps what it is given.
  EXPECT_EQ(AnsiToWide(std::string_view("a\0b", 3)), std::u16string(u"a\0b", 3));
}

TEST(CodePage, UsedDefaultCharReportsReplacements) {
  // Starts at 1 to show that a conversion without replacements clears the flag.
  BOOL used = 1;
  char bytes[4];
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"ab", 2, bytes, 4, nullptr, &used), 2);
  EXPECT_EQ(used, 0);
  // A high surrogate without its partner has no UTF-8 form, so the caller's "#" takes its place
  // and the flag is set.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\xD800", 1, bytes, 4, "#", &used), 1);
  EXPECT_EQ(used, 1);
  EXPECT_EQ(bytes[0], '#');
}

}  // namespace
