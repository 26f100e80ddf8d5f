// UTF-8 text to and from the bytes of a named character set, for a Device's text calls.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

class TextCodec {
 public:
  TextCodec() = default;
  ~TextCodec();
  TextCodec(const TextCodec&) = delete;
  TextCodec& operator=(const TextCodec&) = delete;

  // False when iconv does not know `codePage` ("" is the locale's character set). The
  // converters are made at the first Decode or Encode: a device that never uses text costs no
  // iconv descriptors, and the names iconv knows are asked once in a process.
  bool Open(const std::string& codePage);

  // Appends the UTF-8 of `bytes`; bytes that are no character become U+FFFD. Unless `final`, a
  // character cut short at the end is kept for the next call.
  void Decode(std::string_view bytes, std::string& utf8, bool final);
  // The bytes of `utf8`; what the character set cannot hold becomes '?'.
  std::string Encode(std::string_view utf8);

 private:
  void Close();
  // The converters for name_, made now if they are not yet.
  bool Ready();

  std::string name_;  // what Open was last given and iconv knows, resolved
  iconv_t decoder_ = reinterpret_cast<iconv_t>(-1);
  iconv_t encoder_ = reinterpret_cast<iconv_t>(-1);
  std::string pending_;
};
