/*
 * Sends text as XTest key events over a display connection that the object owns, once Open has
 * loaded both libraries and found both server extensions. Type works in two passes: it turns
 * characters into chords through the keymap, lending spare keycodes where needed, then sends the
 * events. Map-change events queue on the same connection, so Type and ReturnLentKeys drain them
 * before they use the keymap.
 */
#include "platform/keys/x_keyboard.h"

#include <X11/XKBlib.h>

#include <algorithm>

#include "platform/keys/xkb_library.h"
#include "platform/keys/xtest_library.h"

std::unique_ptr<XKeyboard> XKeyboard::Open(const char* displayName, std::string& why) {
  Display* display = XOpenDisplay(displayName);
  if (!display) {
    const char* name = displayName ? displayName : XDisplayName(nullptr);
    why = std::string("Key strokes cannot be typed: there is no X display") +
          (name && *name ? std::string(" (cannot connect to \"") + name + "\")" : std::string()) +
          ". Run the program in an X session (a Wayland desktop needs XWayland), or switch "
          "SendKeyStrokes off.";
    return nullptr;
  }
  const XTestLibrary* xtest = LoadXTestLibrary(why);
  const XkbLibrary* xkbcommon = xtest ? LoadXkbLibrary(why) : nullptr;
  // Null here means either library failed; the second load is skipped after the first fails, so
  // `why` keeps the message of the one that did.
  if (!xkbcommon) {
    XCloseDisplay(display);
    return nullptr;
  }
  int event = 0, error = 0, major = 0, minor = 0;
  if (!xtest->queryExtension(display, &event, &error, &major, &minor)) {
    XCloseDisplay(display);
    why =
        "Key strokes cannot be typed: the X server has no XTEST extension, through which keys "
        "are typed into other applications. Enable XTEST in the X server (it is on by default), "
        "or switch SendKeyStrokes off.";
    return nullptr;
  }
  // The call reads the version as well as writing it, so both must hold the client's own
  // beforehand.
  int xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
  if (!XkbQueryExtension(display, nullptr, &event, &error, &xkbMajor, &xkbMinor)) {
    XCloseDisplay(display);
    why =
        "Key strokes cannot be typed: the X server has no XKEYBOARD extension, which tells what "
        "each key types. Enable XKEYBOARD in the X server, or switch SendKeyStrokes off.";
    return nullptr;
  }
  return std::unique_ptr<XKeyboard>(new XKeyboard(display, *xtest, *xkbcommon));
}

XKeyboard::XKeyboard(Display* display, const XTestLibrary& xtest, const XkbLibrary& xkbcommon)
    : display_(display), xtest_(xtest), keymap_(display, xkbcommon) {
  // Another layout, or a key lent: the map is read again before the next key.
  XkbSelectEvents(display_, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                  XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
}

XKeyboard::~XKeyboard() {
  // Must come before the connection closes: keymap_ is destroyed after this body, and its own
  // ReturnAll then finds nothing lent and leaves the display alone.
  ReturnLentKeys();
  XCloseDisplay(display_);
}

void XKeyboard::ReturnLentKeys() {
  DrainEvents();  // a map loaded meanwhile may have taken a lent key
  keymap_.ReturnAll();
}

void XKeyboard::DrainEvents() {
  bool changed = false;
  // XNextEvent blocks on an empty queue, hence the XPending test each time round.
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    changed = true;  // only keyboard map events are selected (and MappingNotify comes to all)
  }
  if (changed) keymap_.Invalidate();
}

bool XKeyboard::FocusIsElsewhere(const std::vector<Window>& ours) {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  const Window root = DefaultRootWindow(display_);
  if (focus == None || focus == PointerRoot || focus == root) return false;
  // Climbs from the focus window towards the root, so focus on a child of one of `ours` still
  // counts as ours.
  for (Window w = focus; w != None && w != root;) {
    if (std::find(ours.begin(), ours.end(), w) != ours.end()) return false;
    Window rootReturn = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, w, &rootReturn, &parent, &children, &count)) return false;
    if (children) XFree(children);
    w = parent;
  }
  return true;
}

bool XKeyboard::ModifiersHeld() {
  XkbStateRec state{};
  if (XkbGetState(display_, XkbUseCoreKbd, &state) != Success) return false;
  // Locked modifiers are left out, so Caps Lock being on does not count as held; a latched one
  // counts because it applies to the next key.
  const unsigned held = state.base_mods | state.latched_mods;
  return (held & (ShiftMask | ControlMask | Mod1Mask | Mod3Mask | Mod4Mask | Mod5Mask)) != 0;
}

std::size_t XKeyboard::Type(std::u32string_view keys) {
  DrainEvents();
  XkbStateRec state{};
  XkbGetState(display_, XkbUseCoreKbd, &state);
  const unsigned shiftKey = keymap_.ShiftKey();
  const unsigned level3Key = keymap_.Level3Key();
  bool shift = false, level3 = false;
  // Sends an event only on a change: for "aBCd" on a plain Latin layout, Shift goes down once
  // before B and up before d.
  auto hold = [&](bool& down, bool want, unsigned keycode) {
    if (down == want || keycode == 0) return;
    xtest_.fakeKeyEvent(display_, keycode, want ? True : False, CurrentTime);
    down = want;
  };
  // Every key the line borrows is lent before its first key is pressed: a client reads the
  // map's changes when it looks a key up, and a change that reaches it meanwhile is lost.
  const auto now = XKeymap::Clock::now();
  std::vector<KeyChord> chords;
  chords.reserve(keys.size());
  for (const char32_t ch : keys) {
    KeyChord chord = keymap_.Find(ch, state.group, state.locked_mods);
    // A chord whose modifier has no key cannot be pressed, so the character borrows a key instead.
    if ((chord.shift && !shiftKey) || (chord.level3 && !level3Key)) chord = KeyChord{};
    if (chord.keycode == 0) {
      // One `now` for the whole string makes its loans one batch; with a later time, Lend would
      // refuse a new key for 500 ms.
      chord.keycode = keymap_.Lend(ch, now);
      // Stopping keeps the order: if the fourth of five characters gets no key, three are typed
      // and 3 is returned.
      if (chord.keycode == 0) break;  // no spare key can be had yet
    }
    chords.push_back(chord);
  }
  for (const KeyChord& chord : chords) {
    hold(shift, chord.shift, shiftKey);
    hold(level3, chord.level3, level3Key);
    xtest_.fakeKeyEvent(display_, chord.keycode, True, CurrentTime);
    xtest_.fakeKeyEvent(display_, chord.keycode, False, CurrentTime);
  }
  hold(shift, false, shiftKey);
  hold(level3, false, level3Key);
  XSync(display_, False);
  return chords.size();
}
