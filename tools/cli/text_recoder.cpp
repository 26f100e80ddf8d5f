/*
 * Converts a stream of blocks between character sets with iconv, putting '?' for what cannot be
 * converted. Each call adds the new block to the bytes left over from the last one, converts as
 * far as it can and keeps an incomplete tail.
 */
#include "tools/cli/text_recoder.h"

#include <langinfo.h>

#include <cerrno>

#include "tools/cli/arguments.h"

namespace cli {

TextRecoder::TextRecoder(const std::string& codePage, const char* to)
    : cd_(iconv_open(to ? to : nl_langinfo(CODESET), codePage.c_str())) {
  if (cd_ == reinterpret_cast<iconv_t>(-1)) {
    throw UsageError("--code-page \"" + codePage + "\" cannot be " +
                     (to ? std::string("turned into ") + to
                         : std::string("shown in this terminal's ") + nl_langinfo(CODESET)) +
                     ". Give a name iconv knows (iconv --list), such as ISO-8859-15 or CP1252.");
  }
}

TextRecoder::~TextRecoder() {
  iconv_close(cd_);
}

std::string TextRecoder::Recode(std::string_view block) {
  pending_.append(block);
  std::string out(pending_.size() * 4 + 16, '\0');
  char* in = pending_.data();
  std::size_t inLeft = pending_.size();
  char* to = out.data();
  std::size_t toLeft = out.size();
  const auto grow = [&] {
    // resize may move the buffer, so the output pointer is rebuilt from the count already written.
    const std::size_t used = static_cast<std::size_t>(to - out.data());
    out.resize(out.size() * 2);
    to = out.data() + used;
    toLeft = out.size() - used;
  };
  while (inLeft > 0) {
    // iconv advances the pointers and counts even when it fails, so the next round goes on where
    // this one stopped.
    if (iconv(cd_, &in, &inLeft, &to, &toLeft) != static_cast<std::size_t>(-1)) break;
    if (errno == EINVAL) break;  // cut short: the rest comes with the next block
    if (errno == E2BIG) {
      grow();
      continue;
    }
    // EILSEQ: no character here, or none the locale has.
    ++in;
    --inLeft;
    if (toLeft == 0) grow();
    *to++ = '?';
    --toLeft;
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
  // With UTF-8 input, a block ending in E2 82 leaves these two bytes here; a next block starting
  // with AC completes the character.
  pending_.erase(0, pending_.size() - inLeft);
  return out;
}

}  // namespace cli
