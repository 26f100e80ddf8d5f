#include "platform/keys/x_keymap.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdint>
#include <thread>

#include "platform/keys/xkb_library.h"

namespace {

// The receiving client looks a key up when it reads the event, maybe well after the server
// took it: a lent key keeps its character at least this long after its last use.
constexpr auto kLoanHold = std::chrono::milliseconds(500);

}  // namespace

XKeymap::XKeymap(Display* display, const XkbLibrary& xkbcommon)
    : display_(display), xkbcommon_(xkbcommon) {}

XKeymap::~XKeymap() {
  ReturnAll();
  if (xkb_) XkbFreeKeyboard(xkb_, 0, True);
}

void XKeymap::Refresh() {
  if (!stale_ && xkb_) return;
  stale_ = false;
  indexed_ = false;
  if (xkb_) XkbFreeKeyboard(xkb_, 0, True);
  // The server's part too (the keys' actions): changing a key's types resizes its actions, which
  // without it crashes in XkbResizeKeyActions with Debian 13's libX11.
  xkb_ = XkbGetMap(display_, XkbAllClientInfoMask | XkbAllServerInfoMask, XkbUseCoreKbd);
  spare_.clear();
  level3Mask_ = 0;
  if (!xkb_) return;
  // A key that no longer holds all that was lent (a new layout was loaded) is not ours.
  for (auto it = lent_.begin(); it != lent_.end();) {
    it = MappingOf(it->first) == it->second.lent ? std::next(it) : lent_.erase(it);
  }
  for (unsigned kc = xkb_->min_key_code; kc <= xkb_->max_key_code && kc > 0; ++kc) {
    if (XkbKeyNumSyms(xkb_, kc) == 0 && !lent_.count(kc)) spare_.push_back(kc);
  }
  if (const unsigned kc = KeyOf(XK_ISO_Level3_Shift)) level3Mask_ = xkb_->map->modmap[kc];
}

unsigned XKeymap::KeyOf(unsigned long keysym) const {
  if (!xkb_) return 0;
  for (unsigned kc = xkb_->min_key_code; kc <= xkb_->max_key_code && kc > 0; ++kc) {
    if (XkbKeyNumSyms(xkb_, kc) >= 1 && XkbKeySymsPtr(xkb_, kc)[0] == keysym) return kc;
  }
  return 0;
}

XKeymap::KeyMapping XKeymap::MappingOf(unsigned keycode) const {
  KeyMapping mapping;
  const int groups = XkbKeyNumGroups(xkb_, keycode);
  for (int g = 0; g < groups; ++g) mapping.types.push_back(XkbKeyKeyTypeIndex(xkb_, keycode, g));
  const KeySym* syms = XkbKeySymsPtr(xkb_, keycode);
  mapping.syms.assign(syms, syms + XkbKeyNumSyms(xkb_, keycode));
  return mapping;
}

// In every group the keyboard has, so that a locked second layout types it too; of the
// ALPHABETIC type, whose levels Shift and Caps Lock select, so that Caps Lock is taken in and
// the client does not change the case.
XKeymap::KeyMapping XKeymap::EveryLevel(unsigned long keysym) const {
  int groups = 1;
  for (unsigned kc = xkb_->min_key_code; kc <= xkb_->max_key_code && kc > 0; ++kc) {
    groups = std::max(groups, static_cast<int>(XkbKeyNumGroups(xkb_, kc)));
  }
  const int levels = xkb_->map->types[XkbAlphabeticIndex].num_levels;
  KeyMapping mapping;
  mapping.types.assign(static_cast<std::size_t>(groups), XkbAlphabeticIndex);
  mapping.syms.assign(static_cast<std::size_t>(groups * levels), keysym);
  return mapping;
}

