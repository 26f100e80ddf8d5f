/*
 * Finds the key and modifiers that type a character and, for characters the layout lacks, lends
 * them keycodes that have no symbols. The server's map is read lazily: Invalidate only marks it
 * stale, and the next lookup or loan reads it again through Refresh. Find answers from an index
 * built for one layout group and one set of locked modifiers. Loans change the map of the whole X
 * server, so they are undone by ReturnAll, at the latest in the destructor.
 */
#include "platform/vcl/x_keymap.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>

namespace {

// The receiving client looks a key up when it reads the event, maybe well after the server
// took it: a lent key keeps its character at least this long after its last use.
constexpr auto kLoanHold = std::chrono::milliseconds(500);

}  // namespace

XKeymap::XKeymap(Display* display) : display_(display) {}

XKeymap::~XKeymap() {
  // Needs the display connection, which must therefore still be open when this object is
  // destroyed.
  ReturnAll();
  if (xkb_) XkbFreeKeyboard(xkb_, 0, True);
}

void XKeymap::Refresh() {
  if (!stale_ && xkb_) return;
  stale_ = false;
  // The index was made from the old map and the old loans, so it goes with them.
  indexed_ = false;
  if (xkb_) XkbFreeKeyboard(xkb_, 0, True);
  xkb_ = XkbGetMap(display_, XkbAllClientInfoMask, XkbUseCoreKbd);
  spare_.clear();
  level3Mask_ = 0;
  if (!xkb_) return;
  // A loan the server no longer shows (a new layout was loaded) is over.
  for (auto it = lent_.begin(); it != lent_.end();) {
    const unsigned kc = it->first;
    const bool held =
        XkbKeyNumSyms(xkb_, kc) >= 1 && XkbKeySymsPtr(xkb_, kc)[0] == it->second.keysym;
    it = held ? std::next(it) : lent_.erase(it);
  }
  for (unsigned kc = xkb_->min_key_code; kc <= xkb_->max_key_code && kc > 0; ++kc) {
    // Lent keys are left out even if the map shows them empty, or one keycode could be lent to two
    // characters.
    if (XkbKeyNumSyms(xkb_, kc) == 0 && !lent_.count(kc)) spare_.push_back(kc);
  }
  // The modifier bits come from the server, as layouts may bind AltGr to different ones. With no
  // such key, or one bound to no modifier, the mask stays 0: Index then skips the third level and
  // Level3Key gives 0.
  if (const unsigned kc = KeyOf(XK_ISO_Level3_Shift)) level3Mask_ = xkb_->map->modmap[kc];
}

// Looks only at the first symbol of each key, the one typed without modifiers in the first group;
// 0 means no key.
unsigned XKeymap::KeyOf(unsigned long keysym) const {
  if (!xkb_) return 0;
  for (unsigned kc = xkb_->min_key_code; kc <= xkb_->max_key_code && kc > 0; ++kc) {
    if (XkbKeyNumSyms(xkb_, kc) >= 1 && XkbKeySymsPtr(xkb_, kc)[0] == keysym) return kc;
  }
  return 0;
}

unsigned XKeymap::ShiftKey() {
  Refresh();
  return KeyOf(XK_Shift_L);
}

unsigned XKeymap::Level3Key() {
  Refresh();
  return level3Mask_ ? KeyOf(XK_ISO_Level3_Shift) : 0;
}

void XKeymap::Index(unsigned group, unsigned lockedMods) {
  index_.clear();
  indexed_ = true;
  indexGroup_ = group;
  indexLocks_ = lockedMods;
  if (!xkb_) return;
  struct Level {
    unsigned mods;
    bool shift, level3;
  };
  std::vector<Level> levels{{0, false, false}, {ShiftMask, true, false}};
  if (level3Mask_) {
    levels.push_back({level3Mask_, false, true});
    levels.push_back({ShiftMask | level3Mask_, true, true});
  }
  // Plain keys first: a character on several keys is typed with the fewest modifiers.
  for (const Level& level : levels) {
    for (unsigned kc = xkb_->min_key_code; kc <= xkb_->max_key_code && kc > 0; ++kc) {
      if (XkbKeyNumSyms(xkb_, kc) == 0 || lent_.count(kc)) continue;
      unsigned consumed = 0;
      KeySym keysym = NoSymbol;
      // The locks are part of the state, so the chord is right for the keyboard as it is: with
      // Caps Lock on, a usual layout gives 'A' on the plain key and 'a' with Shift.
      const unsigned state = XkbBuildCoreState(lockedMods | level.mods, group);
      if (!XkbTranslateKeyCode(xkb_, static_cast<KeyCode>(kc), state, &consumed, &keysym)) continue;
      // Keypad symbols also turn into digits and operators; skipping them leaves those characters
      // to the other keys.
      if (keysym == NoSymbol || IsKeypadKey(keysym)) continue;
      const char32_t ch = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(keysym));
      if (ch == 0) continue;
      // emplace keeps an entry that is already there, so the earlier level wins, and within a
      // level the lowest keycode.
      index_.emplace(ch, KeyChord{kc, level.shift, level.level3});
    }
  }
}

KeyChord XKeymap::Find(char32_t ch, unsigned group, unsigned lockedMods) {
  Refresh();
  // The same key can type another character in another group or under other locks, so either
  // change needs a new index.
  if (!indexed_ || group != indexGroup_ || lockedMods != indexLocks_) Index(group, lockedMods);
  auto it = index_.find(ch);
  return it == index_.end() ? KeyChord{} : it->second;
}

// Tries in turn a loan already made for the character, an unused spare key, and the loan unused
// for longest.
unsigned XKeymap::Lend(char32_t ch, Clock::time_point now) {
  Refresh();
  for (auto& [kc, loan] : lent_) {
    if (loan.ch == ch) {
      loan.lastUse = now;
      return kc;
    }
  }
  unsigned kc = 0;
  if (!spare_.empty()) {
    kc = spare_.back();
    spare_.pop_back();
  } else {
    auto oldest = std::min_element(lent_.begin(), lent_.end(), [](const auto& a, const auto& b) {
      return a.second.lastUse < b.second.lastUse;
    });
    // If even the oldest loan is too recent, all are: last used 499 ms ago it is refused, at 500
    // ms it is taken over.
    if (oldest == lent_.end() || now - oldest->second.lastUse < kLoanHold) return 0;
    kc = oldest->first;
    lent_.erase(oldest);
  }
  KeySym keysym = xkb_utf32_to_keysym(static_cast<std::uint32_t>(ch));
  // X writes a character without a named keysym as 0x1000000 plus its code point: U+1F600 becomes
  // 0x101F600.
  if (keysym == NoSymbol) keysym = 0x1000000 + ch;
  XChangeKeyboardMapping(display_, static_cast<int>(kc), 1, &keysym, 1);
  lent_[kc] = Loan{keysym, ch, now};  // lent keys are not in the index
  return kc;
}

void XKeymap::ReturnAll() {
  if (lent_.empty()) return;
  KeySym none = NoSymbol;
  for (const auto& entry : lent_) {
    XChangeKeyboardMapping(display_, static_cast<int>(entry.first), 1, &none, 1);
  }
  lent_.clear();
  // The returned keycodes are not put back into spare_ here; the next Refresh finds them by their
  // empty maps.
  stale_ = true;
  // Waits until the server has handled the changes, so they are not left in the output buffer when
  // the program goes on to exit.
  XSync(display_, False);
}
