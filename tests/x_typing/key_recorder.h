// A small X client of the tests' own: a window that takes the keyboard focus and records what
// it is typed, as text (through an input context, as applications read keys) and with the
// modifier state of each key press.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

class KeyRecorder {
 public:
  KeyRecorder();  // on $DISPLAY; fails the test when it cannot
  ~KeyRecorder();
  KeyRecorder(const KeyRecorder&) = delete;
  KeyRecorder& operator=(const KeyRecorder&) = delete;

  void TakeFocus();               // the recorder's window gets the keyboard focus
  void GiveFocus(Window window);  // another window gets it
  // Reads the events that came; call while waiting.
  void Pump();
  // The keyboard map as the server has it now, for comparing before and after.
  std::vector<KeySym> Keymap();
  Display* display() const { return display_; }

  std::string text;                   // UTF-8, '\r' for Return, '\t' Tab, '\b' BackSpace
  std::vector<unsigned> pressStates;  // modifier state of each key press
  int presses = 0;                    // key presses that gave text

 private:
  Display* display_ = nullptr;
  Window window_ = 0;
  XIM im_ = nullptr;
  XIC ic_ = nullptr;
};
