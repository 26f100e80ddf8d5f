// Shared by the component layer's tests: a presenter that records message boxes, and key
// presses sent through the toolkit's key path.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/forms.h"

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
  static char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%s", text);
  Fl::e_keysym = Fl::e_original_keysym = keysym;
  Fl::e_text = buffer;
  Fl::e_length = static_cast<int>(std::strlen(buffer));
  Fl::e_state = state;
  Fl_Window* window = Fl::focus() ? Fl::focus()->top_window() : Fl::first_window();
  const int handled = Fl::handle(FL_KEYBOARD, window);
  Fl::e_state = 0;
  return handled;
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