void XKeymap::Map(unsigned keycode, const KeyMapping& mapping) {
  int types[XkbNumKbdGroups] = {};
  std::copy(mapping.types.begin(), mapping.types.end(), types);
  XkbMapChangesRec changes{};
  XkbChangeTypesOfKey(xkb_, static_cast<int>(keycode), static_cast<int>(mapping.types.size()),
                      XkbAllGroupsMask, types, &changes);
  if (!mapping.syms.empty()) {
    KeySym* syms = XkbKeySymsPtr(xkb_, keycode);
    const auto room = static_cast<std::size_t>(XkbKeyNumSyms(xkb_, keycode));
    std::copy_n(mapping.syms.begin(), std::min(room, mapping.syms.size()), syms);
  }
  changes.changed |= XkbKeySymsMask;
  changes.first_key_sym = static_cast<KeyCode>(keycode);
  changes.num_key_syms = 1;
  XkbChangeMap(display_, xkb_, &changes);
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
      const unsigned state = XkbBuildCoreState(lockedMods | level.mods, group);
      if (!XkbTranslateKeyCode(xkb_, static_cast<KeyCode>(kc), state, &consumed, &keysym)) continue;
      if (keysym == NoSymbol || IsKeypadKey(keysym)) continue;
      // Caps Lock that the key's type does not take in makes the client read the capital.
      if ((state & LockMask) && !(consumed & LockMask)) {
        KeySym lower = NoSymbol;
        XConvertCase(keysym, &lower, &keysym);
      }
      const char32_t ch = xkbcommon_.keysymToUtf32(static_cast<xkb_keysym_t>(keysym));
      if (ch == 0) continue;
      index_.emplace(ch, KeyChord{kc, level.shift, level.level3});
    }
  }
}

KeyChord XKeymap::Find(char32_t ch, unsigned group, unsigned lockedMods) {
  Refresh();
  if (!indexed_ || group != indexGroup_ || lockedMods != indexLocks_) Index(group, lockedMods);
  auto it = index_.find(ch);
  return it == index_.end() ? KeyChord{} : it->second;
}

unsigned XKeymap::Lend(char32_t ch, Clock::time_point now) {
  Refresh();
  if (!xkb_) return 0;
  // Keys are changed in batches (one `now`), not while a client may still be reading the
  // changes of the batch before.
  const Clock::time_point before = batch_ == now ? beforeBatch_ : batch_;
  const auto used = [&](unsigned kc) {
    if (batch_ != now) {
      beforeBatch_ = batch_;
      batch_ = now;
    }
    return kc;
  };
  for (auto& [kc, loan] : lent_) {
    if (loan.ch == ch) {
      loan.lastUse = now;
      return used(kc);
    }
  }
  if (now - before < kLoanHold) return 0;
  unsigned kc = 0;
  if (!spare_.empty()) {
    kc = spare_.back();
    spare_.pop_back();
  } else {
    auto oldest = std::min_element(lent_.begin(), lent_.end(), [](const auto& a, const auto& b) {
      return a.second.lastUse < b.second.lastUse;
    });
    if (oldest == lent_.end() || now - oldest->second.lastUse < kLoanHold) return 0;
    kc = oldest->first;
    lent_.erase(oldest);
  }
  KeySym keysym = xkbcommon_.utf32ToKeysym(static_cast<std::uint32_t>(ch));
  if (keysym == NoSymbol) keysym = 0x1000000 + ch;
  const KeyMapping mapping = EveryLevel(keysym);
  Map(kc, mapping);
  lent_[kc] = Loan{mapping, ch, now};  // lent keys are not in the index
  return used(kc);
}

void XKeymap::ReturnAll() {
  if (lent_.empty()) return;
  // Not before the receiving client can have looked the last one up (half a second at most,
  // when the mode ends or the program exits right after typing one).
  std::this_thread::sleep_until(batch_ + kLoanHold);
  Refresh();  // drops the keys a new map took
  if (xkb_) {
    for (const auto& entry : lent_) Map(entry.first, KeyMapping{});
  }
  lent_.clear();
  stale_ = true;
  XSync(display_, False);
}
