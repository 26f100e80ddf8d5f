// Shared by the component layer's tests: a presenter that records message boxes, and key
// presses sent through the toolkit's key path.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/forms.h"
#include "platform/vcl/toolkit_keys.h"

struct RecordedBox {
  std::string text;
  std::string caption;
  int flags;
};

// Records each box; `whileOpen` runs while the box counts as open.
class RecordingPresenter : public TMessageBoxPresenter {
 public:
  RecordingPresenter() { previous_ = Application->SetMessageBoxPresenter(this); }
  ~RecordingPresenter() override { Application->SetMessageBoxPresenter(previous_); }

  int Present(const std::string& text, const std::string& caption, int flags) override {
    boxes.push_back({text, caption, flags});
    if (whileOpen) whileOpen();
    return IDOK;
  }

  std::vector<RecordedBox> boxes;
  std::function<void()> whileOpen;

 private:
  TMessageBoxPresenter* previous_;
};

// Sends one key press as the window system would, to the window of the focused widget.
inline int PressKey(int keysym, const char* text = "", int state = 0) {
  Fl_Window* window = Fl::focus() ? Fl::focus()->top_window() : Fl::first_window();
  return SendToolkitKey(window, keysym, text, state);
}

// Lets the window system catch up (mapping, drawing) for a moment.
inline void Settle(int ms = 50) {
  Application->WaitUntil([] { return false; }, ms);
}

// Every test starts without forms left over and with the layer initialised.
class VclTest : public ::testing::Test {
 protected:
  void SetUp() override { Application->Initialize(); }
  void TearDown() override { Settle(10); }
};
