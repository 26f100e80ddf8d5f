// Command line of porvane2-sim.
#pragma once

#include <string>
#include <vector>

namespace sim {

struct SimOptions {
  std::string link;        // empty: the stable path in the user's runtime directory
  long intervalMs = 1000;  // between two scanner lines; 0 sends none
  std::string log;         // non-empty: every byte received is appended to this file
  bool help = false;
  bool printPath = false;  // print the port's path (the default or `link`) and exit
};

// False with the reason in *error for a command line that cannot be run.
bool ParseSimOptions(const std::vector<std::string>& args, SimOptions* options, std::string* error);

std::string SimUsage();

}  // namespace sim
