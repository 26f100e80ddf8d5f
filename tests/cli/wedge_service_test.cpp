// The wedge's user unit and udev rule: the unit passes systemd-analyze verify, its instance is
// the by-id name escaped as systemd-escape does, and the rule names the unit after exactly the
// /dev/serial/by-id link that udev's own rule makes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <vector>

#include "cli/cli_process.h"
#include "ports/temp_dir.h"
#include "support/command_output.h"

namespace {

const std::string kUnit = "porvane2-wedge@.service";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `systemd-analyze verify --user` on the instance `instance` of `unit` (the template's text) in
// `dir`: what it said, empty when it found no fault; its status in `status`.
std::string Verify(const TempDir& dir, const std::string& unit, const std::string& instance,
                   int& status) {
  const std::string runtime = dir.path() + "/run";
  mkdir(runtime.c_str(), 0700);
  std::ofstream(dir.path() + "/" + kUnit) << unit;
  return CommandOutput("XDG_RUNTIME_DIR=" + runtime + " HOME=" + dir.path() +
                           " systemd-analyze verify --user --man=no '" + dir.path() +
                           "/porvane2-wedge@" + instance + ".service'",
                       &status);
}

// A by-id name as an instance, escaped as the README's enable command and the rule do.
std::string Escaped(const std::string& byIdName) {
  int status = -1;
  std::string escaped = CommandOutput("systemd-escape -- '" + byIdName + "'", &status);
  if (!escaped.empty() && escaped.back() == '\n') escaped.pop_back();
  return status == 0 ? escaped : "";
}

bool HaveSystemd() {
  return access("/usr/bin/systemd-analyze", X_OK) == 0 &&
         access("/usr/bin/systemd-escape", X_OK) == 0;
}

TEST(WedgeService, TheUnitRunsTheWedgeOnTheByIdNameAndPassesVerify) {
  const std::string unit = ReadAll(PORVANE_SOURCE_DIR "/data/systemd/" + kUnit);
  ASSERT_NE(unit.find("\nExecStart=/usr/bin/porvane2 wedge /dev/serial/by-id/%I\n"),
            std::string::npos)
      << unit;
  if (!HaveSystemd()) GTEST_SKIP() << "no systemd-analyze here";
  // verify wants the program where ExecStart says: the built one stands in for it.
  TempDir dir;
  int status = -1;
  const std::string said =
      Verify(dir, std::regex_replace(unit, std::regex("/usr/bin/porvane2"), CliPath()),
             Escaped("usb-Maker_Scanner_1234-if00"), status);
  EXPECT_EQ(status, 0) << said;
  EXPECT_EQ(said, "") << "verify found fault with the unit";
}

// The instance is the by-id name escaped, and %I gives the name back whatever characters udev
// leaves in it: verify finds the program ExecStart names only where %I is exactly the name.
TEST(WedgeService, AnEscapedInstanceGivesTheByIdNameBack) {
  if (!HaveSystemd()) GTEST_SKIP() << "no systemd-analyze here";
  const std::string unit = ReadAll(PORVANE_SOURCE_DIR "/data/systemd/" + kUnit);
  const std::string exec = "ExecStart=/usr/bin/porvane2 wedge /dev/serial/by-id/%I";
  ASSERT_NE(unit.find(exec), std::string::npos);
  // (A ':' too is left by udev and kept by systemd-escape, but verify reads one in its argument
  // as FILE:ALIAS.)
  for (const std::string byIdName : {"usb-Maker_Scanner_1234-if00", "usb-Maker_Scanner_#1+x=y-if00",
                                     "usb-Maker_Scan@Hub_2.1-if01-port0", "usb-Mäker_€-if00"}) {
    SCOPED_TRACE(byIdName);
    TempDir dir;
    const std::string byId = dir.path() + "/by-id";
    ASSERT_EQ(mkdir(byId.c_str(), 0700), 0);
    std::ofstream(byId + "/" + byIdName) << "#!/bin/sh\n";
    ASSERT_EQ(chmod((byId + "/" + byIdName).c_str(), 0755), 0);
    std::string probe = unit;
    probe.replace(probe.find(exec), exec.size(), "ExecStart=" + byId + "/%I");
    const std::string escaped = Escaped(byIdName);
    ASSERT_FALSE(escaped.empty());
    EXPECT_EQ(escaped.find_first_of("-#+=@"), std::string::npos) << escaped;
    int status = -1;
    std::string said = Verify(dir, probe, escaped, status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(said, "");
    // Unescaped, the dashes would come back as slashes: the name the README warns about.
    said = Verify(dir, probe, byIdName, status);
    EXPECT_NE(status, 0) << "the unescaped instance found the program too";
  }
}

// The by-id names a rules file builds, as their $env{...} templates: the values assigned to
// `key` with `op`, between `before` and `after`.
std::vector<std::string> NameTemplates(const std::string& rules, const std::string& key,
                                       const std::string& op, const std::string& before,
                                       const std::string& after) {
  std::vector<std::string> names;
  const std::regex assignment(key + op + "\"" + before + "([^\"]*)" + after + "\"");
  for (std::sregex_iterator i(rules.begin(), rules.end(), assignment), end; i != end; ++i) {
    names.push_back((*i)[1]);
  }
  return names;
}

TEST(WedgeService, TheRuleAsksForTheUnitOfEveryByIdNameUdevMakes) {
  const std::string ours = ReadAll(PORVANE_SOURCE_DIR "/data/udev/71-porvane2-wedge.rules");
  const auto names = NameTemplates(ours, "ENV\\{\\.PORVANE2_BY_ID\\}", "=", "", "");
  ASSERT_EQ(names.size(), 2u) << "one with a port number, one without";
  // The unit's instance is the name escaped by systemd-escape, at the path the rule runs.
  EXPECT_NE(ours.find("PROGRAM=\"/usr/bin/systemd-escape -- $env{.PORVANE2_BY_ID}\""),
            std::string::npos);
  EXPECT_EQ(NameTemplates(ours, "ENV\\{SYSTEMD_USER_WANTS\\}", "\\+=", "", ""),
            std::vector<std::string>{"porvane2-wedge@%c.service"});
  EXPECT_NE(ours.find("TAG+=\"systemd\""), std::string::npos);
  const std::string udevs = ReadAll("/usr/lib/udev/rules.d/60-serial.rules");
  if (udevs.empty()) GTEST_SKIP() << "no udev rules here to compare with";
  EXPECT_EQ(NameTemplates(udevs, "SYMLINK", "\\+=", "serial/by-id/", ""), names);
}

}  // namespace
