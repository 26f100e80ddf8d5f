// Runs a piece of code in a child process that first gives something up: root (to the user
// nobody, uid and gid 65534, for the cases root passes through: file permissions, TIOCEXCL) or
// the network (a network namespace of its own, so a name lookup cannot leave the machine).
#pragma once

#include <chrono>
#include <functional>
#include <string>

struct ChildOutcome {
  bool ran = false;    // false: the child could not give it up or did not answer in time
  std::string report;  // what the body returned, or why it did not run
};

bool IsRoot();
// `giveUp` runs first in the child and returns "" or, prefixed with '!', why it could not; then
// `body` runs and what it returns is sent back, within `limit`.
ChildOutcome RunInChild(const std::function<std::string()>& giveUp,
                        const std::function<std::string()>& body,
                        std::chrono::milliseconds limit = std::chrono::milliseconds(5000));
// `body` runs in the child after dropping privileges; what it returns is sent back.
ChildOutcome RunAsNobody(const std::function<std::string()>& body);
// `body` runs in the child inside a new, empty network namespace (only a down loopback).
ChildOutcome RunWithoutNetwork(const std::function<std::string()>& body);
