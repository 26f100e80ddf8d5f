// Another application on the display, in a process of its own: a plain X client whose window
// takes the keyboard focus and reports the text it was typed, Return as '\r'.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

class KeySink {
 public:
  // Forks the client before this process opens its own connection; returns once the client
  // has the focus. It ends after `returns` Returns, or after a minute. Exits with a message
  // when it cannot start.
  explicit KeySink(std::size_t returns);
  ~KeySink();  // ends the client
  KeySink(const KeySink&) = delete;
  KeySink& operator=(const KeySink&) = delete;

  // Whether the client has got every Return and sent its text (then in Text()).
  bool Done();
  const std::string& Text() const { return text_; }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  bool done_ = false;
  std::string text_;
};
