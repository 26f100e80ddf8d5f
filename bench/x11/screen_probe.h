// Watches a program's own window from outside while it is busy, on a thread and an X connection
// of its own: samples a screen rectangle to see whether it is redrawn, and clicks with xdotool.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

struct ScreenRect {
  int x, y, w, h;
};

class ScreenProbe {
 public:
  // Every `periodMs`: samples `watched`, and every `clickEvery`-th sample calls `click` (which
  // may run xdotool). Stops in the destructor or with Stop().
  ScreenProbe(ScreenRect watched, int periodMs, int clickEvery, std::function<void(int)> click);
  ~ScreenProbe();
  void Stop();

  int Samples() const { return samples_; }
  int Changes() const { return changes_; }  // samples that differed from the one before

 private:
  std::uint64_t Sample(Display* d) const;

  ScreenRect rect_;
  std::atomic<bool> stop_{false};
  std::atomic<int> samples_{0}, changes_{0};
  std::thread thread_;
};

// Clicks the left button at a point of the screen (no window manager under Xvfb).
void ClickAt(int x, int y);
