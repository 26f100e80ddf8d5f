#include "device/engine/api/text_codec.h"

#include <cerrno>
#include <mutex>
#include <set>

#include "device/engine/iconv_convert.h"
#include "platform/win/locale_code_set.h"

namespace {

const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

// The converters from `name` to UTF-8 and back; false, with none open, when iconv has not both.
bool OpenConverters(const std::string& name, iconv_t& decoder, iconv_t& encoder) {
  decoder = iconv_open("UTF-8", name.c_str());
  encoder = iconv_open(name.c_str(), "UTF-8");
  if (decoder != kNone && encoder != kNone) return true;
  if (decoder != kNone) iconv_close(decoder);
  if (encoder != kNone) iconv_close(encoder);
  decoder = encoder = kNone;
  return false;
}

// Whether iconv converts between `name` and UTF-8 both ways; a name it knew is remembered.
bool Known(const std::string& name) {
  static std::mutex mutex;
  static std::set<std::string> known;
  const std::lock_guard<std::mutex> lock(mutex);
  if (known.contains(name)) return true;
  iconv_t decoder, encoder;
  if (!OpenConverters(name, decoder, encoder)) return false;
  iconv_close(decoder);
  iconv_close(encoder);
  known.insert(name);
  return true;
}

}  // namespace

TextCodec::~TextCodec() {
  Close();
}

void TextCodec::Close() {
  if (decoder_ != kNone) iconv_close(decoder_);
  if (encoder_ != kNone) iconv_close(encoder_);
  decoder_ = encoder_ = kNone;
}

bool TextCodec::Open(const std::string& codePage) {
  const std::string name = codePage.empty() ? locale_code_set::Name() : codePage;
  if (name == name_) return true;
  Close();
  pending_.clear();
  name_.clear();
  if (!Known(name)) return false;
  name_ = name;
  return true;
}

bool TextCodec::Ready() {
  return decoder_ != kNone || (!name_.empty() && OpenConverters(name_, decoder_, encoder_));
}

void TextCodec::Decode(std::string_view bytes, std::string& utf8, bool final) {
  if (!Ready()) {  // never opened, or iconv out of memory: the bytes pass as they are
    utf8.append(bytes);
    return;
  }
  std::string joined = pending_ + std::string(bytes);
  pending_.clear();
  std::string_view in = joined;
  IconvConvert(decoder_, in, utf8, [&](int err, std::string_view& rest) {
    if (err == EINVAL && !final) {
      pending_.assign(rest);  // the start of a character whose rest is still to come
      return false;
    }
    utf8 += "\xEF\xBF\xBD";
    rest.remove_prefix(1);
    return true;
  });
}

std::string TextCodec::Encode(std::string_view utf8) {
  std::string out;
  if (!Ready()) return std::string(utf8);  // as Decode does
  IconvConvert(encoder_, utf8, out, [&](int, std::string_view& rest) {
    out.push_back('?');
    // Skips the whole UTF-8 sequence: its lead byte and the continuation bytes after it.
    std::size_t n = 1;
    while (n < rest.size() && (static_cast<unsigned char>(rest[n]) & 0xC0) == 0x80) ++n;
    rest.remove_prefix(n);
    return true;
  });
  return out;
}
