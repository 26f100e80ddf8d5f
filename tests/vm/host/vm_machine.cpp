// Boots the test machine (tests/vm/build-machine.sh) for one scenario and runs a program inside
// it, chrooted into this host's root; exits with that program's status and prints what the
// machine printed. While it runs it serves the guest's requests on a control port: unplugging and
// plugging the USB serial adapter (QMP), a break and bytes on the UART's far side (telnet), the
// UART's rates as QEMU set them (its trace).
//
//   vm_machine --machine CACHE_DIR --run-dir DIR [--with uart,ftdi] [--modules a,b]
//              [--cpus N] [--memory MIB] [--timeout SECONDS] -- PROGRAM [ARGS...]
//
// QEMU runs in a process group of its own and dies with this process (PR_SET_PDEATHSIG), so a
// ctest timeout or Ctrl-C leaves nothing behind. Exit status 77: the machine is missing here (a
// failure when CI=true).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The boot command line and the later device_add request both use it, so an adapter that is
// plugged back in shows the guest the same serial number as before.
constexpr const char* kFtdiSerial = "PV0001";  // the adapter's USB serial number
constexpr int kSkip = 77;

// Process group of the running QEMU, or 0 when there is none. It is global because the signal
// handler needs it, and goes back to 0 once QEMU has been reaped, so that no later kill aims at an
// id that may belong to someone else.
pid_t qemuGroup = 0;

// The negative id signals the whole group. The test for 0 matters: kill(0, ...) would hit this
// process's own group.
void KillQemu() {
  if (qemuGroup > 0) kill(-qemuGroup, SIGKILL);
}

// Runs in signal context, so it calls just kill and _exit, which are async-signal-safe. SIGTERM
// (15) gives status 143.
void OnSignal(int sig) {
  KillQemu();
  _exit(128 + sig);
}

[[noreturn]] void Fail(const std::string& why, int status = 1) {
  std::cerr << "vm_machine: " << why << "\n";
  KillQemu();
  std::exit(status);
}

// Empty parts are dropped: "a,,b" gives a and b, and an empty string gives an empty list.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string part; std::getline(in, part, sep);) {
    if (!part.empty()) out.push_back(part);
  }
  return out;
}

