// Runs a piece of code as the unprivileged user nobody (uid and gid 65534) in a child process,
// for the cases root would pass through (file permissions, TIOCEXCL).
#pragma once

#include <functional>
#include <string>

struct ChildOutcome {
  bool ran = false;    // false: the child could not drop to nobody or did not answer in time
  std::string report;  // what the child wrote back, or why it did not run
};

bool IsRoot();
// `body` runs in the child after dropping privileges; what it returns is sent back.
ChildOutcome RunAsNobody(const std::function<std::string()>& body);
