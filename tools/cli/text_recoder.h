// Received text from the device's code page into the terminal's character set (the locale's),
// a character cut between two blocks kept for the next.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace cli {

class TextRecoder {
 public:
  // Throws UsageError naming --code-page when iconv knows no such conversion. `to` is the
  // character set wanted, the locale's when null.
  explicit TextRecoder(const std::string& codePage, const char* to = nullptr);
  ~TextRecoder();
  TextRecoder(const TextRecoder&) = delete;
  TextRecoder& operator=(const TextRecoder&) = delete;

  // What `block` says in the locale's character set; a byte that is no character, or one the
  // locale cannot show, becomes '?'.
  std::string Recode(std::string_view block);

 private:
  iconv_t cd_;
  std::string pending_;  // the start of a character whose rest has not come yet
};

}  // namespace cli
