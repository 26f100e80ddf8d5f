// porvane2: the library's devices from the command line.
#include <clocale>

#include "tools/cli/commands.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  return cli::RunCommandLine(argc, argv);
}
