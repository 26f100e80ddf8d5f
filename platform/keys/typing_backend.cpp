#include "platform/keys/typing_backend.h"

#include <cstdlib>

bool TypesThroughUinput(bool xDisplay, bool waylandSession) {
  return waylandSession || !xDisplay;
}

TypingBackend ChooseTypingBackend(const TypingSituation& s) {
  if (TypesThroughUinput(s.xDisplay, s.waylandSession)) {
    return s.ourWindowActive ? TypingBackend::kToolkit : TypingBackend::kUinput;
  }
  // The X server knows the focus: ours when it is on one of our windows.
  return s.xFocusElsewhere && s.xFocusElsewhere() ? TypingBackend::kXTest : TypingBackend::kToolkit;
}

bool InWaylandSession() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  return display && *display;
}
