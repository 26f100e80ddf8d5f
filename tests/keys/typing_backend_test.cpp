// Which way keys take: the toolkit, XTest or the uinput keyboard, for each kind of session.
#include "platform/keys/typing_backend.h"

#include <gtest/gtest.h>

namespace {

TEST(TypingBackend, EachSessionAndFocus) {
  struct Case {
    const char* what;
    bool ours, x, wayland, xElsewhere;
    TypingBackend expected;
  };
  const Case cases[] = {
      {"X: one of ours focused", true, true, false, false, TypingBackend::kToolkit},
      {"X: another X client focused", false, true, false, true, TypingBackend::kXTest},
      {"X: the server's focus decides, not the toolkit's", true, true, false, true,
       TypingBackend::kXTest},
      {"X: no focus (no window manager)", false, true, false, false, TypingBackend::kToolkit},
      {"Wayland: one of ours active", true, true, true, false, TypingBackend::kToolkit},
      {"Wayland: a native application focused (XWayland sees no focus)", false, true, true, false,
       TypingBackend::kUinput},
      {"Wayland: an XWayland client focused", false, true, true, true, TypingBackend::kUinput},
      {"Wayland without XWayland", false, false, true, false, TypingBackend::kUinput},
      {"console", false, false, false, false, TypingBackend::kUinput},
  };
  for (const Case& c : cases) {
    TypingSituation s;
    s.ourWindowActive = c.ours;
    s.xDisplay = c.x;
    s.waylandSession = c.wayland;
    int asked = 0;
    s.xFocusElsewhere = [&] {
      ++asked;
      return c.xElsewhere;
    };
    EXPECT_EQ(ChooseTypingBackend(s), c.expected) << c.what;
    // The X focus is a round trip to the server: asked only where it decides.
    EXPECT_EQ(asked > 0, c.x && !c.wayland) << c.what;
  }
}

}  // namespace
