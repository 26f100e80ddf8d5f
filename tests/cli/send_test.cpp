// porvane2 send: its bytes reach the device, and --wait-for succeeds on the reply or times out.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "cli/cli_process.h"
#include "ports/temp_dir.h"
#include "support/loopback_server.h"
#include "support/pty_pair.h"

namespace {

using std::chrono::milliseconds;

// Reads from the pty's master until `size` bytes came or 5 s passed; until the program opens
// the slave, the master reads nothing (EIO).
std::string Receive(PtyPair& pty, std::size_t size) {
  const auto deadline = std::chrono::steady_clock::now() + milliseconds(5000);
  std::string got;
  char buffer[4096];
  while (got.size() < size && std::chrono::steady_clock::now() < deadline) {
    pollfd p{pty.master, POLLIN, 0};
    // poll can return at once without POLLIN, for example with POLLHUP while nothing has the slave
    // open, so the 5 ms sleep keeps the loop from spinning.
    if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) {
      std::this_thread::sleep_for(milliseconds(5));
      continue;
    }
    // The cap stops the read at `size`: with 5 bytes wanted and 3 here it asks for at most 2. A
    // failed read adds nothing and the loop tries again.
    const ssize_t n = read(pty.master, buffer, std::min(sizeof buffer, size - got.size()));
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
  }
  // After the deadline this is shorter than `size`, so callers must compare it with what they
  // expect.
  return got;
}

// A device on the pty that answers `reply` once `request` has come.
class Responder {
 public:
  // The thread keeps a reference to `pty`, which must outlive the Responder; the two strings are
  // copied into the lambda.
  Responder(PtyPair& pty, std::string request, std::string reply)
      : thread_([&pty, request, reply, this] {
          got = Receive(pty, request.size());
          if (got == request && !reply.empty()) pty.Send(reply);
        }) {}
  ~Responder() { thread_.join(); }
  // Declared before thread_ because members are built in this order and the thread writes here
  // once it starts.
  std::string got;

 private:
  std::thread thread_;
};

TEST(Send, WaitForSucceedsOnceTheTextCameAndShowsWhatCame) {
  PtyPair pty;
  CliRun run;
  {
    Responder device(pty, "AT\r", "\r\nbusy\r\nOK\r\n");
    // The program gets a backslash and an r and must turn them into the one byte 0x0d, or the
    // device's exact comparison fails and no reply comes.
    run = RunCli({"send", pty.slavePath, "AT\\r", "--wait-for", "OK\\r\\n", "--timeout", "5000"});
  }
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "\r\nbusy\r\nOK\r\n");
}

TEST(Send, WaitForTimesOutWithStatus3) {
  PtyPair pty;
  CliRun run;
  const auto start = std::chrono::steady_clock::now();
  {
    Responder device(pty, "AT\r", "ERROR\r\n");
    run = RunCli({"send", pty.slavePath, "AT\\r", "--wait-for", "OK\\r", "--timeout", "300"});
  }
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out, "ERROR\r\n");
  EXPECT_NE(run.err.find("\"OK\\r\" did not come within --timeout 300 ms"), std::string::npos)
      << run.err;
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(4000));
}

TEST(Send, HexAndFileSendTheirBytesExactly) {
  PtyPair pty;
  {
    // The explicit length 5 keeps the zero byte, which would otherwise end the literal after
    // "AT\r".
    Responder device(pty, std::string("AT\r\0\xff", 5), "");
    EXPECT_EQ(RunCli({"send", pty.slavePath, "--hex", "41:54 0d 00ff"}).status, 0);
    EXPECT_EQ(device.got, std::string("AT\r\0\xff", 5));
  }
  TempDir dir;
  const std::string file = dir.path() + "/bytes";
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  std::ofstream(file, std::ios::binary) << all;
  {
    Responder device(pty, all, "");
    EXPECT_EQ(RunCli({"send", pty.slavePath, "--file", file}).status, 0);
    EXPECT_EQ(device.got, all);
  }
  {
    Responder device(pty, all, "");
    EXPECT_EQ(RunCli({"send", pty.slavePath, "--file", "-"}, all).status, 0);
    EXPECT_EQ(device.got, all);
  }
}

TEST(Send, OverTcpWaitsForTheServersReply) {
  LoopbackServer server;
  std::thread device([&server] {
    if (!server.Accept()) return;
    char buffer[64];
    std::string got;
    // TCP may split the line over several reads, so bytes are gathered up to the newline before
    // the answer goes out.
    while (got.find('\n') == std::string::npos) {
      const ssize_t n = read(server.peer, buffer, sizeof buffer);
      if (n <= 0) return;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    SendAll(server.peer, "pong " + got);
  });
  const CliRun run = RunCli({"send", "127.0.0.1:" + std::to_string(server.port), "ping\\n",
                             "--wait-for", "\\n", "--timeout", "5000"});
  // A std::thread destroyed while still joinable ends the process, so the join comes before the
  // checks.
  device.join();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "pong ping\n");
}

}  // namespace
