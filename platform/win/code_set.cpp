#include "platform/win/code_set.h"

#include <langinfo.h>
#include <strings.h>

#include <bit>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "platform/win/codepage.h"
#include "platform/win/locale_code_set.h"
#include "platform/win/text_passes.h"

namespace win_text {
namespace {

constexpr const char* kWideName =
    std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

using locale_code_set::IsUtf8Name;

// Checks that 0x01..0x7F decode to the same values and back, so ASCII runs may skip iconv.
bool RoundTripsAscii(iconv_t toWide, iconv_t fromWide) {
  char bytes[127];
  for (int i = 0; i < 127; ++i) bytes[i] = static_cast<char>(i + 1);
  char16_t wide[256];
  char* in = bytes;
  std::size_t inLeft = sizeof bytes;
  char* out = reinterpret_cast<char*>(wide);
  std::size_t outLeft = sizeof wide;
  iconv(toWide, nullptr, nullptr, nullptr, nullptr);
  if (iconv(toWide, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) return false;
  if (sizeof wide - outLeft != 127 * sizeof(char16_t)) return false;
  for (int i = 0; i < 127; ++i) {
    if (wide[i] != i + 1) return false;
  }
  char back[512];
  in = reinterpret_cast<char*>(wide);
  inLeft = 127 * sizeof(char16_t);
  out = back;
  outLeft = sizeof back;
  iconv(fromWide, nullptr, nullptr, nullptr, nullptr);
  if (iconv(fromWide, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) return false;
  return sizeof back - outLeft == 127 && std::memcmp(back, bytes, 127) == 0;
}

}  // namespace

CodeSet::CodeSet(std::string name) : name_(std::move(name)) {
  if (IsUtf8Name(name_.c_str())) {
    utf8_ = true;
    return;
  }
  if (strcasecmp(name_.c_str(), kLatin1Name) == 0) {
    latin1_ = true;
    maxCharLength_ = 1;
    return;
  }
  toWide_ = iconv_open(kWideName, name_.c_str());
  fromWide_ = iconv_open(name_.c_str(), kWideName);
  if (toWide_ == kNoIconv || fromWide_ == kNoIconv) {
    // A character set iconv does not know: UTF-8 is the closest sound reading.
    if (toWide_ != kNoIconv) iconv_close(toWide_);
    if (fromWide_ != kNoIconv) iconv_close(fromWide_);
    toWide_ = fromWide_ = kNoIconv;
    utf8_ = true;
    return;
  }
  // Created while the locale naming this set is current, so MB_CUR_MAX belongs to it.
  maxCharLength_ = MB_CUR_MAX > 0 ? static_cast<std::size_t>(MB_CUR_MAX) : 1;
  asciiCompatible_ = RoundTripsAscii(toWide_, fromWide_);
}

CodeSet::~CodeSet() {
  if (toWide_ != kNoIconv) iconv_close(toWide_);
  if (fromWide_ != kNoIconv) iconv_close(fromWide_);
}

std::unique_ptr<CodeSet> NewCodeSet(UINT codePage) {
  switch (codePage) {
    case CP_UTF8:
      return std::make_unique<CodeSet>("UTF-8");
    case CP_ACP:
      return std::make_unique<CodeSet>(locale_code_set::Raw());
    case CP_LATIN1:
      return std::make_unique<CodeSet>(kLatin1Name);
    default:
      return nullptr;
  }
}

const CodeSet* CodeSetFor(UINT codePage) {
  // Per thread, because an iconv descriptor must not be used by two threads at once.
  thread_local std::unordered_map<std::string, std::unique_ptr<CodeSet>> cache;
  thread_local const CodeSet* last = nullptr;
  // The locale's code set name as nl_langinfo hands it out: glibc keeps loaded locale data for
  // the life of the process, so the same pointer means the same locale and its name need not
  // be compared again on every conversion.
  thread_local const char* lastLocaleName = nullptr;
  thread_local const CodeSet* lastLocaleSet = nullptr;
  const char* name;
  if (codePage == CP_UTF8) {
    name = "UTF-8";
  } else if (codePage == CP_ACP) {
    const char* raw = nl_langinfo(CODESET);
    if (raw != nullptr && raw == lastLocaleName) return lastLocaleSet;
    name = locale_code_set::Raw();
    lastLocaleName = nullptr;
  } else if (codePage == CP_LATIN1) {
    name = kLatin1Name;
  } else {
    return nullptr;
  }
  if (last == nullptr || last->Name() != name) {
    auto& entry = cache[name];
    if (!entry) entry = std::make_unique<CodeSet>(name);
    last = entry.get();
  }
  if (codePage == CP_ACP) {
    lastLocaleName = nl_langinfo(CODESET);
    lastLocaleSet = last;
  }
  return last;
}

template <class Out>
std::size_t Decode(const CodeSet& set, std::string_view bytes, Out& out, bool final) {
  CountTextPass(bytes.size());
  if (set.IsLatin1()) {
    // Each byte widened as unsigned, in one pass.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    out.append(p, p + bytes.size());
    return bytes.size();
  }
  return set.IsUtf8() ? DecodeUtf8(bytes, out, final) : DecodeIconv(set, bytes, out, final);
}

template std::size_t Decode(const CodeSet&, std::string_view, std::u16string&, bool);
template std::size_t Decode(const CodeSet&, std::string_view, BstrBuilder&, bool);

void Encode(const CodeSet& set, std::u16string_view wide, std::string& out, char replacement,
            bool& usedReplacement) {
  CountTextPass(wide.size());
  if (set.IsLatin1()) {
    for (std::size_t i = 0; i < wide.size(); ++i) {
      const char16_t u = wide[i];
      const bool fits = u <= 0xFF || IsEscapedByte(u);
      usedReplacement = usedReplacement || !fits;
      out.push_back(fits ? static_cast<char>(u & 0xFF) : replacement);
      // A surrogate pair is one character: one replacement.
      const bool pair = u >= 0xD800 && u <= 0xDBFF && i + 1 < wide.size() &&
                        wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF;
      if (pair) ++i;
    }
  } else if (set.IsUtf8()) {
    EncodeUtf8(wide, out, replacement, usedReplacement);
  } else {
    EncodeIconv(set, wide, out, replacement, usedReplacement);
  }
}

}  // namespace win_text
