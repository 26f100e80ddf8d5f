// A device's lines and queues while open: what works on a pseudo-terminal and a TCP connection
// (read_some, flush, drain, the native descriptor), and the clear refusals where a call needs a
// serial port's lines (modem lines, DTR and RTS, break) that a pty or a connection has not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <porvane2/device.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "api/device_helpers.h"
#include "device/engine/api/serial_lines.h"
#include "support/loopback_server.h"
#include "support/pty_pair.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using porvane2::Device;
using porvane2::errc;

// Until the system holds `size` bytes for the device to read.
bool WaitUntilReadable(const Device& device, int size) {
  // Asks the system how many bytes are queued without taking any, for up to 3 s. Bytes that the
  // device has already read into its own memory are not counted, so size must be what is still
  // expected in the system's queue.
  for (auto end = Clock::now() + 3s; Clock::now() < end;) {
    int available = 0;
    if (ioctl(device.native_handle(), FIONREAD, &available) == 0 && available >= size) return true;
    // With no descriptors to watch, poll is just a sleep of 5 ms.
    poll(nullptr, 0, 5);
  }
  return false;
}

// Makes a single read_some call, so the text may be shorter than max, and it is empty when the
// call fails. The tests rely on this to see how much one call returns.
std::string ReadSome(Device& device, std::size_t max, std::error_code& e,
                     Device::Timeout timeout = 2s) {
  std::vector<std::byte> got(max);
  return Text(std::span(got).first(device.read_some(got, timeout, e)));
}

// The calls that need a serial port's lines.
struct LineCall {
  // Becomes the end of the test's name, so it must be unique in the table and made of letters,
  // digits or underscores.
  const char* name;
  std::function<std::error_code(Device&)> call;
  const char* what;  // how the message names the call
};

// GoogleTest finds this by the argument's type and prints the call's words instead of the raw
// bytes of the struct.
void PrintTo(const LineCall& c, std::ostream* os) {
  *os << c.what;
}

const LineCall kLineCalls[] = {
    {"ModemLines",
     [](Device& d) {
       // Starts with the lines set, so that a failed call which left the argument untouched would
       // be noticed by the comparison below.
       porvane2::ModemLines lines{.cts = true, .dsr = true, .ri = true, .dcd = true};
       const std::error_code e = d.modem_lines(lines);
       EXPECT_EQ(lines, porvane2::ModemLines{}) << "a failed call reports no lines";
       return e;
     },
     "Reading the modem lines"},
    {"SetDtr", [](Device& d) { return d.set_dtr(false); }, "Setting DTR"},
    {"SetRts", [](Device& d) { return d.set_rts(true); }, "Setting RTS"},
    {"SendBreak", [](Device& d) { return d.send_break(50ms); }, "Sending a break"},
};

// Three tests run over the four calls of the table, which makes twelve. A new entry in kLineCalls
// is run on a pty, on a TCP connection and on a closed device without further code.
class LineCalls : public testing::TestWithParam<LineCall> {};

TEST_P(LineCalls, OnAPseudoTerminalAreRefusedByNameAndChangeNothing) {
  PtyPair pty;
  Device device(OnPty(pty));
  ASSERT_FALSE(device.open());
  const std::error_code e = GetParam().call(device);
  EXPECT_EQ(e, errc::pseudo_terminal);
  EXPECT_EQ(e, std::errc::not_supported);
  EXPECT_NE(e.message().find("pseudo-terminal"), std::string::npos) << e.message();
  // message() is the general text of the code; error_text adds what the device knows of the
  // failure, here the call that was refused and the path of the terminal.
  const std::string text = device.error_text(e);
  EXPECT_NE(text.find(GetParam().what), std::string::npos) << text;
  EXPECT_NE(text.find(pty.slavePath), std::string::npos) << text;
  EXPECT_NE(text.find("pseudo-terminal"), std::string::npos) << text;
  // The device goes on as before.
  EXPECT_TRUE(device.is_open());
  std::error_code w;
  EXPECT_EQ(device.write(Bytes("ok"), 1000ms, w), 2u);
  EXPECT_EQ(pty.Receive(2), "ok");
}

