#include "platform/keys/xkb_library.h"

#include <dlfcn.h>

namespace {

constexpr const char* kSoname = "libxkbcommon.so.0";

template <typename Function>
bool Resolve(void* library, const char* name, Function& address, std::string& why) {
  address = reinterpret_cast<Function>(dlsym(library, name));
  if (address) return true;
  why = std::string("Key strokes cannot be typed: the library ") + kSoname + " has no " + name +
        ". Install the package libxkbcommon0 (or repair it), or switch SendKeyStrokes off.";
  return false;
}

}  // namespace

const XkbLibrary* LoadXkbLibrary(std::string& why) {
  static XkbLibrary library;
  static bool loaded = false;
  if (loaded) return &library;
  // Stays loaded for the rest of the run: the handle is never closed.
  void* handle = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = dlerror();
    why = std::string("Key strokes cannot be typed: the library ") + kSoname +
          " cannot be loaded (" + (error ? error : "no reason given") +
          "). Install the package libxkbcommon0, or switch SendKeyStrokes off.";
    return nullptr;
  }
  XkbLibrary l;
  if (!Resolve(handle, "xkb_context_new", l.contextNew, why) ||
      !Resolve(handle, "xkb_context_unref", l.contextUnref, why) ||
      !Resolve(handle, "xkb_keymap_new_from_names", l.keymapNewFromNames, why) ||
      !Resolve(handle, "xkb_keymap_unref", l.keymapUnref, why) ||
      !Resolve(handle, "xkb_state_new", l.stateNew, why) ||
      !Resolve(handle, "xkb_state_unref", l.stateUnref, why) ||
      !Resolve(handle, "xkb_state_update_key", l.stateUpdateKey, why) ||
      !Resolve(handle, "xkb_state_key_get_utf32", l.stateKeyGetUtf32, why) ||
      !Resolve(handle, "xkb_state_key_get_one_sym", l.stateKeyGetOneSym, why)) {
    return nullptr;
  }
  library = l;
  loaded = true;
  return &library;
}
