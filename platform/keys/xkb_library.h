// The parts of libxkbcommon that finding a character's key needs, loaded when typing first
// wants them rather than with the program. Their symbols are resolved once.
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
};

// Null, with `why` saying what is missing and what to do, while the library cannot be loaded;
// tried again on the next call.
const XkbLibrary* LoadXkbLibrary(std::string& why);
