// A private X server (Xvfb) for one test, and what a user does on it, through xdotool and
// ImageMagick's import: find windows by title, click, type, press keys, take screenshots.
// Nothing else shares the display, so the pointer and the keyboard are the test's alone.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "e2e/child_process.h"

class XDisplay {
 public:
  // Starts Xvfb on a free display number, with `serverOptions` besides the screen; check ok()
  // and error().
  explicit XDisplay(const std::string& logFile, const std::vector<std::string>& serverOptions = {});
  ~XDisplay();

  bool ok() const { return !name_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& name() const { return name_; }  // ":N"
  std::string Env() const { return "DISPLAY=" + name_; }

  // Visible windows whose title matches `titleRegex`; empty when none.
  std::vector<std::string> Windows(const std::string& titleRegex) const;
  // Visible windows whose class instance name (WM_CLASS) matches; empty when none.
  std::vector<std::string> WindowsOfClass(const std::string& instanceRegex) const;
  // The first visible window so titled within `timeout`; empty when none appeared.
  std::string WaitWindow(const std::string& titleRegex,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // The first visible window so titled other than `except`, within `timeout`; empty when none.
  std::string WaitNewWindow(const std::string& titleRegex, const std::string& except,
                            std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // True once no visible window is so titled, within `timeout`.
  bool WaitGone(const std::string& titleRegex,
                std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // True once `window` is no longer among the visible windows so titled, within `timeout`.
  bool WaitGone(const std::string& titleRegex, const std::string& window,
                std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  // Each returns an empty text on success, otherwise what went wrong.
  std::string Click(const std::string& window, int x, int y) const;  // window coordinates
  std::string Focus(const std::string& window) const;
  std::string Keys(const std::string& window, const std::vector<std::string>& keys) const;
  std::string Type(const std::string& window, const std::string& text) const;
  std::string Screenshot(const std::string& pngPath) const;
  // The raw pixels of a window's rectangle, to see whether what is drawn there changed.
  std::string Pixels(const std::string& window, int x, int y, int w, int h) const;

 private:
  std::string Xdotool(const std::vector<std::string>& args) const;
  std::vector<std::string> Search(const std::string& field, const std::string& regex) const;

  std::unique_ptr<ChildProcess> server_;
  std::string name_;
  std::string error_;
};
