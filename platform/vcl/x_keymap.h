// The X server's keyboard map as a typist needs it: which key, with Shift or the third-level
// shift (AltGr), types a character in the keyboard's present state (layout group, Caps Lock),
// and spare keycodes (keys with no symbols) lent to characters the layout lacks.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <map>
#include <unordered_map>
#include <vector>

struct _XkbDesc;

struct KeyChord {
  unsigned keycode = 0;  // 0: the layout has no key for the character
  bool shift = false;
  bool level3 = false;
};

class XKeymap {
 public:
  using Clock = std::chrono::steady_clock;

  explicit XKeymap(Display* display);
  ~XKeymap();
  XKeymap(const XKeymap&) = delete;
  XKeymap& operator=(const XKeymap&) = delete;

  // The server's map changed (another layout, or a spare key lent); read again before use.
  void Invalidate() { stale_ = true; }
  // The key that types `ch` in layout group `group` with `lockedMods` locked.
  KeyChord Find(char32_t ch, unsigned group, unsigned lockedMods);
  // A spare keycode that types `ch` at every level, lent now if need be; 0 while every spare
  // key is held by a character typed too recently to take it back (the receiving client may
  // not have looked the key up yet).
  unsigned Lend(char32_t ch, Clock::time_point now);
  // Gives every lent key back its empty map.
  void ReturnAll();
  bool Lent() const { return !lent_.empty(); }

  unsigned ShiftKey();
  unsigned Level3Key();

 private:
  struct Loan {
    unsigned long keysym;
    char32_t ch;
    Clock::time_point lastUse;
  };
  void Refresh();
  void Index(unsigned group, unsigned lockedMods);
  unsigned KeyOf(unsigned long keysym) const;

  Display* display_;
  _XkbDesc* xkb_ = nullptr;
  bool stale_ = true;
  std::vector<unsigned> spare_;    // keycodes with no symbols, not lent
  std::map<unsigned, Loan> lent_;  // by keycode
  std::unordered_map<char32_t, KeyChord> index_;
  bool indexed_ = false;
  unsigned indexGroup_ = 0, indexLocks_ = 0;
  unsigned level3Mask_ = 0;
};
