/*
 * Converts between the 8-bit text of a code page and UTF-16 on top of the character set layer. The
 * two public conversion functions check their arguments, look up the thread's character set,
 * convert the whole text into a per-thread scratch string and then copy it out under the caller's
 * room limit. A size query therefore costs a full conversion. The string helpers either call these
 * functions twice, for size and then for content, or go straight to Encode and Decode and leave
 * the last error alone.
 */
#include "platform/win/codepage.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/win/code_set.h"
#include "platform/win/last_error.h"
#include "platform/win/locale_code_set.h"
#include "platform/win/text_passes.h"

namespace {

// Reused between calls so that the hot path does not allocate; large ones are let go.
constexpr std::size_t kKeepScratch = std::size_t{4} << 20;

// Leaves the scratch empty either way, which the next call relies on because Encode and Decode
// append. The limit is in bytes: a capacity of 3,000,000 UTF-16 units is 6,000,000 bytes and is
// let go, while the same capacity in chars stays.
template <class S>
void TrimScratch(S& scratch) {
  if (scratch.capacity() * sizeof(typename S::value_type) > kKeepScratch) {
    S().swap(scratch);
  } else {
    scratch.clear();
  }
}

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

// Copies a converted text out with the room rules: room 0 asks for the size.
template <class Unit>
int Deliver(const Unit* text, std::size_t length, Unit* room, int roomSize) {
  // The result is an int, so a longer text could not be reported even to a size query.
  if (length > static_cast<std::size_t>(INT_MAX)) return Fail(ERROR_INVALID_PARAMETER);
  if (roomSize == 0) return static_cast<int>(length);
  // Checked before the copy, so a room that is too small is left untouched rather than partly
  // filled.
  if (length > static_cast<std::size_t>(roomSize)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(room, text, length * sizeof(Unit));
  CountTextPass(length);
  return static_cast<int>(length);
}

std::size_t WideLength(const WCHAR* wide) {
  std::size_t n = 0;
  while (wide[n] != 0) ++n;
  return n;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD /*flags*/, const char* multiByte, int multiByteLength,
                        WCHAR* wide, int wideRoom) {
  if (multiByte == nullptr || multiByteLength == 0 || multiByteLength < -1 || wideRoom < 0 ||
      (wideRoom > 0 && wide == nullptr)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const win_text::CodeSet* set = win_text::CodeSetFor(codePage);
  if (set == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  // With -1 the terminating NUL is converted like any other character, so "ab" gives 3.
  const std::size_t length = multiByteLength == -1 ? std::strlen(multiByte) + 1
                                                   : static_cast<std::size_t>(multiByteLength);
  thread_local std::u16string scratch;
  // The text is complete, so a character cut off at its end is decoded as escaped bytes instead of
  // being held back.
  win_text::Decode(*set, std::string_view(multiByte, length), scratch, true);
  const int result = Deliver(scratch.data(), scratch.size(), wide, wideRoom);
  TrimScratch(scratch);
  return result;
}

int WideCharToMultiByte(UINT codePage, DWORD /*flags*/, const WCHAR* wide, int wideLength,
                        char* multiByte, int multiByteRoom, const char* defaultChar,
                        BOOL* usedDefaultChar) {
  // Cleared before the checks, so a failed call leaves it at 0. A size query that succeeds does
  // report replacements.
  if (usedDefaultChar != nullptr) *usedDefaultChar = 0;
  if (wide == nullptr || wideLength == 0 || wideLength < -1 || multiByteRoom < 0 ||
      (multiByteRoom > 0 && multiByte == nullptr)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const win_text::CodeSet* set = win_text::CodeSetFor(codePage);
  if (set == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const std::size_t length =
      wideLength == -1 ? WideLength(wide) + 1 : static_cast<std::size_t>(wideLength);
  // A null or empty defaultChar falls back to '?'.
  const char replacement = defaultChar != nullptr && *defaultChar != '\0' ? *defaultChar : '?';
  bool used = false;
  thread_local std::string scratch;
  win_text::Encode(*set, std::u16string_view(wide, length), scratch, replacement, used);
  const int result = Deliver(scratch.data(), scratch.size(), multiByte, multiByteRoom);
  TrimScratch(scratch);
  if (usedDefaultChar != nullptr && result != 0) *usedDefaultChar = used ? 1 : 0;
  return result;
}

std::string AnsiCodePageName() {
  return locale_code_set::Name();
}

std::string WideToAnsi(const WCHAR* wide) {
  if (wide == nullptr) return {};
  return WideToAnsi(std::u16string_view(wide, WideLength(wide)));
}

std::string WideToAnsi(std::u16string_view wide) {
  std::string out;
  AppendWideAsAnsi(wide, out);
  return out;
}

void AppendWideAsAnsi(std::u16string_view wide, std::string& out) {
  // CodeSetFor gives a set for CP_ACP whatever the locale, so there is no null check.
  const win_text::CodeSet& set = *win_text::CodeSetFor(CP_ACP);
  std::size_t i = 0;
  if (set.AsciiCompatible()) {
    // Device data is mostly ASCII: that goes byte for byte up to the end, a NUL or the first
    // other character, from where the general conversion takes over.
    const std::size_t start = out.size(), n = wide.size();
    const char16_t* w = wide.data();
    // Grown once for the longest possible ASCII run, then cut back to what was written. For "AB"
    // followed by U+00E9 it grows by 3, shrinks by 1, and Encode appends the rest.
    out.resize(start + n);
    char* p = out.data() + start;
    // Four units at a time while none is beyond ASCII and none is NUL.
    constexpr std::uint64_t kBeyondAscii = 0xFF80FF80FF80FF80ull;
    constexpr std::uint64_t kOnes = 0x0001000100010001ull, kTops = 0x8000800080008000ull;
    for (; i + 4 <= n; i += 4, p += 4) {
      std::uint64_t four;
      std::memcpy(&four, w + i, sizeof four);
      // The second test finds a zero unit: 0x0000 - 1 borrows to 0xFFFF and keeps its top bit,
      // while 0x0041 - 1 is 0x0040 and does not. The loop below then finds the exact stop.
      if ((four & kBeyondAscii) || ((four - kOnes) & ~four & kTops)) break;
      for (int k = 0; k < 4; ++k) p[k] = static_cast<char>(w[i + k]);
    }
    while (i < n && w[i] != 0 && w[i] < 0x80) *p++ = static_cast<char>(w[i++]);
    out.resize(static_cast<std::size_t>(p - out.data()));
    CountTextPass(i);
    if (i == wide.size() || wide[i] == 0) return;
  }
  wide.remove_prefix(i);
  // Encode converts NULs too, so the text has to be cut here.
  const std::size_t nul = wide.find(u'\0');
  if (nul != std::u16string_view::npos) wide = wide.substr(0, nul);
  bool used = false;
  win_text::Encode(set, wide, out, '?', used);
}

std::size_t AnsiRoomFor(std::size_t units) {
  const win_text::CodeSet& set = *win_text::CodeSetFor(CP_ACP);
  if (set.IsLatin1()) return units;
  // UTF-8 takes three bytes for a unit at most (four for the two of a pair); another set its
  // longest character for each unit, a lone surrogate included, and the room iconv is given.
  if (set.IsUtf8()) return 3 * units;
  // For example, 10 units in a set of at most 2 bytes a character need 10 * 2 + 16 = 36.
  return units * set.MaxCharLength() + win_text::kShiftRoom;
}

void AppendEncoded(UINT codePage, std::u16string_view wide, std::string& out) {
  // A length of 0 would count as an invalid parameter and set the last error.
  if (wide.empty()) return;
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  // On failure `out` has not been resized yet and keeps its content.
  if (n <= 0) return;
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(n));
  WideCharToMultiByte(codePage, 0, wide.data(), size, out.data() + at, n, nullptr, nullptr);
}

std::u16string Decoded(UINT codePage, std::string_view bytes) {
  std::u16string out;
  if (bytes.empty()) return out;
  const int size = static_cast<int>(bytes.size());
  const int n = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
  // An unknown code page ends here with an empty result and the last error set.
  if (n <= 0) return out;
  out.resize(static_cast<std::size_t>(n));
  MultiByteToWideChar(codePage, 0, bytes.data(), size, out.data(), n);
  return out;
}

std::u16string AnsiToWide(std::string_view ansi) {
  std::u16string out;
  if (ansi.empty()) return out;
  // Decodes in a single pass with no size query.
  win_text::Decode(*win_text::CodeSetFor(CP_ACP), ansi, out, true);
  return out;
}
