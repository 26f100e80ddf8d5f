// ANSI code page conversions with Windows semantics.
//
// The ANSI code page is the character set of the process locale (LC_CTYPE, read at each call
// so that tests can switch it with setlocale); the C and POSIX locales count as UTF-8.
// Wide text is UTF-16.
//
// Bytes that are not valid in the code page decode to the lone surrogates U+DC80..U+DCFF
// (byte 0x80 + n -> U+DC80 + n) and encode back to the same byte, so that received data
// survives a round trip through wide text unchanged: any byte sequence in UTF-8, and in any
// code page whose characters each have one byte form. Encoding, a character the code page
// cannot represent and a lone surrogate outside U+DC80..U+DCFF become '?' (or the first byte
// of defaultChar). No UTF-16 input is an error.
//
// Failures return 0 and set GetLastError(): ERROR_INSUFFICIENT_BUFFER for too small a room,
// ERROR_INVALID_PARAMETER for a null text, a length of 0 or below -1, or an unknown code page
// (CP_ACP, CP_UTF8 and CP_LATIN1 are known). Flags are ignored. Safe from any thread: iconv
// descriptors are cached per thread and per character set.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/win/last_error.h"
#include "platform/win/oleauto.h"
#include "platform/win/types.h"

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_UTF8 = 65001;
// ISO-8859-1: each byte is the character of the same number, so any bytes round-trip.
inline constexpr UINT CP_LATIN1 = 28591;

// Length -1 means NUL-terminated, the NUL counted in the result. Room 0 asks for the size
// needed. Returns the number of units written (or needed), 0 on failure (room too small).
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* multiByte, int multiByteLength,
                        WCHAR* wide, int wideRoom);
int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wide, int wideLength,
                        char* multiByte, int multiByteRoom, const char* defaultChar,
                        BOOL* usedDefaultChar);

// Name of the ANSI code page's character set as iconv knows it ("UTF-8", "ISO-8859-1", ...).
std::string AnsiCodePageName();

// Helpers used by the form: wide to 8-bit stops at the first NUL; null or empty gives "".
// 8-bit to wide converts every byte given, NULs included.
std::string WideToAnsi(const WCHAR* wide);
std::string WideToAnsi(std::u16string_view wide);
// As WideToAnsi, appended to `out`: for callers that keep a buffer instead of a new string.
void AppendWideAsAnsi(std::u16string_view wide, std::string& out);
// The room AppendWideAsAnsi needs for `units` UTF-16 units in the current code page, for a
// caller that makes room first so that its string does not grow.
std::size_t AnsiRoomFor(std::size_t units);
std::u16string AnsiToWide(std::string_view ansi);
// Every unit of `wide` in `codePage`, NULs included, appended to `out`.
void AppendEncoded(UINT codePage, std::u16string_view wide, std::string& out);
// Every byte of `bytes` in `codePage` as UTF-16, NULs included: AppendEncoded's way back.
std::u16string Decoded(UINT codePage, std::string_view bytes);

// Incremental decoder for a byte stream (in the ANSI code page unless another is given): a
// character split across two chunks is kept whole. Not thread-safe; one per stream. The code
// page's character set is taken when the decoder is made (for CP_ACP, the locale's then) and
// kept for the stream's life, with conversion descriptors of its own.
class AnsiStreamDecoder {
 public:
  explicit AnsiStreamDecoder(UINT codePage = CP_ACP);
  ~AnsiStreamDecoder();
  AnsiStreamDecoder(const AnsiStreamDecoder&) = delete;
  AnsiStreamDecoder& operator=(const AnsiStreamDecoder&) = delete;

  // Appends the decoded text of `bytes` to `out`; an incomplete trailing sequence is kept
  // for the next call.
  void Decode(std::string_view bytes, std::u16string& out);
  // The same straight into a new BSTR (the caller frees it): the bytes' one pass to an event's
  // text.
  BSTR DecodeToBstr(std::string_view bytes);
  // Flushes a kept incomplete sequence (each byte as its lone surrogate). A kept start that
  // the next chunk does not complete is decoded as invalid bytes by that Decode.
  void Finish(std::u16string& out);
  // Number of bytes held back from the last Decode (less than the longest character).
  std::size_t Pending() const;

 private:
  template <class Out>
  void DecodeInto(std::string_view bytes, Out& out);
  struct Impl;
  Impl* impl_;
};
