/*
 * Generates a numbered text stream, writes it to a descriptor on a second thread, and matches what
 * comes back against the same text. Writer and checker hold views, not copies, so the string must
 * outlive both. The checker's position moves only past pieces that matched; the first mismatch
 * freezes it.
 */
#include "common/stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/pty_link.h"

std::string MakeLines(std::size_t size) {
  static constexpr char kTail[] =
      " abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\n";
  std::string s;
  // A line is 9 digits plus a 64-byte tail, so the last one overshoots by at most 72 bytes and
  // fits the reserve: for size 100, two lines make 146 bytes, cut back to 100.
  s.reserve(size + 128);
  char number[16];
  for (unsigned line = 0; s.size() < size; ++line) {
    std::snprintf(number, sizeof number, "%09u", line);
    s += number;
    s += kTail;
  }
  s.resize(size);
  return s;
}

StreamWriter::StreamWriter(int fd, std::string_view data) {
  thread_ = std::thread([fd, data] {
    std::size_t at = 0;
    while (at < data.size()) {
      const ssize_t n =
          write(fd, data.data() + at, std::min<std::size_t>(64 * 1024, data.size() - at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Die(std::string("writing the stream failed: ") + std::strerror(errno));
      at += static_cast<std::size_t>(n);
    }
  });
}

StreamWriter::~StreamWriter() {
  Join();
}

void StreamWriter::Join() {
  if (thread_.joinable()) thread_.join();
}

void StreamChecker::Take(std::string_view bytes) {
  if (!ok_) return;
  // pos_ never exceeds expected_.size(), so the subtraction cannot wrap, and a piece longer than
  // the remainder fails before memcmp could read past the end.
  if (bytes.size() > expected_.size() - pos_ ||
      std::memcmp(bytes.data(), expected_.data() + pos_, bytes.size()) != 0) {
    ok_ = false;
    firstBad_ = pos_;
    return;
  }
  pos_ += bytes.size();
}

void StreamChecker::Take(std::u16string_view text) {
  if (!ok_) return;
  if (text.size() > expected_.size() - pos_) {
    ok_ = false;
    firstBad_ = pos_;
    return;
  }
  // Compared as a whole first, in a loop without an early exit that the compiler can
  // vectorize, so that checking text costs about what memcmp costs for bytes.
  const auto* e = reinterpret_cast<const unsigned char*>(expected_.data() + pos_);
  char16_t differ = 0;
  for (std::size_t i = 0; i < text.size(); ++i) differ |= static_cast<char16_t>(text[i] ^ e[i]);
  if (differ != 0) {
    // A nonzero differ guarantees a mismatch within text, so this scan needs no bound.
    std::size_t i = 0;
    while (text[i] == e[i]) ++i;
    ok_ = false;
    firstBad_ = pos_ + i;
    return;
  }
  pos_ += text.size();
}

void StreamChecker::Require(const char* what) const {
  if (Complete()) return;
  if (!ok_) {
    Die(std::string(what) + ": the stream differs from what was sent at byte " +
        std::to_string(firstBad_));
  }
  Die(std::string(what) + ": only " + std::to_string(pos_) + " of " +
      std::to_string(expected_.size()) + " bytes arrived");
}
