// Types into whichever X client has the keyboard focus, through the X server's XTest
// extension: the client sees ordinary key presses. Every character arrives as itself whatever
// the layout: keys the layout has are pressed with the shift level they need (Shift, AltGr);
// for the others a spare keycode is lent for the moment. Only Shift and AltGr are ever pressed,
// and both are released before Type returns.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys/x_keymap.h"

struct XTestLibrary;
struct XkbLibrary;

class XKeyboard {
 public:
  // Connects to `displayName` (null: $DISPLAY). Null, with `why` saying why and what to do,
  // when there is no X display, it has no XTest, or the libraries for it cannot be loaded.
  static std::unique_ptr<XKeyboard> Open(const char* displayName, std::string& why);
  ~XKeyboard();  // gives lent keys back
  XKeyboard(const XKeyboard&) = delete;
  XKeyboard& operator=(const XKeyboard&) = delete;

  // True when a window other than `ours` (and their descendants) has the keyboard focus. With
  // the focus following the pointer (no window manager) or on no window, false.
  bool FocusIsElsewhere(const std::vector<Window>& ours);
  // Someone holds a modifier (Shift, Ctrl, Alt, Super, AltGr) that would change what a key
  // types or turn it into a shortcut.
  bool ModifiersHeld();
  // Types `keys` in order ('\r' Return, '\t' Tab, '\b' BackSpace); stops early when a
  // character needs a spare key that cannot be had yet. Returns how many were typed, once the
  // server has taken them.
  std::size_t Type(std::u32string_view keys);
  // Gives every lent key back; nothing stays remapped.
  void ReturnLentKeys();
  bool KeysLent() const { return keymap_.Lent(); }

 private:
  XKeyboard(Display* display, const XTestLibrary& xtest, const XkbLibrary& xkbcommon);
  void DrainEvents();

  Display* display_;
  const XTestLibrary& xtest_;
  XKeymap keymap_;
};
