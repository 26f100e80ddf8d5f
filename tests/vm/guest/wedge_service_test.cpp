// The wedge's udev rule and user unit on the kernel's real USB serial device: a CDC-ACM gadget
// whose by-id name holds characters systemd escapes in a unit name. udevadm test runs the host's
// own udev rules with ours on the device's sysfs entry; then systemd-udevd and a user manager
// run in the machine, and plugging the device starts the unit, unplugging it stops it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "support/command_output.h"
#include "support/sanitized.h"
#include "support/spawned_process.h"
#include "vm/guest/usb_adapter.h"

namespace {

namespace fs = std::filesystem;

// The scanner of the README's example, plugged: usb-Maker_Scanner_#1+x=y-if00.
UsbAdapter* Scanner() {
  static std::unique_ptr<UsbAdapter> scanner = NewAcmGadget("Maker", "Scanner", "#1+x=y");
  return scanner.get();
}

// Ours among udev's rules: udevadm reads /run/udev/rules.d beside the system's folders.
void InstallRule() {
  fs::create_directories("/run/udev/rules.d");
  fs::copy_file(PORVANE_SOURCE_DIR "/data/udev/71-porvane2-wedge.rules",
                "/run/udev/rules.d/71-porvane2-wedge.rules", fs::copy_options::overwrite_existing);
}

// A property of `udevadm test`'s list ("NAME=value" lines, indented on Debian 13); empty when
// it lists none of that name.
std::string Property(const std::string& said, const std::string& name) {
  const std::string key = name + "=";
  std::size_t at = 0;
  while ((at = said.find(key, at)) != std::string::npos) {
    const std::size_t line = said.rfind('\n', at) + 1;
    const bool whole = said.find_first_not_of(' ', line) == at;
    const std::size_t end = said.find('\n', at);
    if (whole) return said.substr(at + key.size(), end - at - key.size());
    at += key.size();
  }
  return {};
}

TEST(WedgeService, TheRuleWantsTheUnitOfTheEscapedByIdName) {
  if (access("/usr/bin/udevadm", X_OK) != 0) GTEST_SKIP() << "no udevadm on the host's root";
  UsbAdapter* scanner = Scanner();
  ASSERT_NE(scanner, nullptr) << "the machine has no USB gadget framework";
  ASSERT_EQ(scanner->ByIdName(), "usb-Maker_Scanner_#1+x=y-if00");
  InstallRule();
  int status = -1;
  const std::string said = CommandOutput(
      "udevadm test --action=add /sys/class/tty/" + CurrentNode(*scanner).substr(5), &status);
  EXPECT_EQ(status, 0) << said;
  // udev's own rule names the link so, and ours wants the unit of that name, escaped.
  EXPECT_NE(said.find("/dev/serial/by-id/usb-Maker_Scanner_#1+x=y-if00"), std::string::npos)
      << said;
  const std::string escaped = "usb\\x2dMaker_Scanner_\\x231\\x2bx\\x3dy\\x2dif00";
  // Debian 13's udevadm runs no PROGRAM in a test: there it must name the escape of the link's
  // name, which gives the instance (the user manager's test below has the real udev run it).
  const std::string program = "/usr/bin/systemd-escape -- usb-Maker_Scanner_#1+x=y-if00";
  if (said.find("skipping execution of '" + program + "'") != std::string::npos) {
    EXPECT_EQ(CommandOutput(program + " 2>&1"), escaped + "\n");
  } else {
    EXPECT_EQ(Property(said, "SYSTEMD_USER_WANTS"), "porvane2-wedge@" + escaped + ".service")
        << said;
  }
  EXPECT_NE(Property(said, "TAGS").find(":systemd:"), std::string::npos) << said;
}

// A daemon of the test, its output in a file of the run (shown when a check fails).
class Daemon : public SpawnedProcess {
 public:
  Daemon(const std::vector<std::string>& argv, const std::vector<std::string>& env,
         const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    Start(argv, env, &actions);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Daemon() { Stop(); }
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Until `done` holds, checked every 100 ms; false when `limit` passed first.
bool Eventually(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

TEST(WedgeService, AUserManagerStartsTheUnitOnPlugAndStopsItOnUnplug) {
  for (const char* program : {"/usr/lib/systemd/systemd", "/usr/lib/systemd/systemd-udevd",
                              "/usr/bin/systemctl", "/usr/bin/systemd-escape"}) {
    if (access(program, X_OK) != 0) GTEST_SKIP() << "no " << program << " on the host's root";
  }
  ASSERT_EQ(access("/dev/uinput", W_OK), 0) << "the machine has no /dev/uinput";
  UsbAdapter* scanner = Scanner();
  ASSERT_NE(scanner, nullptr) << "the machine has no USB gadget framework";
  ASSERT_TRUE(scanner->Unplug());
  InstallRule();
  // The manager keeps its services in cgroups, and runs as a user instance only where
  // sd_booted() holds: where /run/systemd/system exists. Nothing else of a booted system is
  // needed; the machine's first process is busybox.
  fs::create_directories("/sys/fs/cgroup");
  mount("cgroup2", "/sys/fs/cgroup", "cgroup2", 0, nullptr);
  fs::create_directories("/run/systemd/system");
  // The shipped unit, run with the built program, where a user manager finds units of the
  // machine's administrator.
  fs::create_directories("/run/systemd/user");
  std::string shipped =
      std::regex_replace(ReadAll(PORVANE_SOURCE_DIR "/data/systemd/porvane2-wedge@.service"),
                         std::regex("/usr/bin/porvane2"), PORVANE_BINARY_DIR "/porvane2");
  // The wedge's errors where the test shows them (the machine has no journal); a sanitized
  // build's runtime with the suite's options, so that the toolkit libraries' caches are not
  // taken for leaks of ours at its exit.
  std::string extra = "StandardError=file:/tmp/wedge-service.err\n";
  if (kSanitized) {
    extra +=
        "Environment=ASAN_OPTIONS=detect_leaks=1:abort_on_error=1\n"
        "Environment=LSAN_OPTIONS=suppressions=" PORVANE_SOURCE_DIR
        "/tests/lsan.supp:print_suppressions=0\n";
  }
  shipped = std::regex_replace(shipped, std::regex("\\[Service\\]\n"), "[Service]\n" + extra);
  std::ofstream("/run/systemd/user/porvane2-wedge@.service") << shipped;
  const std::string home = "/tmp/wedge-service-home", runtime = "/run/user/0";
  fs::create_directories(home);
  fs::create_directories(runtime);
  const std::vector<std::string> session = {"HOME=" + home, "XDG_RUNTIME_DIR=" + runtime,
                                            "XDG_CONFIG_HOME=" + home + "/.config"};
  // systemctl refuses to act in a chroot (the machine runs everything in one, on the host's
  // root) unless told to.
  const std::string systemctl =
      "SYSTEMD_IGNORE_CHROOT=1 HOME=" + home + " XDG_RUNTIME_DIR=" + runtime + " systemctl --user ";

  Daemon udevd({"/usr/lib/systemd/systemd-udevd"}, {}, "/tmp/udevd.log");
  ASSERT_TRUE(Eventually([] { return fs::exists("/run/udev/control"); }))
      << ReadAll("/tmp/udevd.log");
  Daemon manager({"/usr/lib/systemd/systemd", "--user"}, session, "/tmp/user-manager.log");
  ASSERT_TRUE(Eventually([&] {
    return Trimmed(CommandOutput(systemctl + "is-active default.target")) == "active";
  })) << ReadAll("/tmp/user-manager.log");

  // The README's command.
  const std::string unit = Trimmed(CommandOutput(
      "printf 'porvane2-wedge@%s.service' \"$(systemd-escape -- '" + scanner->ByIdName() + "')\""));
  ASSERT_EQ(unit, "porvane2-wedge@usb\\x2dMaker_Scanner_\\x231\\x2bx\\x3dy\\x2dif00.service");
  int status = -1;
  const std::string enabled = CommandOutput(systemctl + "enable '" + unit + "'", &status);
  ASSERT_EQ(status, 0) << enabled;
  const auto state = [&] { return Trimmed(CommandOutput(systemctl + "is-active '" + unit + "'")); };
  EXPECT_EQ(state(), "inactive") << "started with the device away";

  ASSERT_TRUE(scanner->Plug());
  EXPECT_TRUE(Eventually([&] { return state() == "active"; }))
      << state() << "\n"
      << CommandOutput(systemctl + "status '" + unit + "'") << "\n"
      << CommandOutput("udevadm info " + scanner->ById()) << ReadAll("/tmp/user-manager.log");
  // %I gave the by-id name back: the wedge runs on the device's link.
  const std::string pid =
      Trimmed(CommandOutput(systemctl + "show -p MainPID --value '" + unit + "'"));
  std::string command = ReadAll("/proc/" + pid + "/cmdline");
  std::replace(command.begin(), command.end(), '\0', ' ');
  EXPECT_NE(command.find("wedge " + scanner->ById()), std::string::npos) << command;
  // Unplugged only once the wedge has the port open: one that starts slowly (under the
  // sanitizers) would otherwise find no device and fail instead of being stopped.
  const std::string node = CurrentNode(*scanner);
  EXPECT_TRUE(Eventually([&] {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + pid + "/fd", ec)) {
      if (fs::read_symlink(fd.path(), ec) == node) return true;
    }
    return false;
  })) << "the wedge never opened "
      << node << "\n"
      << ReadAll("/tmp/wedge-service.err");

  ASSERT_TRUE(scanner->Unplug());
  EXPECT_TRUE(Eventually([&] { return state() == "inactive"; }))
      << state() << "\n"
      << ReadAll("/tmp/wedge-service.err");
  // Back again: started again.
  ASSERT_TRUE(scanner->Plug());
  EXPECT_TRUE(Eventually([&] { return state() == "active"; })) << state() << "\n"
                                                               << ReadAll("/tmp/wedge-service.err");
}

}  // namespace
