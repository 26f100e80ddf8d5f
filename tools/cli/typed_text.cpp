/*
 * Decodes UTF-8 strictly and keeps those characters that the typing queue says it can type.
 */
#include "tools/cli/typed_text.h"

#include <cstddef>

#include "platform/keys/typing_queue.h"

namespace cli {
namespace {

// The character at `at` (advanced past it), U+FFFD for a broken or overlong sequence.
char32_t NextCharacter(std::string_view s, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(s[at++]);
  if (lead < 0x80) return lead;
  // The number of bytes that follow the lead: 1 for C3, 2 for E2, 3 for F0. Stray continuation
  // bytes, C0 and C1 give -1; F5 and above would pass as 2, hence the second test below.
  const int more = lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
  if (more < 0 || lead >= 0xF5) return U'\uFFFD';
  char32_t c = lead & (0x3F >> more);
  for (int i = 0; i < more; ++i) {
    // The byte that does not fit is not consumed, so decoding resumes with it.
    if (at >= s.size() || (static_cast<unsigned char>(s[at]) & 0xC0) != 0x80) return U'\uFFFD';
    c = (c << 6) | (static_cast<unsigned char>(s[at++]) & 0x3F);
  }
  // Catches overlong forms: E0 80 AF decodes to 2F, which is below 0x800.
  const char32_t least[] = {0, 0x80, 0x800, 0x10000};
  if (c < least[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return U'\uFFFD';
  return c;
}

}  // namespace

std::u32string TypedKeys(std::string_view utf8) {
  std::u32string keys;
  keys.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const char32_t c = NextCharacter(utf8, at);
    if (TypingQueue::Typable(c)) keys.push_back(c);
  }
  return keys;
}

}  // namespace cli
