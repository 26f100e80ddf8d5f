/*
 * Subscribes to window events on the root, then waits by alternating between Xlib's own event
 * queue and a poll of the connection until the deadline.
 */
#include "x11/window_watch.h"

#include <poll.h>

#include "common/figures.h"
#include "common/pty_link.h"

WindowWatch::WindowWatch() {
  display_ = XOpenDisplay(nullptr);
  if (!display_) Die("no X display: run under scripts/with-xvfb, as bench/run does");
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  // The subscription is in force when the constructor returns, so a program started afterwards
  // cannot map unnoticed.
  XSync(display_, False);
}

WindowWatch::~WindowWatch() {
  if (display_) XCloseDisplay(display_);
}

Window WindowWatch::WaitForMap(int minWidth, std::chrono::milliseconds limit) {
  const long long end = NowNs() + limit.count() * 1000000LL;
  for (;;) {
    // Events Xlib has already read no longer wake poll, so its queue is emptied first.
    while (XPending(display_)) {
      XEvent ev;
      XNextEvent(display_, &ev);
      if (ev.type != MapNotify || ev.xmap.event != DefaultRootWindow(display_)) continue;
      XWindowAttributes a{};
      if (XGetWindowAttributes(display_, ev.xmap.window, &a) && a.width >= minWidth) {
        return ev.xmap.window;
      }
    }
    const long long left = (end - NowNs()) / 1000000;
    if (left <= 0) return 0;
    pollfd p{ConnectionNumber(display_), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left));
  }
}
