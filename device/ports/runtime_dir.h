// Where the simulated device puts its port: a private directory of the user's.
#pragma once

#include <string>

namespace ports {

// `$XDG_RUNTIME_DIR/porvane2` when XDG_RUNTIME_DIR names a usable directory of this user, else
// `/tmp/porvane2-<uid>`. Only computes the path; see PreparePrivateDir.
std::string SimulatedDeviceDir();

// The stable path of the simulated device's port: SimulatedDeviceDir() + "/sim0".
std::string SimulatedDevicePath();

// Creates `dir` with mode 0700 when missing. Refuses (false, reason in *error) a path that is not
// a directory, is a symbolic link, or belongs to another user: a shared /tmp lets anyone create
// the name first. Tightens the mode of a directory of ours that others can enter.
bool PreparePrivateDir(const std::string& dir, std::string* error);

}  // namespace ports
