// Debian's ser2net serving a device (a pseudo-terminal's slave) with the Telnet COM-PORT-OPTION
// on 127.0.0.1, run in the foreground from a configuration of the test's own in a directory of
// its own; stopped by its pid.
#pragma once

#include <string>

#include "support/spawned_process.h"

class Ser2netServer : public SpawnedProcess {
 public:
  // On `port`, or on a free one when 0.
  explicit Ser2netServer(const std::string& devicePath, int port = 0);
  ~Ser2netServer();

  // Listening on its port; otherwise why not, in `problem`.
  bool ready() const { return problem.empty(); }
  std::u16string Service() const;

  int port = 0;
  std::string problem;

 private:
  std::string dir_;
};
