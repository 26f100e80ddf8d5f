// The tests that run inside the test machine. They open serial ports by their kernel names
// (/dev/ttyS1, /dev/ttyUSB0), which on this host would be the machine's own ports, so they refuse
// to run anywhere but in the machine vm_machine boots.
#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  std::ifstream cmdline("/proc/cmdline");
  const std::string line((std::istreambuf_iterator<char>(cmdline)),
                         std::istreambuf_iterator<char>());
  if (line.find("porvane.run=") == std::string::npos) {
    std::cerr << "test_vm_guest runs only inside the test machine: ctest -L vm starts it there. "
                 "It opens serial ports by their kernel names, which here are this computer's "
                 "own.\n";
    return 2;
  }
  std::setlocale(LC_ALL, "C.UTF-8");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
