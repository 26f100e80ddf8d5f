// The keys a virtual keyboard presses for each character, in keymaps compiled from the host's
// xkb-data: the same lookup the session's compositor makes in reverse.
#include "platform/keys/layout_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Compiles real keymaps by layout name and asks Find for the stroke of a character: a key code
// plus whether shift and the third-level key are held, or nothing when the layout cannot type it.
// The tests check single strokes, then what a layout lacks, then that KeysUsed covers the strokes
// found, and last the error text for a layout that does not exist.
LayoutNames Names(const char* layout, const char* variant = "") {
  LayoutNames names;
  names.layout = layout;
  names.variant = variant;
  return names;
}

// EXPECT records the reason and goes on, as ASSERT cannot be used in a function that returns a
// value; callers stop on the null.
std::unique_ptr<LayoutKeys> Compile(const char* layout) {
  std::string why;
  auto keys = LayoutKeys::Compile(Names(layout), why);
  EXPECT_TRUE(keys) << why;
  return keys;
}

// One character and the stroke expected for it. Both flags may hold at once, as for U+1E9E on de,
// which needs shift and the third level on KEY_S.
struct Case {
  const char* layout;
  char32_t ch;
  unsigned key;
  bool shift;
  bool level3;
};

TEST(LayoutKeys, EachCharacterOnItsKeyAndLevel) {
  // Key codes are named by their place on a US board, not by the layout's legend: 'z' on de is
  // KEY_Y, 'a' on fr is KEY_Q.
  const Case cases[] = {
      {"us", U'a', KEY_A, false, false},          {"us", U'A', KEY_A, true, false},
      {"us", U'@', KEY_2, true, false},           {"us", U' ', KEY_SPACE, false, false},
      {"us", U'\r', KEY_ENTER, false, false},     {"us", U'\t', KEY_TAB, false, false},
      {"us", U'\b', KEY_BACKSPACE, false, false}, {"de", U'z', KEY_Y, false, false},
      {"de", U'Y', KEY_Z, true, false},           {"de", U'@', KEY_Q, false, true},
      {"de", U'\u20AC', KEY_E, false, true},      {"de", U'\u00DF', KEY_MINUS, false, false},
      {"de", U'\u1E9E', KEY_S, true, true},       {"de", U'|', KEY_102ND, false, true},
      {"de", U'>', KEY_102ND, true, false},       {"de", U'\u00C4', KEY_APOSTROPHE, true, false},
      {"de", U'{', KEY_7, false, true},           {"de", U'\r', KEY_ENTER, false, false},
      {"fr", U'a', KEY_Q, false, false},          {"fr", U'Q', KEY_A, true, false},
      {"fr", U'1', KEY_1, true, false},           {"fr", U'&', KEY_1, false, false},
      {"fr", U'\u00E9', KEY_2, false, false},     {"fr", U'@', KEY_0, false, true},
      {"fr", U'\u20AC', KEY_E, false, true},      {"fr", U'm', KEY_SEMICOLON, false, false},
      {"fr", U'\t', KEY_TAB, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " U+" + std::to_string(static_cast<unsigned>(c.ch)));
    const auto keys = Compile(c.layout);
    ASSERT_TRUE(keys);
    const auto stroke = keys->Find(c.ch);
    ASSERT_TRUE(stroke);
    EXPECT_EQ(stroke->key, c.key);
    EXPECT_EQ(stroke->shift, c.shift);
    EXPECT_EQ(stroke->level3, c.level3);
  }
}

// What each layout cannot type of printable ASCII (only behind a dead key), and characters no
// key of it has.
TEST(LayoutKeys, WhatALayoutLacks) {
  struct Lacks {
    const char* layout;
    std::u32string ascii;   // of U+0020..U+007E
    std::u32string others;  // a few more it lacks
  };
  const Lacks cases[] = {
      {"us", U"", U"\u20AC\u00DF\u00E9\u65E5"},
      {"de", U"^`", U"\u00E9\u65E5"},
      {"fr", U"", U"\u0416\u65E5"},
  };
  for (const Lacks& c : cases) {
    SCOPED_TRACE(c.layout);
    const auto keys = Compile(c.layout);
    ASSERT_TRUE(keys);
    std::u32string lacking;
    // Gathered in code point order, so the expected string must be in that order too: '^' (0x5E)
    // before '`' (0x60).
    for (char32_t ch = 0x20; ch < 0x7F; ++ch) {
      if (!keys->Find(ch)) lacking += ch;
    }
    EXPECT_EQ(lacking, c.ascii);
    for (const char32_t ch : c.others) EXPECT_FALSE(keys->Find(ch)) << static_cast<unsigned>(ch);
  }
}

// A uinput device sends only the keys it was set up with, so a stroke on a key left out of
// KeysUsed would be lost.
TEST(LayoutKeys, TheDeviceDeclaresEveryKeyItPresses) {
  for (const char* layout : {"us", "de", "fr"}) {
    const auto keys = Compile(layout);
    ASSERT_TRUE(keys);
    const auto used = keys->KeysUsed();
    const auto declared = [&](unsigned key) {
      return std::find(used.begin(), used.end(), key) != used.end();
    };
    EXPECT_TRUE(declared(LayoutKeys::ShiftKey()));
    // 0 means the layout has no third-level key, so there is none to declare.
    if (keys->Level3Key()) {
      EXPECT_TRUE(declared(keys->Level3Key()));
    }
    // Goes past ASCII up to U+024F to reach accented letters; characters the layout lacks are
    // skipped.
    for (char32_t ch = 0x20; ch < 0x250; ++ch) {
      if (const auto stroke = keys->Find(ch)) {
        EXPECT_TRUE(declared(stroke->key)) << layout;
      }
    }
  }
}

TEST(LayoutKeys, ALayoutWithoutAThirdLevelPressesNoAltGr) {
  const auto us = Compile("us");
  ASSERT_TRUE(us);
  EXPECT_EQ(us->Level3Key(), 0u);
  const auto de = Compile("de");
  ASSERT_TRUE(de);
  EXPECT_EQ(de->Level3Key(), unsigned{KEY_RIGHTALT});
}

// The text has to name the layout, the place it was read from and the variable that can set
// another.
TEST(LayoutKeys, AnUnknownLayoutSaysWhichAndWhereItWasNamed) {
  LayoutNames names = Names("xx-nonesuch");
  names.source = "/etc/default/keyboard";
  std::string why;
  EXPECT_FALSE(LayoutKeys::Compile(names, why));
  EXPECT_NE(why.find("\"xx-nonesuch\""), std::string::npos) << why;
  EXPECT_NE(why.find("/etc/default/keyboard"), std::string::npos) << why;
  EXPECT_NE(why.find("XKB_DEFAULT_LAYOUT"), std::string::npos) << why;
}

}  // namespace
