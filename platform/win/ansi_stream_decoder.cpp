#include <algorithm>
#include <string>

#include "platform/win/code_set.h"
#include "platform/win/codepage.h"

struct AnsiStreamDecoder::Impl {
  std::unique_ptr<win_text::CodeSet> set;
  std::string pending;  // start of a character whose rest has not arrived yet
  std::string joined;   // pending + next chunk, reused
};

AnsiStreamDecoder::AnsiStreamDecoder(UINT codePage) : impl_(new Impl) {
  impl_->set = win_text::NewCodeSet(codePage);
  // A code page not supported reads as UTF-8, as an unknown character set does.
  if (!impl_->set) impl_->set = win_text::NewCodeSet(CP_UTF8);
}
AnsiStreamDecoder::~AnsiStreamDecoder() {
  delete impl_;
}

void AnsiStreamDecoder::Decode(std::string_view bytes, std::u16string& out) {
  DecodeInto(bytes, out);
}

BSTR AnsiStreamDecoder::DecodeToBstr(std::string_view bytes) {
  BstrBuilder text;
  // Room for the most a decoding gives, one unit a byte; beyond that (no character set here
  // does so) the text grows as a string would.
  text.reserve(impl_->pending.size() + bytes.size());
  DecodeInto(bytes, text);
  return text.Release();
}

template <class Out>
void AnsiStreamDecoder::DecodeInto(std::string_view bytes, Out& out) {
  const win_text::CodeSet& set = *impl_->set;
  std::string_view input = bytes;
  if (!impl_->pending.empty()) {
    // The kept start and as many new bytes as a character may need end it; the rest of the new
    // bytes are decoded where they lie instead of being copied behind it.
    const std::size_t kept = impl_->pending.size();
    const std::size_t take = std::min(bytes.size(), set.MaxCharLength());
    impl_->joined.assign(impl_->pending);
    impl_->joined.append(bytes.substr(0, take));
    const std::size_t consumed = win_text::Decode(set, impl_->joined, out, false);
    if (consumed >= kept) {
      input = bytes.substr(consumed - kept);
    } else {
      // Too few new bytes to end the kept start: what is left of both is decoded (and kept)
      // together.
      impl_->joined.append(bytes.substr(take));
      input = std::string_view(impl_->joined).substr(consumed);
    }
  }
  const std::size_t consumed = win_text::Decode(set, input, out, false);
  // `input` may view `joined`; copy the tail out before touching either string.
  std::string rest(input.substr(consumed));
  impl_->pending.swap(rest);
  impl_->joined.clear();
}

void AnsiStreamDecoder::Finish(std::u16string& out) {
  if (impl_->pending.empty()) return;
  win_text::Decode(*impl_->set, impl_->pending, out, true);
  impl_->pending.clear();
}

std::size_t AnsiStreamDecoder::Pending() const {
  return impl_->pending.size();
}
