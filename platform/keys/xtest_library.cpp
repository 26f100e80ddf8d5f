/*
 * Fills a local table first and copies it to the shared one only after a successful load, so a
 * failed call leaves nothing half resolved.
 */
#include "platform/keys/xtest_library.h"

#include "platform/keys/shared_library.h"

const XTestLibrary* LoadXTestLibrary(std::string& why) {
  static XTestLibrary library;
  static bool loaded = false;
  if (loaded) return &library;
  XTestLibrary l;
  if (!LoadSharedLibrary("libXtst.so.6", "libxtst6",
                         {Wanted("XTestQueryExtension", l.queryExtension),
                          Wanted("XTestFakeKeyEvent", l.fakeKeyEvent)},
                         why)) {
    return nullptr;
  }
  library = l;
  loaded = true;
  return &library;
}
