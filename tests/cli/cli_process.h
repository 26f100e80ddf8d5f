// The built porvane2 program run by a test: its standard input, output and error on pipes, or
// all three on a pseudo-terminal that is its controlling terminal, as in a user's shell.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CliProcess {
 public:
  enum class Mode { kPipes, kTerminal };

  // `env` entries ("NAME=value") are added to the test's environment.
  explicit CliProcess(const std::vector<std::string>& args, Mode mode = Mode::kPipes,
                      const std::vector<std::string>& env = {});
  ~CliProcess();  // kills it if it still runs
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  void Write(const std::string& bytes);  // to its standard input (the terminal: as typed)
  void CloseInput();
  void CloseOutput();  // as a reader that has had enough (head -c)
  // Its standard output (on a terminal, all it shows) until `done` holds or `limit` passed.
  std::string ReadUntil(const std::function<bool(const std::string&)>& done,
                        std::chrono::milliseconds limit = std::chrono::milliseconds(3000));
  std::string Output() const { return out_; }
  std::string Errors();  // what came on standard error so far (pipes only)
  // The exit status, 128+N when killed by signal N; nullopt while it runs after `limit`.
  std::optional<int> Wait(std::chrono::milliseconds limit = std::chrono::milliseconds(3000));
  void Signal(int signal) const;
  pid_t pid() const { return pid_; }
  int terminal() const { return terminal_; }  // the pty's master (kTerminal)

 private:
  void Drain(int fd, std::string& into, int waitMs);

  pid_t pid_ = -1;
  int in_ = -1, out_fd_ = -1, err_ = -1, terminal_ = -1;
  std::string out_, errors_;
  std::optional<int> status_;
};

// The program's path in the build tree.
std::string CliPath();

// Runs it to its end with `input` on standard input; the status and both outputs.
struct CliRun {
  int status = -1;
  std::string out, err;
};
CliRun RunCli(const std::vector<std::string>& args, const std::string& input = "",
              std::chrono::milliseconds limit = std::chrono::milliseconds(5000));
