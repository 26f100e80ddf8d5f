// Which key of a layout, with Shift or the third-level shift (AltGr), types a character:
// the positions a virtual keyboard presses so that the session's own keymap turns them into
// the text. Keys are Linux input codes (KEY_*). Only the main block is used (no keypad, whose
// keys change with Num Lock), the first layout of the names, no lock on.
#pragma once

#include <linux/input-event-codes.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/keys/session_layout.h"

struct KeyStroke {
  unsigned key = 0;  // KEY_*
  bool shift = false;
  bool level3 = false;
};

class LayoutKeys {
 public:
  // Null, with `why` saying why and what to do, when libxkbcommon is missing or the names do
  // not make a keymap.
  static std::unique_ptr<LayoutKeys> Compile(const LayoutNames& names, std::string& why);

  // The key for `ch`: '\r' Return, '\t' Tab, '\b' BackSpace. None when the layout lacks it
  // (or has it only behind a dead key or a lock).
  std::optional<KeyStroke> Find(char32_t ch) const;
  static constexpr unsigned ShiftKey() { return KEY_LEFTSHIFT; }
  // 0: the layout has no third level.
  unsigned Level3Key() const { return level3Key_; }
  // Every key Find can return, and the shifts: what the device must declare.
  std::vector<unsigned> KeysUsed() const;
  const LayoutNames& Names() const { return names_; }

 private:
  LayoutKeys() = default;

  LayoutNames names_;
  std::unordered_map<char32_t, KeyStroke> keys_;
  unsigned level3Key_ = 0;
};
