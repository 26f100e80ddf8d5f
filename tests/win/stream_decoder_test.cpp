/*
 * Checks that text decoded in chunks is the same as text decoded at once, wherever the input is
 * cut. Decode appends the characters that are complete and keeps an unfinished tail, whose size
 * Pending reports; the next chunk completes it or proves it invalid, and Finish ends the stream by
 * turning what is left into escaped bytes. DecodeToBstr does the same work but returns each
 * chunk's text as a BSTR. The expected text mostly comes from AnsiToWide under the same locale, so
 * the locale is switched before anything is decoded.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "locale_scope.h"
#include "platform/win/codepage.h"
#include "platform/win/oleauto.h"
#include "platform/win/text_passes.h"

namespace {

// Feeds `bytes` in two chunks cut at `cut`.
std::u16string DecodeInTwo(const std::string& bytes, std::size_t cut, std::size_t* heldBack) {
  AnsiStreamDecoder decoder;
  std::u16string out;
  decoder.Decode(std::string_view(bytes).substr(0, cut), out);
  // Read between the chunks, since nothing is pending any more after Finish.
  if (heldBack) *heldBack = decoder.Pending();
  decoder.Decode(std::string_view(bytes).substr(cut), out);
  decoder.Finish(out);
  EXPECT_EQ(decoder.Pending(), 0u);
  return out;
}

TEST(AnsiStreamDecoder, KeepsACharacterSplitAcrossChunksWhole) {
  LocaleScope scope(kUtf8Locale);
  const std::string bytes =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x82\xAC \xF0\x9F\x98\x80!";
  const std::u16string whole = AnsiToWide(bytes);
  ASSERT_EQ(whole, u"Grüße € \U0001F600!");
  // Both ends are included, so an empty first chunk and an empty second chunk are tried as well.
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    EXPECT_EQ(DecodeInTwo(bytes, cut, nullptr), whole) << "cut at " << cut;
  }
  std::size_t held = 0;
  DecodeInTwo(bytes, bytes.size() - 4, &held);  // inside the emoji, one byte of it given
  EXPECT_EQ(held, 1u);
  // The string ends in F0 9F 98 80 and an exclamation mark, so cutting two bytes before the end
  // leaves F0 9F 98 waiting.
  DecodeInTwo(bytes, bytes.size() - 2, &held);
  EXPECT_EQ(held, 3u);
}

TEST(AnsiStreamDecoder, OneByteAtATime) {
  LocaleScope scope(kUtf8Locale);
  const std::string bytes = "\xE2\x82\xAC\xF0\x9F\x98\x80x";
  AnsiStreamDecoder decoder;
  std::u16string out;
  for (char b : bytes) {
    decoder.Decode(std::string_view(&b, 1), out);
    // A UTF-8 character has at most four bytes and the fourth completes it, so three is the most
    // that can wait.
    EXPECT_LE(decoder.Pending(), 3u);
  }
  EXPECT_EQ(out, u"€\U0001F600x");
}

TEST(AnsiStreamDecoder, StartNotCompletedBecomesBytes) {
  LocaleScope scope(kUtf8Locale);
  AnsiStreamDecoder decoder;
  std::u16string out;
  decoder.Decode("a\xE2\x82", out);
  EXPECT_EQ(out, u"a");
  EXPECT_EQ(decoder.Pending(), 2u);
  decoder.Decode("b", out);  // not a continuation: the kept bytes were invalid
  EXPECT_EQ(out,
            u"a\xDCE2\xDC82"
            "b");
  EXPECT_EQ(decoder.Pending(), 0u);

  // The same decoder goes on after the invalid start, which must have left no state behind.
  decoder.Decode("\xF0\x9F", out);
  decoder.Finish(out);  // the stream ended inside a character
  EXPECT_EQ(out,
            u"a\xDCE2\xDC82"
            "b\xDCF0\xDC9F");
  EXPECT_EQ(WideToAnsi(out),
            "a\xE2\x82"
            "b\xF0\x9F");
}

TEST(AnsiStreamDecoder, SingleByteCodePageHoldsNothingBack) {
  SWITCH_LOCALE_OR_SKIP(scope, kLatin1Locale);
  AnsiStreamDecoder decoder;
  std::u16string out;
  // In UTF-8 this byte would be held as the start of a character; here it is a whole one.
  decoder.Decode("\xC3", out);
  EXPECT_EQ(decoder.Pending(), 0u);
  EXPECT_EQ(out, u"Ã");
}

TEST(AnsiStreamDecoder, SplitCharacterInAMultibyteCodePage) {
  SWITCH_LOCALE_OR_SKIP(scope, kEucJpLocale);
  const std::string bytes =
      "a\xC6\xFC\xCB\xDC"
      "b";
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    EXPECT_EQ(DecodeInTwo(bytes, cut, nullptr), u"a日本b") << "cut at " << cut;
  }
  std::size_t held = 0;
  // The first chunk is the letter a and 0xC6, which waits for its second byte.
  DecodeInTwo(bytes, 2, &held);
  EXPECT_EQ(held, 1u);
}

// Decoding straight into a BSTR gives the same text as decoding into a string, a character
// split across chunks kept whole, in every kind of code page, in one pass over the bytes.
TEST(AnsiStreamDecoder, DecodesStraightIntoABstr) {
  struct Case {
    const char* locale;
    std::string bytes;
  };
  // The NUL is appended as a std::string of length 1, because one inside the literal would end it
  // when converted from a pointer.
  const Case cases[] = {
      {kUtf8Locale,
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC \xF0\x9F\x98\x80!\xFF" +
           std::string(1, '\0')},
      {kLatin1Locale,
       "Gr\xFC\xDF"
       "e \x80\xFF" +
           std::string(1, '\0')},
      {kEucJpLocale,
       "a\xC6\xFC\xCB\xDC"
       "b"},
  };
  for (const Case& c : cases) {
    LocaleScope scope(c.locale);
    // A missing locale skips only its own case, so the others still run.
    if (!scope.ok()) continue;
    SCOPED_TRACE(c.locale);
    const std::u16string whole = AnsiToWide(c.bytes);
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      AnsiStreamDecoder decoder;
      const std::string_view bytes(c.bytes);
      BstrHolder first(decoder.DecodeToBstr(bytes.substr(0, cut)));
      BstrHolder second(decoder.DecodeToBstr(bytes.substr(cut)));
      // The length comes from SysStringLen because the text may contain a NUL, where a read by
      // pointer alone would stop.
      std::u16string text(first.Get(), SysStringLen(first.Get()));
      text.append(second.Get(), SysStringLen(second.Get()));
      EXPECT_EQ(text, whole) << "cut at " << cut;
    }
    AnsiStreamDecoder decoder;
    const std::uint64_t before = TextPassUnits();
    BstrHolder text(decoder.DecodeToBstr(c.bytes));
    // The difference between two readings isolates this one call. One unit per input byte means a
    // single pass; measuring the length first in a pass of its own would count more.
    EXPECT_EQ(TextPassUnits() - before, c.bytes.size());
  }
}

}  // namespace
