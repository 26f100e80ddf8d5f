/*
 * Runs a ser2net daemon that offers a device path over Telnet on a loopback port. The constructor
 * finds the program, writes its configuration into a fresh temporary directory, starts it, and
 * returns once the port listens or a failure is known. Each failure it detects puts a text in
 * problem, which is what ready() tests. The destructor ends the daemon and then deletes the
 * directory.
 */
#include "support/ser2net_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// A port nobody listens on now (the system's pick for a socket closed again).
int FreePort() {
  // The zero port in the address makes the kernel choose one at bind. The socket is closed before
  // returning so that the daemon can bind that number itself; 0 is returned when no port could be
  // had.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), len) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  if (fd >= 0) close(fd);
  return port;
}

// Whether something listens on 127.0.0.1:port, from the kernel's table (connecting to find out
// would start a session).
bool Listening(int port) {
  std::ifstream in("/proc/net/tcp");
  char wanted[32];
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (local == wanted && state == "0A") return true;
  }
  return false;
}

// The program's path in PATH or the system directories (a user's PATH may lack /usr/sbin).
std::string Find(const std::string& program) {
  const char* path = getenv("PATH");
  // The system directories come last, so a program found through PATH wins. An unset PATH leaves
  // just those two.
  std::istringstream dirs((path ? std::string(path) + ":" : "") + "/usr/sbin:/sbin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) {
      return dir + "/" + program;
    }
  }
  return "";
}

}  // namespace

Ser2netServer::Ser2netServer(const std::string& devicePath, int onPort) {
  const std::string program = Find("ser2net");
  if (program.empty()) {
    problem = "ser2net is not installed (it is in the install list: run ./test once)";
    return;
  }
  char tmpl[] = "/tmp/porvane-ser2net-XXXXXX";
  if (!mkdtemp(tmpl)) {
    problem = "no temporary directory";
    return;
  }
  dir_ = tmpl;
  port = onPort ? onPort : FreePort();
  const std::string config = dir_ + "/ser2net.yaml";
  std::ofstream(config) << "connection: &porvane\n"
                        << "  accepter: telnet(rfc2217),tcp,127.0.0.1," << port << "\n"
                        << "  connector: serialdev," << devicePath << ",9600n81,local\n";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log = dir_ + "/log";
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Has to follow the open of descriptor 1, as it copies it: both streams then share one log,
  // which the error text below quotes.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // -n: foreground; -u: no UUCP lock files in /var/lock.
  Start({program, "-n", "-u", "-c", config, "-P", dir_ + "/pid"}, {}, &actions);
  posix_spawn_file_actions_destroy(&actions);
  if (!started()) {
    problem = "ser2net could not be started";
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Starting the process says nothing about its socket, so the table is checked every 10 ms for up
  // to 10 seconds. A daemon that exits early ends the wait at once.
  while (!Listening(port)) {
    if (!Running() || std::chrono::steady_clock::now() > deadline) {
      std::ifstream in(log);
      problem = "ser2net did not listen on port " + std::to_string(port) + ": " +
                std::string(std::istreambuf_iterator<char>(in), {});
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

Ser2netServer::~Ser2netServer() {
  // The base destructor would kill the child too, but it runs after this body, when the directory
  // holding its configuration and log is already gone.
  Stop();
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
}

std::u16string Ser2netServer::Service() const {
  const std::string s = std::to_string(port);
  return std::u16string(s.begin(), s.end());
}
