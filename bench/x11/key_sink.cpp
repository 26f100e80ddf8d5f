/*
 * Forks a child that opens a window, requests the keyboard focus and gathers typed text, with one
 * pipe leading back to the parent. The child writes a single 'R' after its focus request, which
 * the constructor waits for, and later its whole text before it exits. Done() drains the pipe
 * without blocking and takes end of file as the sign that the text is complete.
 */
#include "x11/key_sink.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "common/pty_link.h"

namespace {

void WriteAll(int fd, const std::string& data) {
  for (std::size_t at = 0; at < data.size();) {
    const ssize_t n = write(fd, data.data() + at, data.size() - at);
    if (n <= 0) return;
    at += static_cast<std::size_t>(n);
  }
}

// The client: focus on its window, then every key press's text until enough Returns came.
[[noreturn]] void RunClient(int fd, std::size_t returns) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) _exit(1);
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 300, 100, 0, 0, 0xFFFFFF);
  XSelectInput(d, w, KeyPressMask | StructureNotifyMask);
  XMapWindow(d, w);
  // The X server refuses to focus a window that is not viewable, so the focus request has to wait
  // for the map.
  for (XEvent e; XNextEvent(d, &e), e.type != MapNotify;) {
  }
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  // The server has handled the focus request before 'R' lets the parent go on.
  XSync(d, False);
  WriteAll(fd, "R");
  std::string text;
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r')) < returns &&
         std::chrono::steady_clock::now() < end) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type != KeyPress) continue;
    char buffer[16];
    KeySym keysym = NoSymbol;
    const int n = XLookupString(&e.xkey, buffer, sizeof buffer, &keysym, nullptr);
    text.append(buffer, static_cast<std::size_t>(std::max(n, 0)));
  }
  WriteAll(fd, text);
  _exit(0);
}

}  // namespace

KeySink::KeySink(std::size_t returns) {
  int fds[2];
  if (pipe(fds) != 0) Die("no pipe for the key sink");
  pid_ = fork();
  if (pid_ < 0) Die("cannot fork the key sink");
  if (pid_ == 0) {
    close(fds[0]);
    RunClient(fds[1], returns);
  }
  // While the parent held a write end of its own, the child's exit would not bring end of file,
  // and Done() would stay false.
  close(fds[1]);
  fd_ = fds[0];
  pollfd p{fd_, POLLIN, 0};
  char ready = 0;
  if (poll(&p, 1, 10000) != 1 || read(fd_, &ready, 1) != 1 || ready != 'R') {
    Die("the key sink did not take the focus");
  }
}

KeySink::~KeySink() {
  if (fd_ >= 0) close(fd_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

bool KeySink::Done() {
  if (done_) return true;
  // The client sends its text once and closes the pipe by exiting.
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 0) != 1) return false;
    char buffer[65536];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) return done_ = true;
    text_.append(buffer, static_cast<std::size_t>(n));
  }
}
