/*
 * Runs a ControlEngine against a device for the guest tests and moves bytes on both sides of it.
 * ReadFd and WriteFd work directly on a descriptor, while the fixture's methods go through the
 * engine. The engine carries data as UTF-16 text, so Wide and Bytes map one byte to one code unit,
 * in line with the Latin-1 code page the engine is created with. SetUp creates that engine, so a
 * derived fixture has to call it before using the other methods.
 */
#include "engine_on_port.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/win/codepage.h"

std::u16string Wide(const std::string& bytes) {
  std::u16string out;
  for (unsigned char c : bytes) out.push_back(c);
  return out;
}

std::string Bytes(const std::u16string& text) {
  std::string out;
  // A unit above 255 has no byte to go back to and becomes '?', so a wrongly converted character
  // shows up in a comparison.
  for (char16_t c : text) out.push_back(c < 256 ? static_cast<char>(c) : '?');
  return out;
}

std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    // The backslash is escaped too, so an escape in the output cannot be confused with the same
    // characters in the data.
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

std::string ReadFd(int fd, std::size_t count, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + limit;
  std::string out;
  while (out.size() < count) {
    // The limit covers the whole call, so each poll gets only the time left. A result shorter than
    // count means time ran out, the far end closed or an error came.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char chunk[4096];
    const ssize_t n = read(fd, chunk, std::min(sizeof chunk, count - out.size()));
    if (n <= 0) break;
    out.append(chunk, static_cast<std::size_t>(n));
  }
  return out;
}

bool WriteFd(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{fd, POLLOUT, 0};
      // The 5 seconds apply to each wait for room, not to the whole write.
      if (poll(&p, 1, 5000) <= 0) return false;
      continue;
    }
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void EngineOnPort::SetUp() {
  engine = std::make_unique<ControlEngine>(&loop, CP_LATIN1);
}

EngineSettings EngineOnPort::On(const std::u16string& device) {
  EngineSettings s;
  s.device = device;
  s.timeoutInfinite = false;
  return s;
}

LONG EngineOnPort::Open(const EngineSettings& s) {
  engine->Configure(s);
  return engine->Open();
}

std::string EngineOnPort::ErrorText(LONG rc) const {
  return WideToAnsi(engine->TranslateErrorNo(rc));
}

void EngineOnPort::WriteBytes(const std::string& bytes) {
  LONG written = 0;
  const std::u16string text = Wide(bytes);
  const LONG rc = engine->Write(static_cast<LONG>(text.size()), 5000, text, written);
  ASSERT_EQ(rc, engine_error::kOk) << ErrorText(rc);
  ASSERT_EQ(written, static_cast<LONG>(text.size()));
}

std::string EngineOnPort::ReadBytes(LONG count, LONG timeoutMs) {
  std::u16string data;
  const LONG rc = engine->Read(count, timeoutMs, data);
  // A timeout is not a failure here: the caller gets the bytes that did arrive and judges them
  // itself.
  EXPECT_TRUE(rc == engine_error::kOk || rc == engine_error::kReadTimeout) << ErrorText(rc);
  return Bytes(data);
}

std::string EngineOnPort::ListenedBytes(std::size_t count, std::chrono::milliseconds limit) {
  // Counts everything received so far, so the result can be longer than count, or shorter once the
  // limit passes.
  loop.RunUntil([&] { return Bytes(loop.AllData()).size() >= count; }, limit);
  return Bytes(loop.AllData());
}