bool Has(const std::vector<std::string>& list, const std::string& item) {
  for (const std::string& s : list) {
    if (s == item) return true;
  }
  return false;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Connects to a unix socket QEMU listens on, waiting for QEMU to make it.
int ConnectTo(const std::string& path, pid_t qemu) {
  const auto end = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < end) {
    // Each attempt takes a new socket, since one whose connect failed is not reliably reusable.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path is short and snprintf would cut a longer path. The callers pass bare names such as
    // qmp.sock, which work because main has already changed into the run folder.
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    close(fd);
    // This call also reaps QEMU, so the group is cleared before Fail, which would otherwise signal
    // it.
    if (waitpid(qemu, nullptr, WNOHANG) == qemu) {
      qemuGroup = 0;
      Fail("QEMU stopped before it listened on " + path + "; it said:\n" + ReadFile("console.log"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Fail("QEMU never listened on " + path);
}

// Write may take just part of the bytes, so it goes on from where it stopped. An interrupted write
// is repeated and another error ends the program. main ignores SIGPIPE, so a closed socket shows
// up here as an error, not as a deadly signal.
void WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail(std::string("write to QEMU failed: ") + std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
}

// QEMU's machine protocol: one JSON object a line; replies and events, in order.
class Qmp {
 public:
  // The order is fixed by the protocol: QEMU greets first, and accepts ordinary commands only
  // after qmp_capabilities.
  void Start(int fd) {
    fd_ = fd;
    ReadLine();  // greeting
    Command(R"({"execute":"qmp_capabilities"})");
  }
  // Sends a command and returns its reply line; events seen on the way are kept.
  std::string Command(const std::string& json) {
    // One command is outstanding at a time, so the first line that is not an event is its reply.
    WriteAll(fd_, json + "\n");
    for (;;) {
      std::string line = ReadLine();
      if (line.find("\"event\"") != std::string::npos) {
        events_.push_back(line);
        continue;
      }
      return line;
    }
  }
  // Looks through the kept events first, since the event may have come before the reply to the
  // command that caused it. A match is removed together with the older events: found at index 2 of
  // 5, it leaves the last two.
  bool WaitEvent(const std::string& needle) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    for (;;) {
      for (std::size_t i = 0; i < events_.size(); ++i) {
        if (events_[i].find(needle) != std::string::npos) {
          events_.erase(events_.begin(), events_.begin() + static_cast<long>(i) + 1);
          return true;
        }
      }
      if (Clock::now() > end) return false;
      events_.push_back(ReadLine());
    }
  }

 private:
  // A read may end in the middle of a line or carry several, so the rest stays in buffer_ for the
  // next call. Ten seconds without a byte, or a closed socket, ends the program.
  std::string ReadLine() {
    for (;;) {
      const std::size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) Fail("QEMU's machine protocol did not answer");
      char chunk[4096];
      const ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n <= 0) Fail("QEMU's machine protocol closed");
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  int fd_ = -1;
  std::string buffer_;
  std::vector<std::string> events_;
};

// Expects pairs of hex digits; a last digit without a partner is ignored, so "41f" gives the
// single byte 0x41.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// The last rate QEMU's UART was set to, from its trace in QEMU's log.
std::string LastUartParameters(const std::string& log) {
  // Searches from the end, as the log holds a trace line for each change. The key has 24
  // characters, so the result starts 25 after its beginning, past the separator, and runs to the
  // end of the line.
  const std::string key = "serial_update_parameters";
  const std::size_t at = log.rfind(key);
  if (at == std::string::npos) return "none";
  const std::size_t end = log.find('\n', at);
  return log.substr(at + key.size() + 1, end - at - key.size() - 1);
}

// The processor count and memory stay text because they are handed to QEMU as given.
struct Options {
  std::string machine, runDir;
  std::vector<std::string> with, modules, program;
  int timeoutSeconds = 240;
  std::string cpus = "1", memory = "512";  // a desktop session needs two cores and more memory
};

Options ParseOptions(int argc, char** argv) {
  Options o;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    // Tested before the check for a value, because "--" is the one word here that takes none.
    if (a == "--") break;
    if (i + 1 >= argc) Fail("option " + a + " needs a value", 2);
    const std::string v = argv[++i];
    if (a == "--machine") {
      o.machine = v;
    } else if (a == "--run-dir") {
      o.runDir = v;
    } else if (a == "--with") {
      o.with = Split(v, ',');
    } else if (a == "--modules") {
      o.modules = Split(v, ',');
    } else if (a == "--cpus") {
      o.cpus = v;
    } else if (a == "--memory") {
      o.memory = v;
    } else if (a == "--timeout") {
      o.timeoutSeconds = std::stoi(v);
    } else {
      Fail("unknown option " + a, 2);
    }
  }
  // Steps over "--" and takes the rest untouched, so the program's own options are not read as
  // ours. Without a "--" the list stays empty and the usage message follows.
  for (++i; i < argc; ++i) o.program.push_back(argv[i]);
  if (o.machine.empty() || o.runDir.empty() || o.program.empty()) {
    Fail(
        "usage: vm_machine --machine DIR --run-dir DIR [--with uart,ftdi] [--modules a,b] "
        "[--cpus N] [--memory MiB] [--timeout S] -- PROGRAM",
        2);
  }
  return o;
}

// Within single quotes the shell treats just the quote itself specially, so each one closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An empty argument
// stays an argument, ''.
std::string ShellQuoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The guest runs this script: the program, from the folder this was started in.
void WriteGuestScript(const Options& o) {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) Fail("no working folder");
  // exec replaces the shell with the program, so the script's status is the program's own. A
  // folder that cannot be entered gives 1.
  std::ofstream s(o.runDir + "/guest.sh");
  s << "cd " << ShellQuoted(cwd) << " || exit 1\nexec";
  for (const std::string& a : o.program) s << ' ' << ShellQuoted(a);
  s << "\n";
}

// The sockets have relative names, so QEMU must start in the run folder. With wait=off it boots
// without waiting for a client, and ConnectTo retries until each socket is there.
std::vector<std::string> QemuCommand(const Options& o, const std::string& runDir) {
  std::vector<std::string> modules = o.modules;
  std::vector<std::string> q = {"qemu-system-x86_64",
                                "-accel",
                                "tcg",
                                "-m",
                                o.memory,
                                "-smp",
                                o.cpus,
                                "-nographic",
                                "-no-reboot",
                                "-nodefaults",
                                "-kernel",
                                o.machine + "/vmlinux",
                                "-initrd",
                                o.machine + "/initrd.cpio.gz",
                                "-serial",
                                "stdio",
                                "-virtfs",
                                "local,path=/,mount_tag=hostroot,security_model=none,readonly=on,"
                                "multidevs=remap",
                                "-qmp",
                                "unix:qmp.sock,server=on,wait=off",
                                "-device",
                                "virtio-serial",
                                "-chardev",
                                "socket,id=control,path=control.sock,server=on,wait=off",
                                "-device",
                                "virtserialport,chardev=control,name=porvane.control"};
  auto add = [&](std::initializer_list<const char*> args) {
    for (const char* a : args) q.push_back(a);
  };
  if (Has(o.with, "uart")) {
    // ttyS1, with the far side a telnet socket: bytes and breaks (IAC BREAK) come in there.
    add({"-chardev", "socket,id=uart,path=uart.sock,server=on,wait=off,telnet=on", "-device",
         "isa-serial,chardev=uart,index=1", "-trace", "serial_update_parameters"});
  }
  if (Has(o.with, "ftdi")) {
    // The adapter's far side is relayed to the guest's port ftdi.far, so a test inside plays the
    // device on the other end of the cable.
    add({"-device", "qemu-xhci,id=xhci", "-chardev",
         "socket,id=ftdi,path=ftdi.sock,server=on,wait=off", "-chardev",
         "socket,id=ftdifar,path=ftdifar.sock,server=on,wait=off", "-device",
         "virtserialport,chardev=ftdifar,name=ftdi.far"});
    // The id, bus, chardev and serial must match those in the ftdi-plug answer, which creates this
    // device again after an unplug.
    q.push_back("-device");
    q.push_back(
        std::string("usb-serial,id=ftdi,bus=xhci.0,chardev=ftdi,always-plugged=on,serial=") +
        kFtdiSerial);
    modules.push_back("xhci_pci");
    modules.push_back("ftdi_sio");
  }
  // With panic=-1 a kernel panic reboots at once, and -no-reboot turns that into QEMU's exit, so
  // Serve sees it without waiting for the timeout. The run folder is put in unquoted, which is why
  // main refuses blanks in it.
  std::string append = "console=ttyS0 quiet panic=-1 porvane.run=" + runDir + "/guest.sh";
  if (!modules.empty()) {
    append += " porvane.modules=";
    for (std::size_t i = 0; i < modules.size(); ++i) append += (i ? "," : "") + modules[i];
  }
  q.push_back("-append");
  q.push_back(append);
  return q;
}

pid_t StartQemu(const std::vector<std::string>& command) {
  // Taken before the fork, for the child to compare with its parent after asking for the death
  // signal.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) Fail("fork failed");
  if (pid == 0) {
    // Done in the child and again in the parent, so the group exists whichever of them runs first,
    // and before qemuGroup is used.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);  // the parent died before the line above
    const int devnull = open("/dev/null", O_RDONLY);
    const int log = open("console.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(devnull, 0);
    // QEMU's serial port is stdio, so the guest's console, QEMU's messages and its trace all land
    // in console.log, where LastUartParameters and main read them.
    dup2(log, 1);
    dup2(log, 2);
    std::vector<char*> args;
    for (const std::string& a : command) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    std::perror("qemu-system-x86_64");
    // When QEMU cannot be run, ConnectTo notices this exit and prints the log, which has the
    // message from perror.
    _exit(127);
  }
  setpgid(pid, pid);
  qemuGroup = pid;
  return pid;
}

// Bytes from one socket to the other; false when either side closed.
bool Relay(int from, int to) {
  // Passes on one read, at most 4096 bytes; what remains makes the next poll return at once.
  char chunk[4096];
  const ssize_t n = read(from, chunk, sizeof chunk);
  if (n <= 0) return false;
  WriteAll(to, std::string(chunk, static_cast<std::size_t>(n)));
  return true;
}

// One thread does everything: Connect opens the sockets, then Serve loops over them, relays the
// adapter's bytes and answers requests. While Answer waits for QEMU's protocol, nothing else is
// served. A descriptor of -1 means the channel was not asked for or has closed.
class Machine {
 public:
  Machine(const Options& o, pid_t qemu) : options_(o), qemu_(qemu) {}

  void Connect() {
    qmp_.Start(ConnectTo("qmp.sock", qemu_));
    control_ = ConnectTo("control.sock", qemu_);
    if (Has(options_.with, "uart")) uart_ = ConnectTo("uart.sock", qemu_);
    if (Has(options_.with, "ftdi")) {
      ftdi_ = ConnectTo("ftdi.sock", qemu_);
      ftdiFar_ = ConnectTo("ftdifar.sock", qemu_);
    }
  }

  // Serves the guest until QEMU exits; returns QEMU's wait status.
  int Serve() {
    const auto end = Clock::now() + std::chrono::seconds(options_.timeoutSeconds);
    for (;;) {
      int status = 0;
      if (waitpid(qemu_, &status, WNOHANG) == qemu_) {
        qemuGroup = 0;
        return status;
      }
      // The wait after the kill blocks until QEMU is reaped. main tests TimedOut before anything
      // else, so the status returned here is not taken for a result.
      if (Clock::now() > end) {
        KillQemu();
        waitpid(qemu_, &status, 0);
        qemuGroup = 0;
        timedOut_ = true;
        return status;
      }
      // Built anew each turn, since Drop may have set a descriptor to -1.
      std::vector<pollfd> fds;
      for (int fd : {control_, uart_, ftdi_, ftdiFar_}) {
        if (fd >= 0) fds.push_back({fd, POLLIN, 0});
      }
      // The 100 ms limit lets the loop notice QEMU's exit or the deadline when no bytes come.
      if (poll(fds.data(), fds.size(), 100) <= 0) continue;
      for (const pollfd& p : fds) {
        // A hang-up or error also counts: the read then fails or returns 0 and the descriptor is
        // dropped. Left in the set, it would make poll return at once every time.
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        if (p.fd == control_) {
          ReadControl();
        } else if (p.fd == uart_) {
          char discard[4096];  // what the guest sends out of the UART, and telnet options
          if (read(uart_, discard, sizeof discard) <= 0) Drop(uart_);
        } else if (p.fd == ftdi_) {
          if (!Relay(ftdi_, ftdiFar_)) Drop(ftdi_);
        } else if (p.fd == ftdiFar_) {
          if (!Relay(ftdiFar_, ftdi_)) Drop(ftdiFar_);
        }
      }
    }
  }
  bool TimedOut() const { return timedOut_; }

 private:
  void Drop(int& fd) {
    close(fd);
    fd = -1;
  }
  void ReadControl() {
    char chunk[4096];
    const ssize_t n = read(control_, chunk, sizeof chunk);
    if (n <= 0) {
      Drop(control_);
      return;
    }
    // A request may arrive in pieces or several together. Each complete line gets one answer line,
    // in order, and an unfinished one waits in pending_.
    pending_.append(chunk, static_cast<std::size_t>(n));
    for (std::size_t nl; (nl = pending_.find('\n')) != std::string::npos;) {
      const std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      WriteAll(control_, Answer(line) + "\n");
    }
  }
  std::string Answer(const std::string& line) {
    const std::vector<std::string> words = Split(line, ' ');
    if (words.empty()) return "error empty request";
    const std::string& what = words[0];
    if (what == "ftdi-unplug") {
      // The reply says just that the removal was requested. DEVICE_DELETED tells that the device
      // is gone and its id is free for the next plug. The chardev stays, so ftdi.sock remains
      // connected.
      const std::string reply =
          qmp_.Command(R"({"execute":"device_del","arguments":{"id":"ftdi"}})");
      if (reply.find("\"return\"") == std::string::npos) return "error " + reply;
      return qmp_.WaitEvent("\"DEVICE_DELETED\"") ? "ok" : "error no DEVICE_DELETED";
    }
    if (what == "ftdi-plug") {
      const std::string reply = qmp_.Command(
          std::string(
              R"({"execute":"device_add","arguments":{"driver":"usb-serial","id":"ftdi",)") +
          R"("bus":"xhci.0","chardev":"ftdi","always-plugged":true,"serial":")" + kFtdiSerial +
          "\"}}");
      return reply.find("\"return\"") != std::string::npos ? "ok" : "error " + reply;
    }
    // A wrong number of words, or a machine started without the UART, falls through to the error
    // at the end.
    if (what == "uart-send" && words.size() == 2 && uart_ >= 0) {
      std::string bytes;
      // The request 41ff goes out as 41 ff ff, which telnet reads as the two bytes 41 ff.
      for (char c : FromHex(words[1])) {
        bytes += c;
        if (c == '\xff') bytes += c;  // telnet's escape of 255
      }
      WriteAll(uart_, bytes);
      return "ok";
    }
    if (what == "uart-break" && uart_ >= 0) {
      WriteAll(uart_, "\xff\xf3");  // IAC BREAK
      return "ok";
    }
    if (what == "hello") return "ok";
    // The log is read again for each request, because QEMU keeps adding to it.
    if (what == "uart-parameters") return "ok " + LastUartParameters(ReadFile("console.log"));
    return "error unknown request: " + line;
  }

  // A reference: the options must outlive this object, as they do in main.
  const Options& options_;
  pid_t qemu_;
  Qmp qmp_;
  int control_ = -1, uart_ = -1, ftdi_ = -1, ftdiFar_ = -1;
  std::string pending_;
  bool timedOut_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const Options o = ParseOptions(argc, argv);
  // Decides what a missing machine means: 1, a failure, when CI is exactly "true", otherwise 77.
  const int missing = std::getenv("CI") && std::string(std::getenv("CI")) == "true" ? 1 : kSkip;
  struct stat st {};
  if (stat((o.machine + "/ready").c_str(), &st) != 0) {
    Fail("the test machine is not built in " + o.machine +
             " (the test Vm.Machine builds it; its output says why it could not)",
         missing);
  }
  char runDir[4096];
  std::error_code ignored;
  // The folder must exist before realpath can resolve it; a failure to create it shows there, so
  // the error code is not looked at.
  std::filesystem::create_directories(o.runDir, ignored);
  if (!realpath(o.runDir.c_str(), runDir)) Fail("no run folder " + o.runDir);
  if (std::string(runDir).find_first_of(" \t") != std::string::npos) {
    Fail(std::string("the run folder's path has a blank, which the kernel's command line cannot "
                     "carry: ") +
         runDir);
  }
  // Must come before chdir: the script records the folder this was started in, and the run folder
  // may have been given as a relative path.
  WriteGuestScript(o);
  const std::vector<std::string> command = QemuCommand(o, runDir);
  if (chdir(runDir) != 0) Fail("cannot enter " + std::string(runDir));
  for (const char* f : {"qmp.sock", "control.sock", "uart.sock", "ftdi.sock", "ftdifar.sock"}) {
    unlink(f);
  }

  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  // Installed before QEMU starts, so an interrupt at any time after that finds the handler in
  // place.
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  const auto start = Clock::now();
  const pid_t qemu = StartQemu(command);
  Machine machine(o, qemu);
  machine.Connect();
  const int status = machine.Serve();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  const std::string log = ReadFile("console.log");
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("serial_update_parameters", 0) != 0) std::cout << line << "\n";  // QEMU's trace
  }
  const std::string key = "porvane-vm-status=";
  const std::size_t at = log.rfind(key);
  // Tested first, because a machine that was killed may have left no status line, and the timeout
  // is the better explanation.
  if (machine.TimedOut())
    Fail("the machine did not finish within " + std::to_string(o.timeoutSeconds) + " s");
  // The last occurrence counts, so the same text earlier in the output does not matter. atoi stops
  // at the first character that is no digit.
  if (at == std::string::npos) {
    Fail("the machine stopped without the program's result (QEMU's wait status " +
         std::to_string(status) + ")");
  }
  const int result = std::atoi(log.c_str() + at + key.size());
  std::printf("vm_machine: the program exited with %d inside the machine, after %.1f s\n", result,
              seconds);
  // Any failure becomes 1, also a program's own 77, so status 77 from here means just that the
  // machine is missing. The exact number is in the line printed above.
  return result == 0 ? 0 : 1;
}
