/*
 * Runs a loop on its own thread that sleeps, hashes the watched rectangle, compares it with the
 * previous hash and sometimes calls the click callback on that same thread. The stop flag and
 * counters are atomic because other threads use them meanwhile.
 */
#include "x11/screen_probe.h"

#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "common/pty_link.h"

ScreenProbe::ScreenProbe(ScreenRect watched, int periodMs, int clickEvery,
                         std::function<void(int)> click)
    : rect_(watched) {
  thread_ = std::thread([this, periodMs, clickEvery, click] {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    std::uint64_t last = 0;
    for (int i = 0; !stop_; ++i) {
      usleep(static_cast<useconds_t>(periodMs) * 1000);
      const std::uint64_t h = Sample(d);
      // The first sample has no predecessor, so it is not a change.
      if (i > 0 && h != last) ++changes_;
      last = h;
      ++samples_;
      // With clickEvery 5, pass 4 calls click(0) and pass 9 calls click(1).
      if (click && clickEvery > 0 && i % clickEvery == clickEvery - 1) click(i / clickEvery);
    }
    XCloseDisplay(d);
  });
}

ScreenProbe::~ScreenProbe() {
  Stop();
}

void ScreenProbe::Stop() {
  stop_ = true;
  // A second Stop(), such as the destructor's, finds nothing left to join.
  if (thread_.joinable()) thread_.join();
}

std::uint64_t ScreenProbe::Sample(Display* d) const {
  XImage* img = XGetImage(d, DefaultRootWindow(d), rect_.x, rect_.y, static_cast<unsigned>(rect_.w),
                          static_cast<unsigned>(rect_.h), AllPlanes, ZPixmap);
  if (!img) return 0;
  std::uint64_t h = 1469598103934665603ULL;  // FNV-1a over the pixels
  for (int y = 0; y < rect_.h; ++y) {
    for (int x = 0; x < rect_.w; ++x) {
      h = (h ^ XGetPixel(img, x, y)) * 1099511628211ULL;
    }
  }
  XDestroyImage(img);
  return h;
}

void ClickAt(int x, int y) {
  const std::string command =
      "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1";
  if (std::system(command.c_str()) != 0) Die("xdotool failed: " + command);
}
