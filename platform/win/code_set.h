// Character sets behind the code pages, and the raw conversions the public functions share.
// Internal to platform/win.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/win/oleauto.h"
#include "platform/win/types.h"

namespace win_text {

// One character set with its cached iconv descriptors (none for UTF-8, which is hand-written).
// Used by one thread only: descriptors carry conversion state.
class CodeSet {
 public:
  explicit CodeSet(std::string name);
  ~CodeSet();
  CodeSet(const CodeSet&) = delete;
  CodeSet& operator=(const CodeSet&) = delete;

  const std::string& Name() const { return name_; }
  bool IsUtf8() const { return utf8_; }
  bool IsLatin1() const { return latin1_; }  // hand-written too: each byte is one character
  // Bytes 0x01..0x7F are ASCII at character boundaries, both ways.
  bool AsciiCompatible() const { return asciiCompatible_; }
  std::size_t MaxCharLength() const { return maxCharLength_; }
  iconv_t Decoder() const { return toWide_; }
  iconv_t Encoder() const { return fromWide_; }

 private:
  std::string name_;
  bool utf8_ = false;
  bool latin1_ = false;
  bool asciiCompatible_ = true;
  std::size_t maxCharLength_ = 4;
  iconv_t toWide_ = reinterpret_cast<iconv_t>(-1);
  iconv_t fromWide_ = reinterpret_cast<iconv_t>(-1);
};

// The current thread's character set for a code page; null for a code page not supported.
const CodeSet* CodeSetFor(UINT codePage);
// A character set of its own for a code page (its own descriptors, for one user that may move
// between threads); null for a code page not supported.
std::unique_ptr<CodeSet> NewCodeSet(UINT codePage);

// Appends the UTF-16 of `bytes` to `out` (a std::u16string, or a BstrBuilder to decode
// straight into a BSTR). Invalid bytes b >= 0x80 become U+DC00 + b. Unless `final`, an
// incomplete character at the end is left unconsumed (fewer bytes than MaxCharLength()).
// Returns the number of bytes consumed.
template <class Out>
std::size_t Decode(const CodeSet& set, std::string_view bytes, Out& out, bool final);

// Appends the bytes of `wide` to `out`. U+DC80..U+DCFF become their byte; characters the set
// cannot represent and other lone surrogates become `replacement` and set `usedReplacement`.
void Encode(const CodeSet& set, std::u16string_view wide, std::string& out, char replacement,
            bool& usedReplacement);

// Hand-written UTF-8 paths (also used by Decode/Encode).
template <class Out>
std::size_t DecodeUtf8(std::string_view bytes, Out& out, bool final);
void EncodeUtf8(std::u16string_view wide, std::string& out, char replacement,
                bool& usedReplacement);
template <class Out>
std::size_t DecodeIconv(const CodeSet& set, std::string_view bytes, Out& out, bool final);
void EncodeIconv(const CodeSet& set, std::u16string_view wide, std::string& out, char replacement,
                 bool& usedReplacement);

// Room an iconv conversion is given beyond one longest character a unit: a stateful set's shift
// sequences.
inline constexpr std::size_t kShiftRoom = 16;
inline constexpr const char* kLatin1Name = "ISO-8859-1";
inline constexpr char16_t kEscapeBase = 0xDC00;  // invalid byte b -> kEscapeBase + b
inline bool IsEscapedByte(char16_t u) {
  return u >= 0xDC80 && u <= 0xDCFF;
}

}  // namespace win_text