TEST_P(LineCalls, OnATcpConnectionAreRefusedAsNoSerialPort) {
  LoopbackServer server;
  Device device(OnTcp(server));
  // No Accept is needed: the system completes the connection for a listening socket before the
  // server takes it.
  ASSERT_FALSE(device.open());
  const std::error_code e = GetParam().call(device);
  EXPECT_EQ(e, errc::no_serial_lines);
  EXPECT_EQ(e, std::errc::not_supported);
  EXPECT_NE(device.error_text(e).find("TCP connection"), std::string::npos) << device.error_text(e);
}

TEST_P(LineCalls, OnAClosedDeviceAskToOpenIt) {
  // Without settings and never opened, so the refusal has to come before any descriptor is used.
  // The text still names the call.
  Device device;
  const std::error_code e = GetParam().call(device);
  EXPECT_EQ(e, errc::not_open);
  EXPECT_NE(device.error_text(e).find(GetParam().what), std::string::npos) << device.error_text(e);
}

INSTANTIATE_TEST_SUITE_P(Api, LineCalls, testing::ValuesIn(kLineCalls),
                         [](const auto& info) { return std::string(info.param.name); });

// Checks the function behind the pseudo_terminal refusals directly. The two negative cases fail
// for different reasons: /dev/null is a character device but no terminal, and a socket is not a
// device file at all.
TEST(PseudoTerminalDetection, KnowsBothSidesOfAPtyAndNothingElse) {
  PtyPair pty;
  const int slave = open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  EXPECT_TRUE(IsPseudoTerminal(slave));
  EXPECT_TRUE(IsPseudoTerminal(pty.master));
  close(slave);
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);  // a character device, no tty
  EXPECT_FALSE(IsPseudoTerminal(null));
  close(null);
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  EXPECT_FALSE(IsPseudoTerminal(pair[0]));
  close(pair[0]);
  close(pair[1]);
}

// The pty is declared before the device, so the device is destroyed first, while its terminal
// still exists.
class OpenPty : public testing::Test {
 protected:
  // Tests adjust the settings from OnPty and pass them here; configure has to come before open for
  // them to take effect.
  void Open(porvane2::Settings s) {
    device.configure(s);
    const std::error_code e = device.open();
    ASSERT_FALSE(e) << device.error_text(e);
  }
  PtyPair pty;
  Device device;
};

TEST_F(OpenPty, ReadSomeReturnsWhatCameWithoutWaitingForMoreOrTheDelimiter) {
  auto s = OnPty(pty);
  s.blocks.delimiter = "\n";
  Open(s);
  std::error_code e;
  pty.Send("a\nbcdef");
  // "a\nbcdef" is seven bytes. Waiting for all of them makes the two results below certain: five
  // bytes, then the two left over.
  ASSERT_TRUE(WaitUntilReadable(device, 7));
  const auto start = Clock::now();
  EXPECT_EQ(ReadSome(device, 5, e, 10s), "a\nbcd");
  EXPECT_EQ(ReadSome(device, 100, e, 10s), "ef");
  // A call that waited for its limit or for more data would take 10 s, so 5 s tells the two apart
  // even on a slow machine.
  EXPECT_LT(Clock::now() - start, 5s) << "waited for more than what had come";
  EXPECT_FALSE(e) << device.error_text(e);

  EXPECT_EQ(ReadSome(device, 100, e, 50ms), "");
  EXPECT_EQ(e, errc::read_timeout);
  // A timeout of 0 looks once and reports read_timeout like any other when nothing is there.
  EXPECT_EQ(ReadSome(device, 100, e, 0ms), "");
  EXPECT_EQ(e, errc::read_timeout);

  // What a read took beyond its delimiter comes first, at once.
  pty.Send("line\nrest");
  std::vector<std::byte> line(100);
  EXPECT_EQ(Text(std::span(line).first(device.read(line, 2s, e))), "line");
  EXPECT_EQ(ReadSome(device, 100, e, 10s), "rest");
}

