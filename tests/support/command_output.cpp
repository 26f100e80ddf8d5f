/*
 * Runs a command through the shell, collects its output to the end, then reports pclose's status,
 * or -1 if popen fails.
 */
#include "support/command_output.h"

#include <cstdio>

std::string CommandOutput(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) {
    if (status) *status = -1;
    return out;
  }
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
  const int ended = pclose(p);
  if (status) *status = ended;
  return out;
}
