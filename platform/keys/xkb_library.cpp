/*
 * Loads libxkbcommon at run time and hands out one table of its functions, static so that callers
 * such as XKeyboard can keep a reference to it.
 */
#include "platform/keys/xkb_library.h"

#include "platform/keys/shared_library.h"

const XkbLibrary* LoadXkbLibrary(std::string& why) {
  static XkbLibrary library;
  static bool loaded = false;
  if (loaded) return &library;
  // Filled as a local and copied only on success; after a failure `loaded` stays false, so the
  // next call tries again.
  XkbLibrary l;
  if (!LoadSharedLibrary(
          "libxkbcommon.so.0", "libxkbcommon0",
          {Wanted("xkb_context_new", l.contextNew), Wanted("xkb_context_unref", l.contextUnref),
           Wanted("xkb_keymap_new_from_names", l.keymapNewFromNames),
           Wanted("xkb_keymap_unref", l.keymapUnref), Wanted("xkb_state_new", l.stateNew),
           Wanted("xkb_state_unref", l.stateUnref),
           Wanted("xkb_state_update_key", l.stateUpdateKey),
           Wanted("xkb_state_key_get_utf32", l.stateKeyGetUtf32),
           Wanted("xkb_state_key_get_one_sym", l.stateKeyGetOneSym),
           Wanted("xkb_keysym_to_utf32", l.keysymToUtf32),
           Wanted("xkb_utf32_to_keysym", l.utf32ToKeysym)},
          why)) {
    return nullptr;
  }
  library = l;
  loaded = true;
  return &library;
}
