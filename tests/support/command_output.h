// A shell command run by a test, for the system tools it checks with (systemd-analyze, udevadm).
#pragma once

#include <string>

// What `command` wrote on standard output and error; its wait status in `status` if given.
std::string CommandOutput(const std::string& command, int* status = nullptr);
