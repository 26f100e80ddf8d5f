// The parts of libxkbcommon that typing needs: finding a character's key in a layout (the
// virtual keyboard) and turning characters into keysyms and back (XTest). Loaded when typing
// first wants them (see shared_library.h); their symbols are resolved once.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <string>

struct XkbLibrary {
  decltype(&::xkb_context_new) contextNew = nullptr;
  decltype(&::xkb_context_unref) contextUnref = nullptr;
  decltype(&::xkb_keymap_new_from_names) keymapNewFromNames = nullptr;
  decltype(&::xkb_keymap_unref) keymapUnref = nullptr;
  decltype(&::xkb_state_new) stateNew = nullptr;
  decltype(&::xkb_state_unref) stateUnref = nullptr;
  decltype(&::xkb_state_update_key) stateUpdateKey = nullptr;
  decltype(&::xkb_state_key_get_utf32) stateKeyGetUtf32 = nullptr;
  decltype(&::xkb_state_key_get_one_sym) stateKeyGetOneSym = nullptr;
  decltype(&::xkb_keysym_to_utf32) keysymToUtf32 = nullptr;
  decltype(&::xkb_utf32_to_keysym) utf32ToKeysym = nullptr;
};

// Null, with `why` saying what is missing and what to do, while the library cannot be loaded;
// tried again on the next call.
const XkbLibrary* LoadXkbLibrary(std::string& why);
