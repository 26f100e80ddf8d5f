// Conversions for character sets other than UTF-8, through glibc iconv. ASCII runs skip iconv
// when the set keeps ASCII as it is (checked once per set).
#include <algorithm>
#include <cerrno>

#include "platform/win/code_set.h"

namespace win_text {
namespace {

constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

char16_t EscapeByte(unsigned char b) {
  return b >= 0x80 ? static_cast<char16_t>(kEscapeBase + b) : static_cast<char16_t>(b);
}

bool IsHigh(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLow(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// One iconv call that writes straight into `out`, with room for `room` more units (a call that
// needs more stops with E2BIG, to be called again); `out` keeps only what was written. Null
// `in` and `inLeft` shift back to the initial state, as iconv does.
template <class Out>
std::size_t IconvInto(iconv_t cd, char** in, std::size_t* inLeft, Out& out, std::size_t room) {
  using Unit = typename Out::value_type;
  const std::size_t at = out.size();
  out.resize(at + room);
  char* o = reinterpret_cast<char*>(out.data() + at);
  std::size_t outLeft = room * sizeof(Unit);
  const std::size_t r = iconv(cd, in, inLeft, &o, &outLeft);
  const int error = errno;
  out.resize(at + room - outLeft / sizeof(Unit));
  errno = error;
  return r;
}

}  // namespace

template <class Out>
std::size_t DecodeIconv(const CodeSet& set, std::string_view bytes, Out& out, bool final) {
  iconv_t cd = set.Decoder();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  const std::size_t maxLength = std::max<std::size_t>(set.MaxCharLength(), 1);
  const bool ascii = set.AsciiCompatible();
  std::size_t i = 0;
  while (i < n) {
    if (ascii) {
      std::size_t j = i;
      while (j < n && p[j] < 0x80) ++j;
      out.append(p + i, p + j);
      i = j;
      if (i >= n) break;
    }
    // Up to the next ASCII byte, plus room for a character started before it to end.
    std::size_t end = n;
    if (ascii) {
      std::size_t j = i;
      while (j < n && p[j] >= 0x80) ++j;
      end = std::min(n, j + maxLength - 1);
    }
    for (;;) {
      char* in = const_cast<char*>(reinterpret_cast<const char*>(p + i));
      std::size_t inLeft = end - i;
      const std::size_t r = IconvInto(cd, &in, &inLeft, out, inLeft + 2);
      const int error = errno;
      i = static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(in) - p);
      if (r != kFailed) break;
      if (error == E2BIG) continue;
      if (error == EINVAL && end < n) {
        end = n;  // a longer character than the set's maximum told: let iconv see the rest
        continue;
      }
      if (error == EINVAL && !final && n - i < maxLength) return i;
      // Invalid, or incomplete at the very end: each byte on its own.
      out.push_back(EscapeByte(p[i]));
      ++i;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      break;
    }
  }
  return i;
}

template std::size_t DecodeIconv(const CodeSet&, std::string_view, std::u16string&, bool);
template std::size_t DecodeIconv(const CodeSet&, std::string_view, BstrBuilder&, bool);

void EncodeIconv(const CodeSet& set, std::u16string_view wide, std::string& out, char replacement,
                 bool& usedReplacement) {
  iconv_t cd = set.Encoder();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  const char16_t* w = wide.data();
  const std::size_t n = wide.size();
  const bool ascii = set.AsciiCompatible();
  const std::size_t maxLength = std::max<std::size_t>(set.MaxCharLength(), 1);
  std::size_t i = 0;
  while (i < n) {
    const char16_t u = w[i];
    if (ascii && u < 0x80) {
      std::size_t j = i;
      while (j < n && w[j] < 0x80) out.push_back(static_cast<char>(w[j++]));
      i = j;
      continue;
    }
    const bool pair = IsHigh(u) && i + 1 < n && IsLow(w[i + 1]);
    if (!pair && IsEscapedByte(u)) {
      out.push_back(static_cast<char>(u - kEscapeBase));
      ++i;
      continue;
    }
    if (!pair && (IsHigh(u) || IsLow(u))) {
      out.push_back(replacement);
      usedReplacement = true;
      ++i;
      continue;
    }
    // A run of characters for iconv: no ASCII (when that is done above), no lone surrogate.
    std::size_t end = i;
    while (end < n) {
      const char16_t v = w[end];
      if (ascii && v < 0x80) break;
      if (IsHigh(v)) {
        if (end + 1 < n && IsLow(w[end + 1])) {
          end += 2;
          continue;
        }
        break;
      }
      if (IsLow(v)) break;
      ++end;
    }
    while (i < end) {
      char* in = const_cast<char*>(reinterpret_cast<const char*>(w + i));
      std::size_t inLeft = (end - i) * sizeof(char16_t);
      const std::size_t r = IconvInto(cd, &in, &inLeft, out, (end - i) * maxLength + kShiftRoom);
      const int error = errno;
      i = static_cast<std::size_t>(reinterpret_cast<const char16_t*>(in) - w);
      if (r != kFailed || error == E2BIG) continue;
      // Not representable in this set.
      out.push_back(replacement);
      usedReplacement = true;
      i += IsHigh(w[i]) && i + 1 < end ? 2 : 1;
    }
  }
  // A stateful set may need to shift back to its initial state.
  IconvInto(cd, nullptr, nullptr, out, kShiftRoom);
}

}  // namespace win_text
