// The connection kinds and services beyond a plain port: a network serial port through
// Debian's ser2net, coming back after a TCP server restarts (on_reconnect), and the byte log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <porvane2/device.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/device_helpers.h"
#include "engine/scripted_rfc2217_server.h"
#include "ports/temp_dir.h"
#include "support/loopback_server.h"
#include "support/pty_pair.h"
#include "support/ser2net_server.h"

namespace {

using namespace std::chrono_literals;
using porvane2::Device;
using porvane2::errc;

// One read may bring fewer bytes than asked, so it goes on after the n bytes it has, with a fresh
// 2000 ms for the next read. The first error ends the loop, and what came before it is still
// returned; an error already set in e on entry gives an empty text.
std::string ReadAll(Device& device, std::size_t size, std::error_code& e) {
  std::vector<std::byte> got(size);
  std::size_t n = 0;
  while (n < size && !e) n += device.read(std::span(got).subspan(n), 2000ms, e);
  return Text(std::span(got).first(n));
}

TEST(NetworkSerialPort, OpensThroughSer2netWithItsLineAndPassesEveryByte) {
  PtyPair pty;
  // Held open so that the pty's settings can be read whatever ser2net does with it.
  const int slave = open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  ASSERT_GE(slave, 0);
  Ser2netServer server(pty.slavePath);
  if (!server.ready()) {
    // GTEST_SKIP returns from the test, so the descriptor has to be closed first.
    close(slave);
    GTEST_SKIP() << server.problem;
  }
  porvane2::Settings s;
  s.connection = porvane2::NetworkSerialSettings{
      .server = {.host = "127.0.0.1", .service = std::to_string(server.port)},
      .line = {.baud = 19200}};
  Device device(s);
  std::error_code e = device.open();
  ASSERT_FALSE(e) << device.error_text(e);
  termios t{};
  ASSERT_EQ(tcgetattr(slave, &t), 0);
  // The rate is read from the pty itself, not from the device, so 19200 shows that the server was
  // asked for the line's settings and applied them.
  EXPECT_EQ(cfgetospeed(&t), B19200);

  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(device.write(Bytes(all), 2000ms, e), all.size());
  EXPECT_EQ(pty.Receive(all.size()), all) << "0xff goes out doubled and arrives once";
  pty.Send(all);
  EXPECT_EQ(ReadAll(device, all.size(), e), all);
  EXPECT_FALSE(e) << device.error_text(e);

  // Reading the modem lines is refused here as on a plain connection, with a code of its own,
  // while the connection stays usable for data.
  porvane2::ModemLines lines;
  e = device.modem_lines(lines);
  EXPECT_EQ(e, errc::no_serial_lines);
  EXPECT_NE(device.error_text(e).find("network serial port"), std::string::npos);
  close(slave);
}

TEST(NetworkSerialPort, LinesBreakAndFlushesAreAskedOfTheServerInOrder) {
  ScriptedServer server(ScriptedServer::Script::kAgree);
  // The service comes as UTF-16 and the settings take bytes; copying it unit by unit keeps the
  // text only as long as it is ASCII.
  const std::u16string service = server.Service();
  porvane2::Settings s;
  s.connection = porvane2::NetworkSerialSettings{
      .server = {.host = "127.0.0.1", .service = std::string(service.begin(), service.end())}};
  Device device(s);
  std::error_code e = device.open();
  ASSERT_FALSE(e) << device.error_text(e);
  EXPECT_FALSE(device.set_dtr(false));
  EXPECT_FALSE(device.set_rts(true));
  EXPECT_FALSE(device.send_break(20ms));
  EXPECT_FALSE(device.flush(Device::Queue::input));
  EXPECT_FALSE(device.flush(Device::Queue::output));
  EXPECT_FALSE(device.flush(Device::Queue::both));
  EXPECT_FALSE(device.drain(2000ms));  // the server's system has all of it
  std::this_thread::sleep_for(300ms);  // for the server's thread to take it
  server.Stop();
  // The iterator begin() + 7 below is valid only if at least seven entries are there, hence ASSERT
  // and not EXPECT.
  ASSERT_GE(server.settings.size(), 7u);
  // After the seven of opening: SET-CONTROL DTR off 9, RTS on 11, break on 5 and off 6;
  // PURGE-DATA of the input 1, the output 2, both 3.
  const std::vector<std::string> asked(server.settings.begin() + 7, server.settings.end());
  // Six calls make seven requests, because send_break asks for the break on and then off. The list
  // is compared whole, so an extra request from drain would fail the test too.
  EXPECT_EQ(asked, (std::vector<std::string>{B({5, 9}), B({5, 11}), B({5, 5}), B({5, 6}),
                                             B({12, 1}), B({12, 2}), B({12, 3})}));
}

TEST(NetworkSerialPort, APlainTcpServerIsRefusedWithItsOwnCode) {
  LoopbackServer server;
  const std::u16string service = server.Service();
  porvane2::Settings s;
  s.connection = porvane2::NetworkSerialSettings{
      .server = {.host = "127.0.0.1",
                 .service = std::string(service.begin(), service.end()),
                 .connect_timeout = 300ms}};
  Device device(s);
  // The TCP connection itself succeeds, so the failure comes from the serial setup that gets no
  // answer. The limit of 300 ms keeps the test short.
  const std::error_code e = device.open();  // the server accepts and says nothing
  EXPECT_EQ(e, errc::network_serial_setup_timeout);
  // The same code equals the library's own value and the standard condition, so a program may
  // compare against either.
  EXPECT_EQ(e, std::errc::timed_out);
  EXPECT_FALSE(device.is_open());
}

TEST(Reconnect, AfterTheTcpServerRestartsOnReconnectRunsAndDataFlowsAgain) {
  auto server = std::make_unique<LoopbackServer>();
  ASSERT_GE(server->fd, 0);
  // Kept because the first server is destroyed below, while the device's settings go on naming
  // this port.
  const int port = server->port;
  porvane2::Settings s = OnTcp(*server);
  s.auto_reconnect = true;
  s.blocks.delimiter = "\n";
  Device device(s);
  std::vector<std::string> events;
  // The four handlers add to one list, so the test checks their order among each other and not
  // just that they ran. The delimiter is left out of the block: "one\n" arrives as "data one".
  device.on_data([&](std::span<const std::byte> b) { events.push_back("data " + Text(b)); });
  device.on_error([&](std::error_code e) { events.push_back("error " + e.message()); });
  device.on_close([&] { events.push_back("close"); });
  device.on_reconnect([&] { events.push_back("reconnect"); });
  ASSERT_FALSE(device.open());
  ASSERT_TRUE(server->Accept());
  ASSERT_FALSE(device.start_listen());
  ASSERT_EQ(send(server->peer, "one\n", 4, MSG_NOSIGNAL), 4);
  ASSERT_TRUE(RunUntil(device, [&] { return events.size() == 1; }));

  // The old server has to be gone before the new one is made, since both use the same port.
  server.reset();
  ASSERT_TRUE(RunUntil(device, [&] { return !device.is_open(); }));
  // Between the loss and the reconnection there is no connection to hand out, yet RunUntil goes on
  // waiting on fd(), which is a different descriptor.
  EXPECT_EQ(device.native_handle(), -1);
  // With waits of 0.5, 1, 2 and 4 s, the fourth try falls about 7.5 s after the loss, inside the
  // 12 s allowed below; a fifth would come only after about 15.5 s.
  server = std::make_unique<LoopbackServer>(AF_INET, 8, true, port);
  ASSERT_GE(server->fd, 0) << "port " << port << " could not be had again";
  // Tried at a back-off of 0.5 s doubling up to 8 s.
  ASSERT_TRUE(RunUntil(
      device, [&] { return device.is_open(); }, 12s));
  // An open device does not yet prove that the handler has run, so the event is waited for
  // separately.
  ASSERT_TRUE(RunUntil(device, [&] { return events.back() == "reconnect"; }));
  // Listening resumes by itself: start_listen was called once, before the server went away.
  EXPECT_TRUE(device.listening());
  // The new server has no peer until it accepts, and the send below needs one.
  ASSERT_TRUE(server->Accept());
  ASSERT_EQ(send(server->peer, "two\n", 4, MSG_NOSIGNAL), 4);
  ASSERT_TRUE(RunUntil(device, [&] { return events.back() == "data two"; }));
  std::error_code e;
  EXPECT_EQ(device.write(Bytes("back"), 1000ms, e), 4u);
  char got[4];
  ASSERT_EQ(recv(server->peer, got, 4, MSG_WAITALL), 4);
  EXPECT_EQ(std::string(got, 4), "back");
  const std::vector<std::string> expected{"data one",
                                          "error " + std::error_code(errc::disconnected).message(),
                                          "close", "reconnect", "data two"};
  // Comparing the whole list also shows that one loss gives one error and one close, and that
  // tries made while the server was away add no events.
  EXPECT_EQ(events, expected);
}

// A file that cannot be opened gives an empty list, which the check of the number of lines then
// catches.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ByteLog, EveryChunkSentAndReceivedIsALineOfHexAndText) {
  TempDir dir;
  PtyPair pty;
  porvane2::Settings s = OnPty(pty);
  s.log_file = dir.path() + "/bytes.log";
  Device device(s);
  ASSERT_FALSE(device.open());
  std::error_code e;
  ASSERT_EQ(device.write(Bytes("ping\r\n"), 1000ms, e), 6u);
  ASSERT_EQ(pty.Receive(6), "ping\r\n");
  pty.Send("pong");
  ASSERT_EQ(ReadAll(device, 4, e), "pong");
  device.close();  // writes what is kept

