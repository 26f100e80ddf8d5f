// The one loop over iconv that the engine's conversions share.
#pragma once

#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

// Converts all of `in` with `cd`, appending to `out` and calling `onBad(errno, in)` at a sequence
// it cannot take (which skips what it likes and returns false to stop, leaving the rest in `in`).
template <typename OnBad>
void IconvConvert(iconv_t cd, std::string_view& in, std::string& out, OnBad onBad) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char buffer[4096];
  while (!in.empty()) {
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = buffer;
    std::size_t dstLeft = sizeof buffer;
    const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    const int err = errno;
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    in.remove_prefix(in.size() - srcLeft);
    if (r != static_cast<std::size_t>(-1) || err == E2BIG) continue;
    if (!onBad(err, in)) return;
  }
}