TEST_F(OpenPty, FlushInputDropsWhatWasReceivedAndNotReadAlsoWhatAReadTookBeyondItsEnd) {
  auto s = OnPty(pty);
  s.blocks.delimiter = "\n";
  Open(s);
  pty.Send("a\ntaken beyond");
  std::error_code e;
  std::vector<std::byte> got(100);
  ASSERT_EQ(Text(std::span(got).first(device.read(got, 2s, e))), "a");
  pty.Send("waiting");
  // The flush can drop only what has arrived, so the test waits for the seven bytes of "waiting"
  // first; otherwise they could come after it and be read before "new".
  ASSERT_TRUE(WaitUntilReadable(device, 7));
  ASSERT_FALSE(device.flush(Device::Queue::input));
  pty.Send("new");
  EXPECT_EQ(ReadSome(device, 100, e), "new");
}

// A pty hands output to the other side as it is written: flushing the output succeeds with
// little or nothing to drop, and drain returns at once.
TEST_F(OpenPty, FlushBothDropsTheInputAndDrainReturnsOnceTheOtherSideHasTheOutput) {
  Open(OnPty(pty));
  std::error_code e;
  ASSERT_EQ(device.write(Bytes("out"), 1000ms, e), 3u);
  EXPECT_FALSE(device.drain(1000ms));
  pty.Send("in");
  // Without this wait "in" could arrive after the flush, and the read below would find it.
  ASSERT_TRUE(WaitUntilReadable(device, 2));
  ASSERT_FALSE(device.flush(Device::Queue::both));
  EXPECT_FALSE(device.flush(Device::Queue::output));
  EXPECT_EQ(ReadSome(device, 100, e, 100ms), "");
  EXPECT_EQ(e, errc::read_timeout);
  ASSERT_EQ(device.write(Bytes("after"), 1000ms, e), 5u);
  // "out" may have reached the other side before the flush.
  const std::string got = pty.Receive(8, 300ms);
  // Eight bytes are "out" and "after" together. Receiving gives up after 300 ms, because only five
  // come when "out" was dropped.
  EXPECT_TRUE(got == "after" || got == "outafter") << got;
}

TEST_F(OpenPty, ArgumentsNoCallCanTakeAreRefused) {
  Open(OnPty(pty));
  // The cast makes a value that is none of the three queues, which the type alone does not
  // prevent.
  EXPECT_EQ(device.flush(static_cast<Device::Queue>(7)), errc::bad_argument);
  // The argument is checked before the kind of device: on this same pty a break of 50 ms is
  // refused as pseudo_terminal, a negative one as bad_argument.
  EXPECT_EQ(device.send_break(-1ms), errc::bad_argument);
  // The text describes the latest failure with this code, hence the word about the negative time
  // and not about the queue.
  EXPECT_NE(device.error_text(errc::bad_argument).find("negative"), std::string::npos);
}

TEST_F(OpenPty, TheNativeHandleIsTheOpenTerminalAndMinusOneWhenClosed) {
  EXPECT_EQ(device.native_handle(), -1);
  Open(OnPty(pty));
  const int fd = device.native_handle();
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(isatty(fd));
  char name[256];
  ASSERT_EQ(ttyname_r(fd, name, sizeof name), 0);
  // The name is asked of the system for the descriptor, which proves that it is the terminal
  // itself and not some other descriptor of the device.
  EXPECT_EQ(std::string(name), pty.slavePath);
  device.close();
  EXPECT_EQ(device.native_handle(), -1);
  EXPECT_EQ(device.flush(Device::Queue::input), errc::not_open);
  EXPECT_EQ(device.drain(10ms), errc::not_open);
}

