// Types text through a uinput virtual keyboard: each character on the key of the session's
// layout that has it, with Shift or AltGr for its level. Used where no X server can type for
// us: a Wayland session (whose native applications XTest cannot reach) and the console.
//
// The keyboard cannot see the keys the user holds on another keyboard (the compositor merges
// them, the kernel does not tell), so typing does not wait for a held modifier as XTest does;
// each line is typed at once instead, which keeps the window where one could combine short.
// The keymap is the compositor's, so a character the layout lacks cannot borrow a key: it is
// left out, and the caller reports it.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/keys/layout_keys.h"
#include "platform/keys/uinput_keyboard.h"

class UinputTypist {
 public:
  using Clock = std::chrono::steady_clock;
  // A new keyboard is announced through udev, and the compositor opens it a moment later: keys
  // typed before then are lost.
  static constexpr auto kSettle = std::chrono::seconds(1);

  // The session's layout (see session_layout.h) on a new keyboard at `device`. Null, with `why`
  // saying why and what to do, when either cannot be had.
  static std::unique_ptr<UinputTypist> Open(std::string& why,
                                            const char* device = UinputKeyboard::kDevice);
  UinputTypist(std::unique_ptr<LayoutKeys> layout, std::unique_ptr<UinputKeyboard> keyboard);

  // When the compositor has had time to open the keyboard.
  Clock::time_point Ready() const { return ready_; }
  // Types `keys` in order ('\r' Return, '\t' Tab, '\b' BackSpace); a character the layout lacks
  // is skipped and appended to `lacking`. False when the device refused a key (it is gone).
  bool Type(std::u32string_view keys, std::u32string& lacking);
  // What OnError says of the characters `lacking`.
  std::string LackingText(std::u32string_view lacking) const;
  const LayoutKeys& Layout() const { return *layout_; }

 private:
  std::unique_ptr<LayoutKeys> layout_;
  std::unique_ptr<UinputKeyboard> keyboard_;
  Clock::time_point ready_;
};
