/*
 * Works out where the simulated device's port goes and makes that directory private to the user.
 * The path functions create nothing, so PreparePrivateDir has to succeed before the path is used.
 */
#include "device/ports/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ports {
namespace {

bool IsUsableRuntimeDir(const char* dir) {
  // An unset variable arrives as a null pointer; an empty or relative value is refused too.
  if (dir == nullptr || dir[0] != '/') return false;
  struct stat st {};
  if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return st.st_uid == geteuid() && access(dir, W_OK | X_OK) == 0;
}

}  // namespace

std::string SimulatedDeviceDir() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (IsUsableRuntimeDir(xdg)) {
    // Trailing slashes go first, so "/run/user/1000/" gives "/run/user/1000/porvane2".
    std::string dir = xdg;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir + "/porvane2";
  }
  return "/tmp/porvane2-" + std::to_string(geteuid());
}

std::string SimulatedDevicePath() {
  return SimulatedDeviceDir() + "/sim0";
}

bool PreparePrivateDir(const std::string& dir, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = dir + ": " + why;
    return false;
  };
  // An existing entry is no error yet; the checks below decide whether it will do.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail(std::string("cannot create the directory (") + std::strerror(errno) + ")");
  }
  struct stat st {};
  // lstat looks at the entry itself, where stat would follow a link and hide it.
  if (lstat(dir.c_str(), &st) != 0) {
    return fail(std::string("cannot inspect the directory (") + std::strerror(errno) + ")");
  }
  if (S_ISLNK(st.st_mode)) return fail("is a symbolic link, not a directory; remove it");
  if (!S_ISDIR(st.st_mode)) return fail("exists but is not a directory; remove it");
  if (st.st_uid != geteuid()) {
    return fail("belongs to another user (uid " + std::to_string(st.st_uid) +
                "); remove it or set XDG_RUNTIME_DIR");
  }
  // Mode 0755 leaves 055 under the mask and is changed to 0700; 0700 leaves 0 and needs no chmod.
  if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) {
    return fail(std::string("cannot make the directory private (") + std::strerror(errno) + ")");
  }
  return true;
}

}  // namespace ports
