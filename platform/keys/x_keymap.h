// The X server's keyboard map as a typist needs it: which key, with Shift or the third-level
// shift (AltGr), types a character in the keyboard's present state (layout group, Caps Lock),
// and spare keycodes (keys with no symbols) lent to characters the layout lacks. A lent key
// has the character on every level of every group, of a key type that takes Caps Lock in, so
// that neither Shift nor Caps Lock nor the layout group changes what it types.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <map>
#include <unordered_map>
#include <vector>

struct _XkbDesc;
struct XkbLibrary;

struct KeyChord {
  unsigned keycode = 0;  // 0: the layout has no key for the character
  bool shift = false;
  bool level3 = false;
};

class XKeymap {
 public:
  using Clock = std::chrono::steady_clock;

  XKeymap(Display* display, const XkbLibrary& xkbcommon);
  ~XKeymap();
  XKeymap(const XKeymap&) = delete;
  XKeymap& operator=(const XKeymap&) = delete;

  // The server's map changed (another layout, or a spare key lent); read again before use.
  void Invalidate() { stale_ = true; }
  // The key that types `ch` in layout group `group` with `lockedMods` locked.
  KeyChord Find(char32_t ch, unsigned group, unsigned lockedMods);
  // A spare keycode that types `ch` at every level, lent now if need be; 0 while every spare
  // key is held by a character typed too recently to take it back (the receiving client may
  // not have looked the key up yet), and while keys lent at another `now` were used that
  // recently (it may still be reading their change).
  unsigned Lend(char32_t ch, Clock::time_point now);
  // Gives every lent key back its empty map, unless a new map took the key meanwhile; waits
  // until the last one lent has been held long enough.
  void ReturnAll();
  bool Lent() const { return !lent_.empty(); }

  unsigned ShiftKey();
  unsigned Level3Key();

 private:
  // A key's whole map: the key type of each group, and its symbols group by group.
  struct KeyMapping {
    std::vector<int> types;
    std::vector<unsigned long> syms;
    bool operator==(const KeyMapping&) const = default;
  };
  struct Loan {
    KeyMapping lent;
    char32_t ch;
    Clock::time_point lastUse;
  };
  void Refresh();
  void Index(unsigned group, unsigned lockedMods);
  unsigned KeyOf(unsigned long keysym) const;
  KeyMapping MappingOf(unsigned keycode) const;
  KeyMapping EveryLevel(unsigned long keysym) const;
  void Map(unsigned keycode, const KeyMapping& mapping);

  Display* display_;
  const XkbLibrary& xkbcommon_;
  _XkbDesc* xkb_ = nullptr;
  bool stale_ = true;
  std::vector<unsigned> spare_;                // keycodes with no symbols, not lent
  std::map<unsigned, Loan> lent_;              // by keycode
  Clock::time_point batch_{}, beforeBatch_{};  // the last two times lent keys were typed
  std::unordered_map<char32_t, KeyChord> index_;
  bool indexed_ = false;
  unsigned indexGroup_ = 0, indexLocks_ = 0;
  unsigned level3Mask_ = 0;
};
