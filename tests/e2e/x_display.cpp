/*
 * Runs a private Xvfb and acts on it by starting xdotool and import as separate processes, each
 * pointed at the display through Env(). The constructor has to learn the display number first;
 * until then name_ is empty and error_ tells why. Searches turn xdotool's output into window ids,
 * the waits repeat a search until it gives the wanted answer or time runs out, and the input
 * methods take such an id and go through Xdotool().
 */
#include "e2e/x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// An exit code that was not set differs from 0 and is reported as a timeout. Exit code 1 from
// "import" gives "import exited with 1: " and the output.
std::string Describe(const std::string& what, const ToolResult& r) {
  if (r.exitCode == 0) return {};
  return what + (r.exitCode ? " exited with " + std::to_string(*r.exitCode) : " timed out") + ": " +
         r.output;
}

}  // namespace

XDisplay::XDisplay(const std::string& logFile, const std::vector<std::string>& serverOptions) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error_ = "cannot create a pipe";
    return;
  }
  // Only the writing end goes to Xvfb, which prints the display number it took there.
  fcntl(fds[1], F_SETFD, 0);
  std::vector<std::string> argv{"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                "-screen",   "0",          "1024x768x24",
                                "-nolisten", "tcp",        "-noreset"};
  argv.insert(argv.end(), serverOptions.begin(), serverOptions.end());
  server_ = std::make_unique<ChildProcess>(argv, std::vector<std::string>{}, logFile, fds[1]);
  // While this copy stays open, read() below cannot report end of file when Xvfb dies early, and
  // the loop would wait out its 10 seconds.
  close(fds[1]);
  std::string number;
  const auto deadline = Clock::now() + 10s;
  // The number may come in pieces, so only the newline ends it: "1" and then "2\n" is display 12,
  // not 1.
  while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    // Waiting in slices of 100 ms lets the loop look at the deadline; a slice with nothing to read
    // just goes round again.
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[32];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    // End of file without a newline leaves the number incomplete, which the check below turns into
    // an error.
    if (n <= 0) break;
    number.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  if (!server_->started() || number.find('\n') == std::string::npos) {
    error_ = "Xvfb did not start (is it installed? see " + logFile + ")";
    return;
  }
  // "99\n" becomes ":99"; a name that is not empty is what makes ok() true.
  name_ = ":" + number.substr(0, number.find('\n'));
}

XDisplay::~XDisplay() {
  // There is no server when the pipe could not be made.
  if (server_) server_->Stop();
}

std::string XDisplay::Xdotool(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  // The subcommand names the failure, so `args` must not be empty.
  return Describe("xdotool " + args[0], RunTool(argv, {Env()}));
}

std::vector<std::string> XDisplay::Windows(const std::string& titleRegex) const {
  return Search("--name", titleRegex);
}

std::vector<std::string> XDisplay::WindowsOfClass(const std::string& instanceRegex) const {
  return Search("--classname", instanceRegex);
}

std::vector<std::string> XDisplay::Search(const std::string& field,
                                          const std::string& regex) const {
  const ToolResult r = RunTool({"xdotool", "search", "--onlyvisible", field, regex}, {Env()});
  std::vector<std::string> ids;
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);) {
    // Only a line made of digits alone is a window id; messages among the output are dropped.
    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
      ids.push_back(line);
    }
  }
  return ids;
}

std::string XDisplay::WaitWindow(const std::string& titleRegex,
                                 std::chrono::milliseconds timeout) const {
  // An empty `except` rules out nothing, since Search() never returns an empty id.
  return WaitNewWindow(titleRegex, {}, timeout);
}

std::string XDisplay::WaitNewWindow(const std::string& titleRegex, const std::string& except,
                                    std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  // Searches at least once, even with a timeout of zero, and may end late by one search and one
  // sleep.
  do {
    for (const auto& id : Windows(titleRegex)) {
      if (id != except) return id;
    }
    std::this_thread::sleep_for(50ms);
  } while (Clock::now() < deadline);
  return {};
}

bool XDisplay::WaitGone(const std::string& titleRegex, std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  do {
    if (Windows(titleRegex).empty()) return true;
    std::this_thread::sleep_for(50ms);
  } while (Clock::now() < deadline);
  return false;
}

bool XDisplay::WaitGone(const std::string& titleRegex, const std::string& window,
                        std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  do {
    const auto ids = Windows(titleRegex);
    if (std::find(ids.begin(), ids.end(), window) == ids.end()) return true;
    std::this_thread::sleep_for(50ms);
  } while (Clock::now() < deadline);
  return false;
}

std::string XDisplay::Click(const std::string& window, int x, int y) const {
  // One xdotool run carries out both commands in order, so the pointer is in place before the
  // button goes down.
  return Xdotool(
      {"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
}

std::string XDisplay::Focus(const std::string& window) const {
  return Xdotool({"windowfocus", "--sync", window});
}

std::string XDisplay::Keys(const std::string& window, const std::vector<std::string>& keys) const {
  // The keys go to whichever window has the focus, so --sync holds them back until `window` has
  // it.
  std::vector<std::string> args = {"windowfocus", "--sync", window, "key", "--delay", "30"};
  args.insert(args.end(), keys.begin(), keys.end());
  return Xdotool(args);
}

std::string XDisplay::Type(const std::string& window, const std::string& text) const {
  return Xdotool({"windowfocus", "--sync", window, "type", "--delay", "10", text});
}

std::string XDisplay::Screenshot(const std::string& pngPath) const {
  return Describe("import", RunTool({"import", "-silent", "-window", "root", pngPath}, {Env()}));
}

std::string XDisplay::Pixels(const std::string& window, int x, int y, int w, int h) const {
  // A width of 20 and height of 10 at x 5, y 6 make "20x10+5+6".
  const std::string geometry = std::to_string(w) + "x" + std::to_string(h) + "+" +
                               std::to_string(x) + "+" + std::to_string(y);
  // "rgb:-" writes bare samples to the standard output without a header, so two captures can be
  // compared byte for byte.
  const ToolResult r = RunTool(
      {"import", "-silent", "-window", window, "-crop", geometry, "+repage", "rgb:-"}, {Env()});
  return r.exitCode == 0 ? r.output : std::string();
}
