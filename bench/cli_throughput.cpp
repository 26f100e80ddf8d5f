// The command line's throughput against the plain tools on the same input, in the same run:
// porvane2 monitor to /dev/null against cat on the same pty and socat on the same TCP
// connection, --hex against od -A x -t x1z, --timestamps against plain monitor. Each pass
// sends 64 MiB of lines; the passes of the two sides alternate and the medians are compared.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/figures.h"
#include "common/pty_link.h"
#include "common/stream.h"
#include "common/tcp_link.h"

extern char** environ;

namespace {

// A program reading the device with its standard output on /dev/null.
class Consumer {
 public:
  explicit Consumer(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The end of the TCP stream is a disconnection the program reports: not a figure.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      Die("cannot start " + args[0]);
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Consumer() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }
  void Wait() {
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // Until it has `path` open.
  void WaitHolding(const std::string& path) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      std::error_code e;
      for (const auto& fd :
           std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", e)) {
        if (std::filesystem::read_symlink(fd.path(), e) == path) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Die("the program did not open " + path);
  }

 private:
  pid_t pid_ = -1;
};

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Die("writing the stream failed");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// MB/s of `args` (the pty's path appended) reading `stream` from a pty until all was taken.
double PtyPass(std::vector<std::string> args, const std::string& stream) {
  PtyLink pty;
  const int probe = pty.OpenSlaveRaw();
  args.push_back(pty.slavePath);
  Consumer consumer(args);
  consumer.WaitHolding(pty.slavePath);
  const int flags = fcntl(pty.master, F_GETFL);
  fcntl(pty.master, F_SETFL, flags & ~O_NONBLOCK);
  const long long start = NowNs();
  WriteAll(pty.master, stream);
  for (int waiting = 1; waiting > 0;) {  // what is left in the slave's input queue
    if (ioctl(probe, FIONREAD, &waiting) != 0) Die("FIONREAD failed");
    if (waiting > 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  const double seconds = SecondsSince(start);
  close(probe);
  return stream.size() / 1e6 / seconds;
}

// MB/s of `args` (`prefix`HOST:PORT and `rest` appended) reading `stream` from a TCP server
// that then closes; until the program has ended.
double TcpPass(std::vector<std::string> args, const std::string& prefix,
               const std::vector<std::string>& rest, const std::string& stream) {
  TcpLink link;
  args.push_back(prefix + "127.0.0.1:" + std::to_string(link.port));
  args.insert(args.end(), rest.begin(), rest.end());
  Consumer consumer(args);
  pollfd connecting{link.listener, POLLIN, 0};
  if (poll(&connecting, 1, 10000) != 1) Die(args[0] + " did not connect");
  link.Accept();
  const long long start = NowNs();
  const int flags = fcntl(link.server, F_GETFL);
  fcntl(link.server, F_SETFL, flags & ~O_NONBLOCK);
  WriteAll(link.server, stream);
  shutdown(link.server, SHUT_WR);
  consumer.Wait();
  return stream.size() / 1e6 / SecondsSince(start);
}

// Both sides' passes in MB/s, then their ratio.
void Compare(const std::string& name, const std::string& a, const std::vector<double>& va,
             const std::string& b, const std::vector<double>& vb, const std::string& goal) {
  Passes(b, vb, "MB/s");
  Passes(a, va, "MB/s");
  RatioOfPasses(name, a, va, b, vb, goal);
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "C.UTF-8");
  signal(SIGPIPE, SIG_IGN);
  const std::string stream = MakeLines(64u << 20);
  const std::string cli = CLI_PATH;
  std::vector<double> cat, monitorPty, socat, monitorTcp, od, hex, timestamps, plain;
  for (int round = 0; round < 7; ++round) {  // alternating, so noise hits both sides alike
    cat.push_back(PtyPass({"cat"}, stream));
    monitorPty.push_back(PtyPass({cli, "monitor"}, stream));
    socat.push_back(TcpPass({"socat", "-u"}, "TCP:", {"STDOUT"}, stream));
    monitorTcp.push_back(TcpPass({cli, "monitor"}, "", {}, stream));
    od.push_back(PtyPass({"od", "-A", "x", "-t", "x1z"}, stream));
    hex.push_back(PtyPass({cli, "monitor", "--hex"}, stream));
    plain.push_back(PtyPass({cli, "monitor"}, stream));
    timestamps.push_back(PtyPass({cli, "monitor", "--timestamps"}, stream));
  }
  Compare("cli.pty_monitor_vs_cat", "cli.pty_monitor", monitorPty, "cli.pty_cat", cat, ">= 0.9");
  Compare("cli.tcp_monitor_vs_socat", "cli.tcp_monitor", monitorTcp, "cli.tcp_socat", socat,
          ">= 0.9");
  Compare("cli.monitor_hex_vs_od", "cli.pty_monitor_hex", hex, "cli.pty_od_hex", od, ">= 1.0");
  Compare("cli.monitor_timestamps_vs_plain", "cli.pty_monitor_timestamps", timestamps,
          "cli.pty_monitor_plain", plain, ">= 0.8");
  return 0;
}
