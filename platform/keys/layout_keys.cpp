/*
 * Inverts a compiled keymap. Compile holds Shift and the third-level key down on scratch keyboard
 * states, asks what each main-block key then yields, and stores the answers in a table from
 * character to stroke. Find reads that table, apart from three control characters it answers
 * itself, so looking up a character needs no library call. KeysUsed starts from the same key
 * block, which keeps the keys a device declares in step with those Find can return.
 */
#include "platform/keys/layout_keys.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include "platform/keys/xkb_library.h"

namespace {

// Linux input codes are X keycodes less 8.
constexpr xkb_keycode_t XkbCode(unsigned key) {
  // KEY_A is 30, so the keymap knows it as 38.
  return key + 8;
}

// The main block: letters, digits, punctuation, space, the key beside left Shift, and the two
// extra keys of Japanese keyboards; not the keypad (Num Lock changes it) nor function keys.
std::vector<unsigned> MainBlock() {
  std::vector<unsigned> keys;
  // The range also takes in Escape, Enter, Tab and the modifiers; Typable later drops what they
  // yield, so they never become table entries.
  for (unsigned key = KEY_ESC; key <= KEY_102ND; ++key) {
    const bool keypad = key == KEY_KPASTERISK || (key >= KEY_NUMLOCK && key <= KEY_KPDOT);
    const bool function = key >= KEY_F1 && key <= KEY_F10;
    if (!keypad && !function) keys.push_back(key);
  }
  keys.push_back(KEY_RO);
  keys.push_back(KEY_YEN);
  return keys;
}

// The library answers 0 for a key that yields no character, dead keys included, and 0 fails the
// lower bound here.
bool Typable(std::uint32_t ch) {
  return ch >= 0x20 && ch != 0x7F;
}

}  // namespace

std::unique_ptr<LayoutKeys> LayoutKeys::Compile(const LayoutNames& names, std::string& why) {
  const XkbLibrary* xkb = LoadXkbLibrary(why);
  if (!xkb) return nullptr;
  xkb_context* context = xkb->contextNew(XKB_CONTEXT_NO_FLAGS);
  if (!context) {
    why = "Key strokes cannot be typed: libxkbcommon could not start (out of memory?).";
    return nullptr;
  }
  const xkb_rule_names rmlvo{names.rules.c_str(), names.model.c_str(), names.layout.c_str(),
                             names.variant.c_str(), names.options.c_str()};
  xkb_keymap* keymap = xkb->keymapNewFromNames(context, &rmlvo, XKB_KEYMAP_COMPILE_NO_FLAGS);
  // The keymap holds its own reference to the context, so this one can go whether or not compiling
  // worked.
  xkb->contextUnref(context);
  if (!keymap) {
    why = "Key strokes cannot be typed: the keyboard layout \"" + names.layout + "\"" +
          (names.variant.empty() ? std::string() : " (variant \"" + names.variant + "\")") +
          " named by " + names.source +
          " is not one the xkb-data package knows. Name the session's layout in "
          "XKB_DEFAULT_LAYOUT (and XKB_DEFAULT_VARIANT), or install xkb-data.";
    return nullptr;
  }
  std::unique_ptr<LayoutKeys> keys(new LayoutKeys());
  keys->names_ = names;
  xkb_state* base = xkb->stateNew(keymap);
  // Asked with no modifier down. Where right Alt is a plain Alt, level3Key_ stays 0 and the loop
  // below skips levels 2 and 3.
  if (xkb->stateKeyGetOneSym(base, XkbCode(KEY_RIGHTALT)) == XKB_KEY_ISO_Level3_Shift) {
    keys->level3Key_ = KEY_RIGHTALT;
  }
  xkb->stateUnref(base);
  // Fewer shifts first: a character on two levels is typed on the plainer one.
  const std::vector<unsigned> block = MainBlock();
  // Bit 0 of the level is Shift and bit 1 the third level, so 3 holds both. emplace keeps the
  // first entry: space comes at level 0 and again at level 1, and the stroke without Shift stays.
  for (const int level : {0, 1, 2, 3}) {
    const bool shift = (level & 1) != 0;
    const bool level3 = (level & 2) != 0;
    if (level3 && !keys->level3Key_) continue;
    // A fresh state for each level, so that no modifier pressed for the one before carries over.
    xkb_state* state = xkb->stateNew(keymap);
    if (shift) xkb->stateUpdateKey(state, XkbCode(KEY_LEFTSHIFT), XKB_KEY_DOWN);
    if (level3) xkb->stateUpdateKey(state, XkbCode(keys->level3Key_), XKB_KEY_DOWN);
    for (const unsigned key : block) {
      const std::uint32_t ch = xkb->stateKeyGetUtf32(state, XkbCode(key));
      if (Typable(ch))
        keys->keys_.emplace(static_cast<char32_t>(ch), KeyStroke{key, shift, level3});
    }
    xkb->stateUnref(state);
  }
  xkb->keymapUnref(keymap);
  return keys;
}

// The control characters are answered before the lookup because Typable keeps them out of the
// table.
std::optional<KeyStroke> LayoutKeys::Find(char32_t ch) const {
  switch (ch) {
    case U'\r':
      return KeyStroke{KEY_ENTER};
    case U'\t':
      return KeyStroke{KEY_TAB};
    case U'\b':
      return KeyStroke{KEY_BACKSPACE};
    default:
      break;
  }
  const auto it = keys_.find(ch);
  if (it == keys_.end()) return std::nullopt;
  return it->second;
}

// Enter, Tab, BackSpace and left Shift are in the block already, so the list names them twice;
// callers must not count on unique entries.
std::vector<unsigned> LayoutKeys::KeysUsed() const {
  std::vector<unsigned> used = MainBlock();
  used.insert(used.end(), {KEY_ENTER, KEY_TAB, KEY_BACKSPACE, KEY_LEFTSHIFT});
  if (level3Key_) used.push_back(level3Key_);
  return used;
}
