// Which way typed keys take to the application that has the keyboard focus.
//
//   X session, the X focus on one of ours      the toolkit's own key path
//   X session, another X client focused       XTest (the X server types)
//   X session, no X focus                      the toolkit (no window manager: focus follows
//                                              the pointer, and no window holds it)
//   Wayland session, one of ours active        the toolkit
//   Wayland session, none of ours active       uinput (XTest would reach X clients only, and
//   no X display at all (the console)          a native application's focus looks like none)
#pragma once

#include <functional>

enum class TypingBackend { kToolkit, kXTest, kUinput };

struct TypingSituation {
  bool ourWindowActive = false;  // by the toolkit's own account (asked outside X sessions)
  bool xDisplay = false;         // connected to an X server (XWayland included)
  bool waylandSession = false;   // WAYLAND_DISPLAY set
  // In an X session: whether an X client other than ours has the focus (asked only there).
  std::function<bool()> xFocusElsewhere;
};

TypingBackend ChooseTypingBackend(const TypingSituation& situation);

// Whether keys for other applications go through uinput rather than XTest: a Wayland session,
// or no X display.
bool TypesThroughUinput(bool xDisplay, bool waylandSession);

// From the environment: WAYLAND_DISPLAY set and not empty.
bool InWaylandSession();
