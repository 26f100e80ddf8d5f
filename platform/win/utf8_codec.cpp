// Hand-written UTF-8 conversion: the common case, kept fast (ASCII many bytes at a time).
#include <cstdint>
#include <cstring>

#include "platform/win/code_set.h"

namespace win_text {
namespace {

// The top bit of each of eight bytes: a word that has none of them set is all ASCII.
constexpr std::uint64_t kHighBits8 = 0x8080808080808080ull;
// Bits 7 to 15 of each of four UTF-16 units: any of them set means a unit of 0x80 or more.
constexpr std::uint64_t kHighBits4x16 = 0xFF80FF80FF80FF80ull;

bool IsContinuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// Length of the sequence a lead byte starts, 0 when it cannot start one.
int SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only start overlong forms of ASCII, and leads above 0xF4 would pass
  // U+10FFFF, so they fall through to 0.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The second byte's range excludes overlong forms, surrogates and values above U+10FFFF.
bool ValidSecond(unsigned char lead, unsigned char b) {
  // For example, ED A0 80 would decode to the surrogate U+D800, and E0 80 80 is an overlong
  // U+0000; both fail at their second byte.
  switch (lead) {
    case 0xE0:
      return b >= 0xA0 && b <= 0xBF;
    case 0xED:
      return b >= 0x80 && b <= 0x9F;
    case 0xF0:
      return b >= 0x90 && b <= 0xBF;
    case 0xF4:
      return b >= 0x80 && b <= 0x8F;
    default:
      return IsContinuation(b);
  }
}

}  // namespace

// Appends to out and returns how many bytes were used. When final is false that can be less than
// the input, and the caller must pass the remaining bytes again in front of the next ones. Each
// byte that is not part of a valid sequence becomes one unit, kEscapeBase plus the byte, which
// EncodeUtf8 can turn back into that byte.
template <class Out>
std::size_t DecodeUtf8(std::string_view bytes, Out& out, bool final) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  const std::size_t start = out.size();
  out.resize(start + n);  // never more units than bytes
  char16_t* w = out.data() + start;
  std::size_t i = 0;
  while (i < n) {
    // Long ASCII runs 32 bytes at a time, in a fixed-length loop the compiler widens in
    // vector registers.
    while (i + 32 <= n) {
      std::uint64_t words[4];
      std::memcpy(words, p + i, sizeof words);
      if ((words[0] | words[1] | words[2] | words[3]) & kHighBits8) break;
      for (int k = 0; k < 32; ++k) w[k] = p[i + k];
      w += 32;
      i += 32;
    }
    // Takes the ASCII left over from the 32-byte loop, both near the end of the input and ahead of
    // a non-ASCII byte.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (word & kHighBits8) break;
      for (int k = 0; k < 8; ++k) w[k] = p[i + k];
      w += 8;
      i += 8;
    }
    // The loops above may have used up the input, and p[i] would then lie past its end.
    if (i >= n) break;
    const unsigned char lead = p[i];
    if (lead < 0x80) {
      *w++ = lead;
      ++i;
      continue;
    }
    const int length = SequenceLength(lead);
    bool valid = length > 0;
    std::size_t have = 1;
    // Stops at the first bad byte or at the end of the input. If valid still holds with have short
    // of length, the input ran out.
    for (; valid && have < static_cast<std::size_t>(length) && i + have < n; ++have) {
      const unsigned char b = p[i + have];
      valid = have == 1 ? ValidSecond(lead, b) : IsContinuation(b);
    }
    if (valid && have < static_cast<std::size_t>(length)) {
      // A good start cut off by the end of the input: wait for the rest unless this is all.
      if (!final) break;
      valid = false;
    }
    if (!valid) {
      *w++ = static_cast<char16_t>(kEscapeBase + lead);
      // Only the lead is skipped, so the bytes after it are looked at afresh: E2 41 gives an
      // escaped E2 and then a plain "A".
      ++i;
      continue;
    }
    char32_t c;
    switch (length) {
      case 2:
        c = (lead & 0x1Fu) << 6 | (p[i + 1] & 0x3Fu);
        break;
      case 3:
        // E2 82 AC gives 0x2000 | 0x80 | 0x2C, which is U+20AC.
        c = (lead & 0x0Fu) << 12 | (p[i + 1] & 0x3Fu) << 6 | (p[i + 2] & 0x3Fu);
        break;
      default:
        c = (lead & 0x07u) << 18 | (p[i + 1] & 0x3Fu) << 12 | (p[i + 2] & 0x3Fu) << 6 |
            (p[i + 3] & 0x3Fu);
        break;
    }
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper ten bits give D83D and lower ten DE00. Four bytes
      // become two units, within the room reserved.
      c -= 0x10000;
      *w++ = static_cast<char16_t>(0xD800 + (c >> 10));
      *w++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      *w++ = static_cast<char16_t>(c);
    }
    i += length;
  }
  // Cuts off the part of the worst-case size that was not written.
  out.resize(static_cast<std::size_t>(w - out.data()));
  return i;
}

// The template's body is in this file, so an output type needs a line here to be usable from other
// files.
template std::size_t DecodeUtf8(std::string_view, std::u16string&, bool);
template std::size_t DecodeUtf8(std::string_view, BstrBuilder&, bool);

// Appends to out. usedReplacement is only ever set to true here, so the caller has to clear it
// beforehand.
void EncodeUtf8(std::u16string_view wide, std::string& out, char replacement,
                bool& usedReplacement) {
  const char16_t* u = wide.data();
  const std::size_t n = wide.size();
  const std::size_t start = out.size();
  out.resize(start + 3 * n);  // at most three bytes per unit (a pair takes four for two)
  auto* b = reinterpret_cast<unsigned char*>(out.data() + start);
  std::size_t i = 0;
  while (i < n) {
    while (i + 4 <= n) {
      std::uint64_t word;
      std::memcpy(&word, u + i, 8);
      if (word & kHighBits4x16) break;
      for (int k = 0; k < 4; ++k) b[k] = static_cast<unsigned char>(u[i + k]);
      b += 4;
      i += 4;
    }
    if (i >= n) break;
    // The tests below depend on their order: a full surrogate pair is taken first, then escaped
    // bytes, and only surrogates left after both get the replacement.
    const char32_t c = u[i];
    if (c < 0x80) {
      *b++ = static_cast<unsigned char>(c);
      ++i;
    } else if (c < 0x800) {
      *b++ = static_cast<unsigned char>(0xC0 | c >> 6);
      *b++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
      ++i;
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && u[i + 1] >= 0xDC00 &&
               u[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600, written as F0 9F 98 80.
      const char32_t cp = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
      *b++ = static_cast<unsigned char>(0xF0 | cp >> 18);
      *b++ = static_cast<unsigned char>(0x80 | (cp >> 12 & 0x3F));
      *b++ = static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F));
      *b++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
      i += 2;
    } else if (IsEscapedByte(static_cast<char16_t>(c))) {
      *b++ = static_cast<unsigned char>(c - kEscapeBase);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      *b++ = static_cast<unsigned char>(replacement);
      usedReplacement = true;
      ++i;
    } else {
      *b++ = static_cast<unsigned char>(0xE0 | c >> 12);
      *b++ = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
      *b++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
      ++i;
    }
  }
  out.resize(static_cast<std::size_t>(reinterpret_cast<char*>(b) - out.data()));
}

}  // namespace win_text