// The order of the members matters: the device's initializer reads the port from the server, so
// the server has to be declared first.
class OpenTcp : public testing::Test {
 protected:
  void SetUp() override {
    const std::error_code e = device.open();
    ASSERT_FALSE(e) << device.error_text(e);
    // Accepting after open gives the tests server.peer, the other end of the device's connection,
    // to send and receive on.
    ASSERT_TRUE(server.Accept());
  }
  LoopbackServer server;
  Device device{OnTcp(server)};
};

TEST_F(OpenTcp, FlushInputDropsWhatIsReadableOutputCannotBeTakenBack) {
  ASSERT_EQ(send(server.peer, "old", 3, MSG_NOSIGNAL), 3);
  ASSERT_TRUE(WaitUntilReadable(device, 3));
  ASSERT_FALSE(device.flush(Device::Queue::input));
  ASSERT_EQ(send(server.peer, "new", 3, MSG_NOSIGNAL), 3);
  std::error_code e;
  EXPECT_EQ(ReadSome(device, 100, e), "new");

  // Both is refused as a whole, before its input half is done. Reading "kept" in each round proves
  // that and empties the queue for the next one.
  for (Device::Queue q : {Device::Queue::output, Device::Queue::both}) {
    ASSERT_EQ(send(server.peer, "kept", 4, MSG_NOSIGNAL), 4);
    ASSERT_TRUE(WaitUntilReadable(device, 4));
    e = device.flush(q);
    EXPECT_EQ(e, errc::output_not_flushable);
    EXPECT_EQ(e, std::errc::not_supported);
    EXPECT_EQ(ReadSome(device, 100, e), "kept") << "a refused flush dropped the input";
  }
}

TEST_F(OpenTcp, DrainWaitsUntilTheOtherSideHasEveryByteAndTimesOutWhileItTakesNone) {
  std::error_code e;
  ASSERT_EQ(device.write(Bytes("small"), 1000ms, e), 5u);
  // Succeeds although the server has read nothing: having reached the other side's system is
  // enough.
  EXPECT_FALSE(device.drain(2s));

  // The server reads nothing: once its window is full the rest stays queued here.
  const std::string chunk(64 * 1024, 'x');
  // Counts what the writes report, including the part of a chunk that went out before a write
  // timed out, so that it can be compared with what the server gets.
  std::size_t sent = 0;
  while (!e) sent += device.write(Bytes(chunk), 200ms, e);
  ASSERT_EQ(e, errc::write_timeout);
  const auto start = Clock::now();
  e = device.drain(100ms);
  EXPECT_EQ(e, errc::drain_timeout);
  EXPECT_EQ(e, std::errc::timed_out);
  // Drain has to use up its limit before it gives up; returning early with the same code would be
  // wrong too.
  EXPECT_GE(Clock::now() - start, 100ms);
  EXPECT_NE(device.error_text(e).find("127.0.0.1"), std::string::npos) << device.error_text(e);

  // Once drain succeeds every byte is with the server's system: read or waiting to be.
  std::size_t received = 0;
  std::vector<char> buffer(1 << 20);
  // Starts as an error so that the loop is entered; an error_code counts as true while it holds an
  // error.
  std::error_code drained = errc::drain_timeout;
  for (auto end = Clock::now() + 10s; Clock::now() < end && drained;) {
    // Does not block when nothing is there, so reading and draining take turns until the device's
    // queue is empty.
    const ssize_t n = recv(server.peer, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n > 0) received += static_cast<std::size_t>(n);
    drained = device.drain(10ms);
  }
  EXPECT_FALSE(drained) << device.error_text(drained);
  int waiting = 0;
  ASSERT_EQ(ioctl(server.peer, FIONREAD, &waiting), 0);
  // The 5 is for "small", written before the counting began. Read and waiting bytes together must
  // give the exact sum, so neither a lost nor a doubled byte passes.
  EXPECT_EQ(received + static_cast<std::size_t>(waiting), sent + 5);
}

}  // namespace
