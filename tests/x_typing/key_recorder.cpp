// clang-format off
#include <gtest/gtest.h>  // before the X headers, whose macro None would break it
// clang-format on
#include "x_typing/key_recorder.h"

#include <X11/Xutil.h>
#include <unistd.h>

KeyRecorder::KeyRecorder() {
  display_ = XOpenDisplay(nullptr);
  if (!display_) {
    // This records a failure without stopping the test, so the constructor returns with display_
    // still null, which the destructor checks.
    ADD_FAILURE() << "the recorder cannot connect to the X display";
    return;
  }
  window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 600, 500, 200, 100, 0, 0,
                                0xFFFFFF);
  XStoreName(display_, window_, "key recorder");
  XSelectInput(display_, window_, KeyPressMask | FocusChangeMask);
  XMapWindow(display_, window_);
  // Selects Xlib's built-in input method instead of one named in the environment. It has to come
  // before XOpenIM, which uses the setting.
  XSetLocaleModifiers("@im=none");
  im_ = XOpenIM(display_, nullptr, nullptr, nullptr);
  if (im_) {
    ic_ = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                    window_, XNFocusWindow, window_, nullptr);
  }
  EXPECT_NE(ic_, nullptr) << "no input context";
  XSync(display_, False);
}

KeyRecorder::~KeyRecorder() {
  if (!display_) return;
  // Released in reverse order: the context before its input method, and both before the window and
  // the connection they use.
  if (ic_) XDestroyIC(ic_);
  if (im_) XCloseIM(im_);
  XDestroyWindow(display_, window_);
  XCloseDisplay(display_);
}

void KeyRecorder::TakeFocus() {
  GiveFocus(window_);
}

void KeyRecorder::GiveFocus(Window window) {
  // Mapping takes a moment; focus on an unviewable window is refused.
  XWindowAttributes attributes{};
  // Waits at most about 2 seconds, 200 tries of 10 ms, and then asks for the focus anyway.
  for (int i = 0; i < 200; ++i) {
    XGetWindowAttributes(display_, window, &attributes);
    if (attributes.map_state == IsViewable) break;
    XSync(display_, False);
    usleep(10000);
  }
  XSetInputFocus(display_, window, RevertToParent, CurrentTime);
  XSync(display_, False);
}

void KeyRecorder::Pump() {
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    // The input method must see every event first, since it may consume a key press, for example a
    // dead key.
    if (XFilterEvent(&event, None) || event.type != KeyPress || !ic_) continue;
    char buffer[64];
    KeySym keysym = NoSymbol;
    Status status = 0;
    const int n = Xutf8LookupString(ic_, &event.xkey, buffer, sizeof buffer, &keysym, &status);
    // A press without text, such as Shift alone, is not recorded, so presses and pressStates stay
    // in step.
    if (n > 0 && (status == XLookupChars || status == XLookupBoth)) {
      text.append(buffer, static_cast<std::size_t>(n));
      pressStates.push_back(event.xkey.state);
      ++presses;
    }
  }
}

std::vector<KeySym> KeyRecorder::Keymap() {
  int min = 0, max = 0, perKey = 0;
  XDisplayKeycodes(display_, &min, &max);
  KeySym* syms = XGetKeyboardMapping(display_, static_cast<KeyCode>(min), max - min + 1, &perKey);
  // The server's table has perKey entries for each keycode: codes 8 to 255 with 7 each make 248 *
  // 7 = 1736. It is copied before XFree releases it.
  std::vector<KeySym> map(syms, syms + (max - min + 1) * perKey);
  XFree(syms);
  return map;
}
