// Sees top-level windows being mapped on the X display (MapNotify on the root window), so that
// a benchmark can tell when a program it started shows its window.
#pragma once

#include <X11/Xlib.h>

#include <chrono>

class WindowWatch {
 public:
  WindowWatch();  // exits the process with a message when there is no display
  ~WindowWatch();
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;

  // Waits for the next top-level window at least `minWidth` wide to be mapped; returns it, or
  // 0 when `limit` passed first.
  Window WaitForMap(int minWidth, std::chrono::milliseconds limit);
  Display* display() const { return display_; }

 private:
  Display* display_ = nullptr;
};
