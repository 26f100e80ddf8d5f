// Each test process runs on an X server of its own: the tests take the keyboard focus, change
// the keyboard layout and move the pointer, which no other test may see.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "e2e/x_display.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  const std::string log = std::string(PORVANE_BINARY_DIR) + "/Testing/x_typing_xvfb_" +
                          std::to_string(getpid()) + ".log";
  auto display = std::make_unique<XDisplay>(log);
  if (!display->ok()) {
    std::fprintf(stderr, "%s\n", display->error().c_str());
    return 1;
  }
  setenv("DISPLAY", display->name().c_str(), 1);
  const int result = RUN_ALL_TESTS();
  std::fflush(nullptr);
  // The application's connections to the server end with the process, not after it is gone.
  display.reset();
  std::remove(log.c_str());
  _exit(result);
}
