// The command line's throughput against the plain tools on the same input, in the same run:
// porvane2 monitor to /dev/null against cat on the same pty and socat on the same TCP
// connection, --hex against od -A x -t x1z, --timestamps against plain monitor. Each pass
// sends 64 MiB of lines; the passes of the two sides alternate, each side first every other
// round, and the medians are compared. A pty's throughput is a ping-pong between the writer,
// the kernel's worker that moves the bytes and the reader, 4 KiB at a time: where the scheduler
// puts the three moved single passes by a quarter, either way. The benchmark and its programs
// are kept on four of its processors, so that both sides run alike.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <filesystem>
#include <functional>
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

// This process and the programs it starts (they inherit it) on at most four of its processors.
void KeepToFewProcessors() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  cpu_set_t few;
  CPU_ZERO(&few);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 4; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    CPU_SET(cpu, &few);
    ++taken;
  }
  sched_setaffinity(0, sizeof few, &few);
}

// One pass of each side, `a` first when `aFirst`.
void PassPair(bool aFirst, std::vector<double>& va, const std::function<double()>& a,
              std::vector<double>& vb, const std::function<double()>& b) {
  if (aFirst) va.push_back(a());
  vb.push_back(b());
  if (!aFirst) va.push_back(a());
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
  KeepToFewProcessors();
  const auto catOnPty = [&] { return PtyPass({"cat"}, stream); };
  const auto monitorOnPty = [&] { return PtyPass({cli, "monitor"}, stream); };
  const auto socatOnTcp = [&] { return TcpPass({"socat", "-u"}, "TCP:", {"STDOUT"}, stream); };
  const auto monitorOnTcp = [&] { return TcpPass({cli, "monitor"}, "", {}, stream); };
  const auto odOnPty = [&] { return PtyPass({"od", "-A", "x", "-t", "x1z"}, stream); };
  const auto hexOnPty = [&] { return PtyPass({cli, "monitor", "--hex"}, stream); };
  const auto stampedOnPty = [&] { return PtyPass({cli, "monitor", "--timestamps"}, stream); };
  for (int round = 0; round < 9; ++round) {  // alternating, so noise hits both sides alike
    const bool first = round % 2 == 0;
    PassPair(first, monitorPty, monitorOnPty, cat, catOnPty);
    PassPair(first, monitorTcp, monitorOnTcp, socat, socatOnTcp);
    PassPair(first, hex, hexOnPty, od, odOnPty);
    PassPair(first, timestamps, stampedOnPty, plain, monitorOnPty);
  }
  Compare("cli.pty_monitor_vs_cat", "cli.pty_monitor", monitorPty, "cli.pty_cat", cat, ">= 0.9");
  Compare("cli.tcp_monitor_vs_socat", "cli.tcp_monitor", monitorTcp, "cli.tcp_socat", socat,
          ">= 0.9");
  Compare("cli.monitor_hex_vs_od", "cli.pty_monitor_hex", hex, "cli.pty_od_hex", od, ">= 1.0");
  Compare("cli.monitor_timestamps_vs_plain", "cli.pty_monitor_timestamps", timestamps,
          "cli.pty_monitor_plain", plain, ">= 0.8");
  return 0;
}
