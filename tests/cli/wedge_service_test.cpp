// The wedge's user unit and udev rule: the unit passes systemd-analyze verify, and the rule
// names the unit after exactly the /dev/serial/by-id link that udev's own rule makes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <vector>

#include "cli/cli_process.h"
#include "ports/temp_dir.h"

namespace {

const std::string kUnit = "porvane2-wedge@.service";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Standard output and error of a shell command; the status in `status`.
std::string Output(const std::string& command, int& status) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
  status = pclose(p);
  return out;
}

TEST(WedgeService, TheUnitRunsTheWedgeOnTheByIdNameAndPassesVerify) {
  const std::string unit = ReadAll(PORVANE_SOURCE_DIR "/data/systemd/" + kUnit);
  ASSERT_NE(unit.find("\nExecStart=/usr/bin/porvane2 wedge /dev/serial/by-id/%i\n"),
            std::string::npos)
      << unit;
  if (access("/usr/bin/systemd-analyze", X_OK) != 0) GTEST_SKIP() << "no systemd-analyze here";
  // verify wants the program where ExecStart says: the built one stands in for it.
  TempDir dir;
  const std::string runtime = dir.path() + "/run";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  std::ofstream(dir.path() + "/" + kUnit)
      << std::regex_replace(unit, std::regex("/usr/bin/porvane2"), CliPath());
  int status = -1;
  const std::string said = Output("XDG_RUNTIME_DIR=" + runtime + " HOME=" + dir.path() +
                                      " systemd-analyze verify --user --man=no '" + dir.path() +
                                      "/porvane2-wedge@usb-Maker_Scanner_1234-if00.service'",
                                  status);
  EXPECT_EQ(status, 0) << said;
  EXPECT_EQ(said, "") << "verify found fault with the unit";
}

// The by-id names a rules file builds, as their $env{...} templates.
std::vector<std::string> NameTemplates(const std::string& rules, const std::string& key,
                                       const std::string& before, const std::string& after) {
  std::vector<std::string> names;
  const std::regex assignment(key + "\\+=\"" + before + "([^\"]*)" + after + "\"");
  for (std::sregex_iterator i(rules.begin(), rules.end(), assignment), end; i != end; ++i) {
    names.push_back((*i)[1]);
  }
  return names;
}

TEST(WedgeService, TheRuleAsksForTheUnitOfEveryByIdNameUdevMakes) {
  const std::string ours = ReadAll(PORVANE_SOURCE_DIR "/data/udev/71-porvane2-wedge.rules");
  const auto wanted =
      NameTemplates(ours, "ENV\\{SYSTEMD_USER_WANTS\\}", "porvane2-wedge@", "\\.service");
  ASSERT_EQ(wanted.size(), 2u) << "one with a port number, one without";
  EXPECT_NE(ours.find("TAG+=\"systemd\""), std::string::npos);
  const std::string udevs = ReadAll("/usr/lib/udev/rules.d/60-serial.rules");
  if (udevs.empty()) GTEST_SKIP() << "no udev rules here to compare with";
  EXPECT_EQ(NameTemplates(udevs, "SYMLINK", "serial/by-id/", ""), wanted);
}

}  // namespace
