// Where the simulated device's port lives, and the private directory that holds it.
#include "device/ports/runtime_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "ports/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// XDG_RUNTIME_DIR belongs to the whole process, so the fixture saves the value it finds and puts
// it back, or a changed value would reach later tests.
class RuntimeDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    if (const char* v = getenv("XDG_RUNTIME_DIR")) saved_ = v;
  }
  void TearDown() override {
    if (saved_) {
      setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
  }
  // The path expected when the variable is not usable. The user id keeps users apart in the shared
  // /tmp: user 1000 gets /tmp/porvane2-1000.
  std::string Fallback() const { return "/tmp/porvane2-" + std::to_string(geteuid()); }

  TempDir tmp_;
  // Holds nothing when the variable was not set, which TearDown restores by unsetting it; a
  // variable set to an empty text is saved and restored as such.
  std::optional<std::string> saved_;
};

TEST_F(RuntimeDirTest, UsesAUsableRuntimeDirectory) {
  // The trailing slash must not show in the result: a plain append would give two slashes before
  // porvane2 and fail the comparison.
  setenv("XDG_RUNTIME_DIR", (tmp_.path() + "/").c_str(), 1);
  EXPECT_EQ(ports::SimulatedDeviceDir(), tmp_.path() + "/porvane2");
  EXPECT_EQ(ports::SimulatedDevicePath(), tmp_.path() + "/porvane2/sim0");
}

TEST_F(RuntimeDirTest, FallsBackToTmpWhenTheRuntimeDirectoryIsUnusable) {
  std::ofstream(tmp_.path() + "/file") << "x";
  // In turn: empty, relative, missing, and a path that exists but is no directory. FILE is a
  // marker, because the path of the real file is known only at run time.
  for (std::string value : {"", "run/user/1000", "/nonexistent/porvane2-test", "FILE"}) {
    if (value == "FILE") value = tmp_.path() + "/file";
    setenv("XDG_RUNTIME_DIR", value.c_str(), 1);
    EXPECT_EQ(ports::SimulatedDeviceDir(), Fallback()) << "XDG_RUNTIME_DIR=" << value;
  }
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(ports::SimulatedDevicePath(), Fallback() + "/sim0");
}

TEST_F(RuntimeDirTest, IgnoresARuntimeDirectoryOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a directory away";
  std::string other = tmp_.path() + "/other";
  ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
  ASSERT_EQ(chown(other.c_str(), 12345, 12345), 0);
  // The directory exists with mode 0700 and root can enter it, so its owner is the reason left to
  // refuse it.
  setenv("XDG_RUNTIME_DIR", other.c_str(), 1);
  EXPECT_EQ(ports::SimulatedDeviceDir(), Fallback());
}

TEST_F(RuntimeDirTest, PrepareCreatesAPrivateDirectory) {
  std::string dir = tmp_.path() + "/porvane2";
  std::string error;
  ASSERT_TRUE(ports::PreparePrivateDir(dir, &error)) << error;
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(ports::PreparePrivateDir(dir, &error)) << "a second call " << error;
}

TEST_F(RuntimeDirTest, PrepareMakesAnOpenDirectoryOfOursPrivate) {
  std::string dir = tmp_.path() + "/open";
  ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
  // The umask cuts the mode given to mkdir, for example 0777 to 0755 under 022; chmod makes the
  // directory truly open.
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  std::string error;
  ASSERT_TRUE(ports::PreparePrivateDir(dir, &error)) << error;
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(RuntimeDirTest, PrepareRefusesWhatItMustNotUse) {
  const std::string base = tmp_.path();
  std::ofstream(base + "/file") << "keep me";
  ASSERT_EQ(mkdir((base + "/real").c_str(), 0700), 0);
  // The link leads to a private directory of ours, so the refusal can come from nothing but the
  // link itself.
  fs::create_directory_symlink(base + "/real", base + "/link");
  struct Case {
    std::string dir;
    const char* says;
  };
  std::vector<Case> cases = {
      {base + "/file", "is not a directory"},
      {base + "/link", "is a symbolic link"},
      {base + "/missing/parent", "cannot create the directory"},
  };
  if (geteuid() == 0) {
    ASSERT_EQ(mkdir((base + "/theirs").c_str(), 0700), 0);
    ASSERT_EQ(chown((base + "/theirs").c_str(), 12345, 12345), 0);
    cases.push_back({base + "/theirs", "belongs to another user"});
  }
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ports::PreparePrivateDir(c.dir, &error)) << c.dir;
    EXPECT_NE(error.find(c.dir), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  std::ifstream in(base + "/file");
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "keep me");
}

}  // namespace
