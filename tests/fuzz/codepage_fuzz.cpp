// Code page conversion. Any bytes without NUL decode and encode back to the same bytes, in
// UTF-8 and in a single-byte code page, whole or streamed in chunks; any UTF-16 text encodes
// without a crash, the size asked for being the size written.
#include <clocale>
#include <string>
#include <string_view>

#include "byte_reader.h"
#include "fuzz_check.h"
#include "fuzz_targets.h"
#include "platform/win/codepage.h"

namespace {

// Turns one fuzz input into two texts, the bytes before its first NUL and the whole of it read as
// UTF-16 units, and converts both under each locale that can be set. FuzzCodepage sets LC_CTYPE
// first, since the conversions are not told the locale. CheckBytes then compares whole, chunked
// and sized decoding with each other, and CheckWide holds encoding to the sizes it reports.
struct Locale {
  const char* name;
  bool roundTrips;  // every byte sequence survives decoding and encoding
};
const Locale kLocales[] = {{"C.UTF-8", true}, {"de_DE.ISO-8859-1", true}, {"ja_JP.EUC-JP", false}};

std::u16string DecodeInChunks(std::string_view bytes, ByteReader& cuts) {
  AnsiStreamDecoder decoder;
  std::u16string out;
  while (!bytes.empty()) {
    // At least 1 and at most 8 bytes, so the loop moves on whatever the reader gives: a cut byte
    // of 10 takes 1 + 10 % 8 = 3.
    const std::size_t n = std::min<std::size_t>(bytes.size(), 1 + cuts.Byte() % 8);
    decoder.Decode(bytes.substr(0, n), out);
    FUZZ_CHECK(decoder.Pending() < 4, "less than a character is held back");
    bytes.remove_prefix(n);
  }
  decoder.Decode({}, out);  // an empty read keeps what is held back
  decoder.Finish(out);
  FUZZ_CHECK(decoder.Pending() == 0, "Finish leaves nothing held back");
  return out;
}

void CheckBytes(std::string_view bytes, const Locale& locale, const std::uint8_t* data,
                std::size_t size) {
  const std::u16string wide = AnsiToWide(bytes);
  ByteReader cuts(data, size);
  const std::u16string streamed = DecodeInChunks(bytes, cuts);
  // Without a round trip there is nothing to compare, so encoding is only run to see that it does
  // not crash.
  if (!locale.roundTrips) {
    WideToAnsi(wide);
    return;
  }
  FUZZ_CHECK(WideToAnsi(wide) == bytes, "decoding then encoding gives the same bytes");
  FUZZ_CHECK(streamed == wide, "decoding in chunks gives what decoding whole gives");

  // The same through the sized calls.
  const int n = static_cast<int>(bytes.size());
  // A length of 0 is an error to MultiByteToWideChar, not an empty text.
  if (n == 0) return;
  const int units = MultiByteToWideChar(CP_ACP, 0, bytes.data(), n, nullptr, 0);
  FUZZ_CHECK(units == static_cast<int>(wide.size()), "the size asked for is the decoded size");
  std::u16string back(units, u'\0');
  FUZZ_CHECK(MultiByteToWideChar(CP_ACP, 0, bytes.data(), n, back.data(), units) == units,
             "decoding into the room asked for fills it");
  FUZZ_CHECK(back == wide, "sized decoding gives what AnsiToWide gives");
  // With one unit the smaller room would be 0, which asks for the size instead of failing.
  if (units > 1) {
    FUZZ_CHECK(MultiByteToWideChar(CP_ACP, 0, bytes.data(), n, back.data(), units - 1) == 0 &&
                   GetLastError() == ERROR_INSUFFICIENT_BUFFER,
               "too small a room is refused");
  }
}

void CheckWide(std::u16string_view wide) {
  const std::string narrow = WideToAnsi(wide);
  AnsiToWide(narrow);
  if (wide.empty()) return;
  const int units = static_cast<int>(wide.size());
  BOOL usedDefault = 0;
  const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
  FUZZ_CHECK(n > 0, "any non-empty UTF-16 text encodes to something");
  std::string out(n, '\0');
  FUZZ_CHECK(
      WideCharToMultiByte(CP_ACP, 0, wide.data(), units, out.data(), n, "#", &usedDefault) == n,
      "encoding into the room asked for fills it");
  if (n > 1) {
    FUZZ_CHECK(WideCharToMultiByte(CP_ACP, 0, wide.data(), units, out.data(), n - 1, nullptr,
                                   nullptr) == 0 &&
                   GetLastError() == ERROR_INSUFFICIENT_BUFFER,
               "too small a room is refused");
  }
  // The view promises no terminator and a length of -1 needs one. The count stops at the first
  // NUL, so units 0, 'a' still give 1.
  const std::u16string utf16(wide);
  const int u8 = WideCharToMultiByte(CP_UTF8, 0, utf16.c_str(), -1, nullptr, 0, nullptr, nullptr);
  FUZZ_CHECK(u8 > 0, "a NUL-terminated text counts its NUL");
}

}  // namespace

int FuzzCodepage(const std::uint8_t* data, std::size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::string_view bytes = all.substr(0, all.find('\0'));
  std::u16string wide;
  // Low byte first, an odd last byte dropped: 41 00 42 gives the one unit 0x0041. Unpaired
  // surrogates can turn up as well.
  for (std::size_t i = 0; i + 1 < size; i += 2)
    wide.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));

  for (const Locale& locale : kLocales) {
    if (!std::setlocale(LC_CTYPE, locale.name)) continue;  // not installed here
    CheckBytes(bytes, locale, data, size);
    CheckWide(wide);
  }
  // The locale belongs to the whole process, so it is put back for whatever runs next.
  std::setlocale(LC_CTYPE, "C");
  return 0;
}