  const std::vector<std::string> lines = Lines(s.log_file);
  ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
  EXPECT_NE(lines[0].find(" TX 0000 70 69 6e 67 0d 0a "), std::string::npos) << lines[0];
  // Carriage return and line feed have no printable form: they stand as 0d 0a in the hex part and
  // as two dots in the text.
  EXPECT_TRUE(lines[0].ends_with("|ping..|")) << lines[0];
  EXPECT_NE(lines[1].find(" RX 0000 70 6f 6e 67 "), std::string::npos) << lines[1];
  EXPECT_TRUE(lines[1].ends_with("|pong|")) << lines[1];
}

TEST(ByteLog, ALogThatCannotBeOpenedIsReportedAndTheDataGoesOn) {
  TempDir dir;
  PtyPair pty;
  porvane2::Settings s = OnPty(pty);
  s.log_file = dir.path() + "/link.log";
  // The log's path is a symbolic link to a file that does not exist. Opening the log must fail,
  // and the last check of the test shows that the link's target was not created either.
  ASSERT_EQ(symlink((dir.path() + "/elsewhere.log").c_str(), s.log_file.c_str()), 0);
  Device device(s);
  std::vector<std::error_code> errors;
  device.on_error([&](std::error_code e) { errors.push_back(e); });
  ASSERT_FALSE(device.open());
  // open() succeeds although the log failed; the failure reaches the program through on_error,
  // once process() runs.
  ASSERT_TRUE(RunUntil(device, [&] { return !errors.empty(); }));
  EXPECT_EQ(errors[0], errc::log_open_failed);
  EXPECT_NE(device.error_text(errors[0]).find("link.log"), std::string::npos)
      << device.error_text(errors[0]);
  EXPECT_TRUE(device.is_open());
  std::error_code e;
  EXPECT_EQ(device.write(Bytes("on"), 1000ms, e), 2u);
  EXPECT_EQ(pty.Receive(2), "on");
  EXPECT_FALSE(std::ifstream(dir.path() + "/elsewhere.log").good());
}

}  // namespace
