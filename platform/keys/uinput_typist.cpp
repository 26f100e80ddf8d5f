#include "platform/keys/uinput_typist.h"

#include <cstdio>
#include <thread>

namespace {

// The kernel keeps 128 events of this keyboard for each reader (see uinput_keyboard.cpp) and
// drops the rest when the reader falls behind. A burst is one report (the kernel splits it where
// its own buffer is full), the presses and releases of its characters in order: about two events
// a character rather than four. It stays well below the reader's queue, and the pause lets the
// compositor read it.
constexpr std::size_t kBurst = 8;  // characters, at most 6 events each
constexpr auto kPause = std::chrono::microseconds(2500);

std::string Describe(char32_t ch) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(ch));
  std::string utf8;
  if (ch < 0x80) {
    utf8 += static_cast<char>(ch);
  } else if (ch < 0x800) {
    utf8 += static_cast<char>(0xC0 | (ch >> 6));
    utf8 += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    utf8 += static_cast<char>(0xE0 | (ch >> 12));
    utf8 += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    utf8 += static_cast<char>(0xF0 | (ch >> 18));
    utf8 += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    utf8 += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (ch & 0x3F));
  }
  return "\"" + utf8 + "\" (" + code + ")";
}

}  // namespace

std::unique_ptr<UinputTypist> UinputTypist::Open(std::string& why, const char* device) {
  auto layout = LayoutKeys::Compile(SessionLayoutNames(), why);
  if (!layout) return nullptr;
  auto keyboard = UinputKeyboard::Open(layout->KeysUsed(), why, device);
  if (!keyboard) return nullptr;
  return std::make_unique<UinputTypist>(std::move(layout), std::move(keyboard));
}

UinputTypist::UinputTypist(std::unique_ptr<LayoutKeys> layout,
                           std::unique_ptr<UinputKeyboard> keyboard)
    : layout_(std::move(layout)), keyboard_(std::move(keyboard)), ready_(Clock::now() + kSettle) {}

bool UinputTypist::Type(std::u32string_view keys, std::u32string& lacking) {
  bool shift = false, level3 = false, ok = true;
  const auto hold = [&](bool& down, bool want, unsigned key) {
    if (down == want || key == 0) return;
    ok = keyboard_->Key(key, want) && ok;
    down = want;
  };
  std::size_t inBurst = 0;
  for (const char32_t ch : keys) {
    const auto stroke = layout_->Find(ch);
    if (!stroke) {
      lacking += ch;
      continue;
    }
    hold(shift, stroke->shift, layout_->ShiftKey());
    hold(level3, stroke->level3, layout_->Level3Key());
    ok = keyboard_->Key(stroke->key, true) && keyboard_->Key(stroke->key, false) && ok;
    if (!ok) break;
    if (++inBurst == kBurst) {
      inBurst = 0;
      ok = keyboard_->Sync() && ok;
      std::this_thread::sleep_for(kPause);
    }
  }
  hold(shift, false, layout_->ShiftKey());
  hold(level3, false, layout_->Level3Key());
  return keyboard_->Sync() && ok;
}

std::string UinputTypist::LackingText(std::u32string_view lacking) const {
  std::string list;
  for (std::size_t i = 0; i < lacking.size() && i < 5; ++i) {
    if (i > 0) list += ", ";
    list += Describe(lacking[i]);
  }
  if (lacking.size() > 5) list += " and " + std::to_string(lacking.size() - 5) + " more";
  const LayoutNames& names = layout_->Names();
  return "Key strokes: " + list + (lacking.size() == 1 ? " was" : " were") +
         " not typed, the rest was: the keyboard layout \"" + names.layout + "\"" +
         (names.variant.empty() ? std::string() : " (variant \"" + names.variant + "\")") +
         " has no key for " + (lacking.size() == 1 ? "it" : "them") +
         " (or only a dead key), and a virtual keyboard types only the keys of the session's "
         "layout. Use a layout that has them, or have the device send other characters.";
}
