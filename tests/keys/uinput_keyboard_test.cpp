// What key-stroke mode says when the virtual keyboard cannot be had (error 60's text).
#include "platform/keys/uinput_keyboard.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// Before the command that grants access, the text says what it grants.
TEST(UinputKeyboard, NoDeviceSaysWhatGrantingAccessMeansAndHow) {
  std::string why;
  EXPECT_FALSE(UinputKeyboard::Open({30}, why, "/nonexistent/uinput"));
  const auto grants = why.find("every program of the user at the seat");
  const auto how = why.find(UinputKeyboard::AccessCommand());
  EXPECT_NE(grants, std::string::npos) << why;
  EXPECT_NE(how, std::string::npos) << why;
  EXPECT_LT(grants, how) << why;
  EXPECT_NE(why.find("/nonexistent/uinput"), std::string::npos) << why;
  EXPECT_NE(why.find("SendKeyStrokes off"), std::string::npos) << why;
}

TEST(UinputKeyboard, AFileThatIsNoUinputDeviceIsRefused) {
  char path[] = "/tmp/porvane-uinput-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  std::string why;
  EXPECT_FALSE(UinputKeyboard::Open({30}, why, path));
  EXPECT_NE(why.find("could not be made"), std::string::npos) << why;
  std::remove(path);
}

}  // namespace
