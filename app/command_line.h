// What the program answers on its command line: --help and --version. Every other argument is
// ignored, as the window takes no input from there.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The text to print for the first --help or --version among `args` (without the program's
// name); nullopt when neither is there and the window starts.
std::optional<std::string> CommandLineAnswer(const std::vector<std::string>& args);
