// porvane2::Device as a program uses it: typed settings, bytes and text, error codes, and
// listening through its descriptor. The engine behind it has tests of its own; these check what
// the API adds: the mapping of settings, bytes, texts and errors, and the descriptor's readiness.
#include <gtest/gtest.h>
#include <poll.h>
#include <porvane2/device.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "api/device_helpers.h"
#include "support/loopback_server.h"
#include "support/pty_pair.h"

namespace {

using namespace std::chrono_literals;
using porvane2::Device;
using porvane2::errc;

// Holds a pty and a device that is not yet open, so that a test can change the settings first. The
// device is declared last and therefore destroyed before the pty.
class DeviceOnPty : public testing::Test {
 protected:
  // The locale belongs to the whole process and is set before each test of this fixture, so that
  // they do not depend on the one the program was started with.
  void SetUp() override { std::setlocale(LC_ALL, "C.UTF-8"); }
  // For tests that expect opening to work. Those that expect a refusal call configure and open
  // themselves.
  void Open(porvane2::Settings s) {
    device.configure(s);
    const std::error_code e = device.open();
    ASSERT_FALSE(e) << device.error_text(e);
  }
  PtyPair pty;
  Device device;
};

TEST_F(DeviceOnPty, EveryByteValuePassesUnchangedBothWays) {
  Open(OnPty(pty));
  std::string all;
  // The values include those that a terminal in its usual mode would act on or change, such as
  // 0x03, 0x04, carriage return, and 0x11 and 0x13 of flow control.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::error_code e;
  EXPECT_EQ(device.write(Bytes(all), 1000ms, e), all.size());
  EXPECT_FALSE(e);
  EXPECT_EQ(pty.Receive(all.size()), all);

  pty.Send(all);
  std::vector<std::byte> got(all.size());
  // A read may return a part of the 256 bytes, so the loop goes on behind what it has until the
  // buffer is full or an error is set.
  std::size_t n = 0;
  while (n < all.size() && !e) n += device.read(std::span(got).subspan(n), 1000ms, e);
  EXPECT_FALSE(e) << device.error_text(e);
  EXPECT_EQ(Text(std::span(got).first(n)), all);
}

TEST_F(DeviceOnPty, ReadEndsAtTheDelimiterAndTimesOutAsTimedOut) {
  auto s = OnPty(pty);
  s.blocks.delimiter = "\r\n";
  s.blocks.include_delimiter = true;
  Open(s);
  pty.Send("one\r\ntwo");
  std::vector<std::byte> got(100);
  std::error_code e;
  // With include_delimiter set, the two delimiter bytes are part of the result. Without it the
  // text would end at "one".
  EXPECT_EQ(Text(std::span(got).first(device.read(got, 1000ms, e))), "one\r\n");
  EXPECT_FALSE(e);
  // No delimiter follows "two", so the read ends by its timeout, but it returns the three bytes it
  // has. The next read gets nothing at all and reports read_timeout.
  EXPECT_EQ(Text(std::span(got).first(device.read(got, 100ms, e))), "two");
  EXPECT_EQ(device.read(got, 50ms, e), 0u);
  EXPECT_EQ(e, errc::read_timeout);
  EXPECT_EQ(e, std::errc::timed_out);
  EXPECT_EQ(e.message(), "Nothing was received before the timeout.");
  // message() is a fixed text for the code, while error_text also names the device.
  EXPECT_NE(device.error_text(e).find(pty.slavePath), std::string::npos) << device.error_text(e);
}

TEST_F(DeviceOnPty, TextIsUtf8InTheProgramAndTheCodePageOnTheWire) {
  auto s = OnPty(pty);
  s.code_page = "ISO-8859-1";
  Open(s);
  std::error_code e;
  // The count is of bytes on the wire: seven in Latin-1, from eleven in UTF-8. The literal is
  // split before the "e" because a hex escape takes in every hex digit that follows it.
  EXPECT_EQ(device.write_text("Gr\xc3\xbc\xc3\x9f"
                              "e \xe2\x82\xac",
                              1000ms, e),
            7u);  // € has no Latin-1 form
  EXPECT_EQ(pty.Receive(7),
            "Gr\xfc\xdf"
            "e ?");
  pty.Send("\xe4\xf6");
  // Two bytes are read from the wire and become four in the program, as both letters take two
  // bytes in UTF-8.
  EXPECT_EQ(device.read_text(2, 1000ms, e), "\xc3\xa4\xc3\xb6");

  device.close();
  // The new code page takes effect through configure and a second open, so the device is closed
  // first.
  s.code_page = "UTF-8";
  Open(s);
  pty.Send("\xc3");  // a character cut short is kept for the next read_text
  EXPECT_EQ(device.read_text(1, 1000ms, e), "");
  pty.Send("\xa4\xff");
  // 0xa4 completes the 0xc3 kept from the call before, giving c3 a4. 0xff cannot occur in UTF-8
  // and is replaced by U+FFFD, which is ef bf bd.
  EXPECT_EQ(device.read_text(2, 1000ms, e), "\xc3\xa4\xef\xbf\xbd");
}

// Code pages refused at open, each with what its text says.
struct BadCodePage {
  const char* name;
  // A std::string and not a const char*, since one of the cases has a NUL inside and needs its
  // length kept.
  std::string codePage;
  const char* says;
};

// Takes the pty and device from DeviceOnPty and adds the parameter, so the same fixture serves
// plain and parameterized tests.
class BadCodePages : public DeviceOnPty, public testing::WithParamInterface<BadCodePage> {};

TEST_P(BadCodePages, AreRefusedAtOpenAndSaySo) {
  auto s = OnPty(pty);
  s.code_page = GetParam().codePage;
  device.configure(s);
  const std::error_code e = device.open();
  // Checked as a condition, so the test holds for whichever code of the library stands for the
  // refusal.
  EXPECT_EQ(e, std::errc::invalid_argument);
  EXPECT_FALSE(device.is_open());
  EXPECT_NE(device.error_text(e).find(GetParam().says), std::string::npos) << device.error_text(e);
}

// The length 10 counts "UTF-8", the NUL and "junk". Without it the string would end at the NUL and
// name a valid code page.
INSTANTIATE_TEST_SUITE_P(
    Api, BadCodePages,
    testing::Values(BadCodePage{"Unknown", "NO-SUCH-SET", "\"NO-SUCH-SET\" is not known"},
                    BadCodePage{"NulInside", std::string("UTF-8\0junk", 10), "NUL character"}),
    [](const testing::TestParamInfo<BadCodePage>& info) { return std::string(info.param.name); });

TEST_F(DeviceOnPty, ListeningHandsBlocksToTheHandlersThroughTheDescriptor) {
  auto s = OnPty(pty);
  s.blocks.delimiter = "\n";
  s.blocks.max_bytes = 8;
  Open(s);
  std::vector<std::string> events;
  device.on_data([&](std::span<const std::byte> b) { events.push_back("data " + Text(b)); });
  device.on_error(
      [&](std::error_code e) { events.push_back("error " + std::to_string(e.value())); });
  device.on_close([&] { events.push_back("close"); });
  ASSERT_FALSE(device.start_listen());
  pollfd idle{device.fd(), POLLIN, 0};
  // Listening has begun but nothing was sent. If the descriptor were ready now, a program's loop
  // would spin without pause.
  EXPECT_EQ(poll(&idle, 1, 100), 0) << "the descriptor is ready with nothing to do";

  // Shows three ways for a block to end: "ab" at the delimiter, "01234567" at the limit of 8
  // bytes, and "89" when the other side closes.
  pty.Send("ab\n0123456789");
  ASSERT_TRUE(RunUntil(device, [&] { return events.size() >= 2; }));
  pty.CloseMaster();
  ASSERT_TRUE(RunUntil(device, [&] { return !device.is_open(); }));
  // What had been received is handed over before the error, and the close comes last, so a handler
  // for close can count on having seen the data.
  EXPECT_EQ(events, (std::vector<std::string>{"data ab", "data 01234567", "data 89",
                                              "error " + std::to_string(int(errc::disconnected)),
                                              "close"}));
}

TEST_F(DeviceOnPty, BlocksEndByTimeWithoutTheProgramDoingMoreThanWaitOnTheDescriptor) {
  auto s = OnPty(pty);
  s.blocks.timeout = 100ms;
  Open(s);
  std::vector<std::string> blocks;
  device.on_data([&](std::span<const std::byte> b) { blocks.push_back(Text(b)); });
  ASSERT_FALSE(device.start_listen());
  pty.Send("partial");
  // RunUntil calls process() only when the descriptor is ready. The end of the 100 ms must
  // therefore make it ready by itself, as no further byte arrives to do so.
  ASSERT_TRUE(RunUntil(device, [&] { return !blocks.empty(); }));
  EXPECT_EQ(blocks, std::vector<std::string>{"partial"});
}

TEST_F(DeviceOnPty, ListenBlocksHoldEveryByteValueUnchanged) {
  auto s = OnPty(pty);
  s.blocks.max_bytes = 100;
  Open(s);
  std::vector<std::string> blocks;
  device.on_data([&](std::span<const std::byte> b) { blocks.push_back(Text(b)); });
  ASSERT_FALSE(device.start_listen());
  std::string all;
  for (int round = 0; round < 2; ++round) {
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  }
  // Pieces of 77 bytes do not line up with blocks of 100, so blocks have to be put together from
  // several arrivals. The last piece is shorter, 50 bytes.
  for (std::size_t at = 0; at < all.size(); at += 77) pty.Send(all.substr(at, 77));
  // 512 / 100 gives the 5 full blocks. The other 12 bytes make no block while listening goes on,
  // because no timeout is set here; stop_listen delivers them as the sixth.
  ASSERT_TRUE(RunUntil(device, [&] { return blocks.size() >= all.size() / 100; }));
  device.stop_listen();
  std::string joined;
  for (const std::string& b : blocks) joined += b;
  EXPECT_EQ(joined, all);
  ASSERT_EQ(blocks.size(), 6u);
  EXPECT_EQ(blocks[0].size(), 100u);
  EXPECT_EQ(blocks[5].size(), 12u) << "the partial block, delivered by stop_listen";
}

TEST_F(DeviceOnPty, ANegativeTimeoutIsRefusedWithTheValueGiven) {
  Open(OnPty(pty));
  std::error_code e;
  std::vector<std::byte> buffer(4);
  EXPECT_EQ(device.read(buffer, -5ms, e), 0u);
  EXPECT_EQ(e, errc::bad_argument);
  // The text repeats the value given, so -5 here and -7 below also show that it belongs to the
  // latest call and not to an earlier one.
  EXPECT_NE(device.error_text(e).find("timeout -5 ms"), std::string::npos) << device.error_text(e);
  EXPECT_EQ(device.write_text("ping", -7ms, e), 0u);
  EXPECT_EQ(e, errc::bad_argument);
  EXPECT_NE(device.error_text(e).find("timeout -7 ms"), std::string::npos) << device.error_text(e);
  // The argument is refused before the first byte goes out; a write that sent and then complained
  // would show here.
  EXPECT_EQ(pty.Receive(4, 100ms), "") << "nothing was sent";
}

// Each handler replaces itself while it runs and then still uses what it holds (a text on the
// heap, so that a handler freed under itself shows under AddressSanitizer).
TEST_F(DeviceOnPty, HandlersMayReplaceThemselvesWhileTheyRun) {
  auto s = OnPty(pty);
  s.blocks.max_bytes = 2;
  Open(s);
  std::vector<std::string> events;
  const std::string first(64, '1');
  // The copy of first lives inside the handler. Replacing the handler must not destroy it before
  // the call has returned, since it is used once more after the replacement.
  device.on_data([&, first](std::span<const std::byte> b) {
    device.on_data([&](std::span<const std::byte> b2) { events.push_back("data " + Text(b2)); });
    events.push_back(first.substr(0, 1) + " " + Text(b));
  });
  device.on_error([&, first](std::error_code) {
    device.on_error([&](std::error_code) { events.push_back("another error"); });
    events.push_back(first.substr(0, 1) + " error");
  });
  device.on_close([&, first] {
    device.on_close([&] { events.push_back("another close"); });
    events.push_back(first.substr(0, 1) + " close");
  });
  ASSERT_FALSE(device.start_listen());
  pty.Send("abcd");
  ASSERT_TRUE(RunUntil(device, [&] { return events.size() >= 2; }));
  pty.CloseMaster();
  ASSERT_TRUE(RunUntil(device, [&] { return !device.is_open(); }));
  // A replacement counts from the next event on: "ab" still goes to the old handler and "cd" to
  // the new one. Error and close come once, so their replacements do not run.
  EXPECT_EQ(events, (std::vector<std::string>{"1 ab", "data cd", "1 error", "1 close"}));
}

TEST_F(DeviceOnPty, AMovedFromDeviceIsClosedAndEveryCallFailsOrDoesNothing) {
  Open(OnPty(pty));
  // The open connection goes over to the new object, and the old one is left without any until
  // something is assigned to it.
  Device moved(std::move(device));
  EXPECT_TRUE(moved.is_open());

  device.configure(OnPty(pty));
  // configure was ignored: the settings are still the default ones, with an empty device, and not
  // those of the pty.
  EXPECT_TRUE(std::get<porvane2::SerialSettings>(device.settings().connection).device.empty());
  EXPECT_FALSE(device.is_open());
  EXPECT_FALSE(device.listening());
  // poll ignores a negative descriptor, so a program's loop that still holds this device does not
  // break.
  EXPECT_EQ(device.fd(), -1);
  const std::error_code opened = device.open();
  EXPECT_EQ(opened, errc::not_open);
  EXPECT_NE(device.error_text(opened).find("moved from"), std::string::npos);
  EXPECT_EQ(device.start_listen(), errc::not_open);
  std::error_code e;
  std::vector<std::byte> buffer(4);
  EXPECT_EQ(device.read(buffer, 10ms, e), 0u);
  EXPECT_EQ(e, errc::not_open);
  // The code is cleared between the calls, because a not_open left from the call before would hide
  // one that sets nothing.
  e.clear();
  EXPECT_EQ(device.write(Bytes("x"), 10ms, e), 0u);
  EXPECT_EQ(e, errc::not_open);
  e.clear();
  EXPECT_EQ(device.read_text(4, 10ms, e), "");
  EXPECT_EQ(e, errc::not_open);
  e.clear();
  EXPECT_EQ(device.write_text("x", 10ms, e), 0u);
  EXPECT_EQ(e, errc::not_open);
  // These calls have no result to check; the test is that they return without touching the engine
  // that went to the other object.
  device.on_data([](std::span<const std::byte>) {});
  device.on_error([](std::error_code) {});
  device.on_close([] {});
  device.process();
  device.stop_listen();
  device.close();

  EXPECT_EQ(moved.write(Bytes("ok"), 1000ms, e), 2u);
  EXPECT_EQ(pty.Receive(2), "ok");
  device = std::move(moved);
  EXPECT_TRUE(device.is_open()) << "a Device assigned to it is usable";
  // The data arrives at the same pty without a new open, so the connection has lived through both
  // moves.
  EXPECT_EQ(device.write(Bytes("on"), 1000ms, e), 2u);
  EXPECT_EQ(pty.Receive(2), "on");
}

// Settings that the engine refuses, each with the code a program compares against.
struct BadSetting {
  const char* name;
  // Applied to settings that are valid for a pty, so a case fails for the one thing it changes.
  std::function<void(porvane2::Settings&)> change;
  errc expected;
  std::errc condition;
  // An empty text is found in any string, so a case without one passes that check and is tested by
  // its code alone.
  const char* says = "";  // part of its error_text: the library names its own settings
};

// Prints the condition in words; the struct holds a std::function, whose raw bytes would say
// nothing in a test's output.
void PrintTo(const BadSetting& c, std::ostream* os) {
  *os << std::make_error_condition(c.condition).message();
}

class BadSettings : public testing::TestWithParam<BadSetting> {};

TEST_P(BadSettings, OpenOrListenFailsWithTheirCode) {
  PtyPair pty;
  porvane2::Settings s = OnPty(pty);
  GetParam().change(s);
  Device device(s);
  std::error_code e = device.open();
  // Some settings may be refused when opening and others when listening begins. Trying the second
  // only after the first succeeded keeps the code of whichever refused.
  if (!e) e = device.start_listen();
  EXPECT_EQ(e, GetParam().expected) << e.message();
  EXPECT_EQ(e, GetParam().condition);
  // name() returns a pointer to characters; the std::string makes this a comparison of texts and
  // not of addresses.
  EXPECT_EQ(e.category().name(), std::string("porvane2"));
  EXPECT_FALSE(device.error_text(e).empty());
  EXPECT_NE(device.error_text(e).find(GetParam().says), std::string::npos) << device.error_text(e);
}

// Returns a reference into s, so the cases change the settings in place. std::get throws if the
// connection is of another kind, which OnPty rules out here.
porvane2::SerialSettings& Serial(porvane2::Settings& s) {
  return std::get<porvane2::SerialSettings>(s.connection);
}

// The block sizes lie around the limit of an int: INT_MAX + 1 is 2147483648, and the cast to
// size_t comes before the addition, which would overflow as an int. The time of -(1ll << 40) ms
// does not fit into 32 bits and must still be seen as negative. The text for SIZE_MAX assumes a
// size_t of 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Api, BadSettings,
    testing::Values(
        BadSetting{"NoDevice", [](auto& s) { Serial(s).device.clear(); }, errc::bad_device,
                   std::errc::invalid_argument, "device is empty"},
        BadSetting{"Missing", [](auto& s) { Serial(s).device = "/dev/no-such-tty"; },
                   errc::device_not_found, std::errc::no_such_file_or_directory,
                   "/dev/no-such-tty"},
        BadSetting{"MissingWithBlanksAround",
                   [](auto& s) { Serial(s).device = "  /dev/no-such-tty "; },
                   errc::device_not_found, std::errc::no_such_file_or_directory,
                   "\"  /dev/no-such-tty \" was not found"},
        BadSetting{"BaudZero", [](auto& s) { Serial(s).line.baud = 0; }, errc::bad_baud,
                   std::errc::invalid_argument, "baud \"0\""},
        BadSetting{"NineDataBits", [](auto& s) { Serial(s).line.data_bits = 9; },
                   errc::bad_data_bits, std::errc::invalid_argument, "data_bits \"9\""},
        BadSetting{"ThreeStopBits", [](auto& s) { Serial(s).line.stop_bits = 3; },
                   errc::bad_stop_bits, std::errc::invalid_argument, "stop_bits \"3\""},
        BadSetting{"NoParity", [](auto& s) { Serial(s).line.parity = porvane2::Parity(9); },
                   errc::bad_parity, std::errc::invalid_argument, "parity \"?\""},
        BadSetting{"EmptyBlocks", [](auto& s) { s.blocks.max_bytes = 0; }, errc::bad_block_size,
                   std::errc::invalid_argument, "blocks.max_bytes 0 is not a valid block size"},
        BadSetting{"BlocksOfSizeMax", [](auto& s) { s.blocks.max_bytes = SIZE_MAX; },
                   errc::bad_block_size, std::errc::invalid_argument,
                   "blocks.max_bytes 18446744073709551615"},
        BadSetting{
            "BlocksJustAboveIntMax", [](auto& s) { s.blocks.max_bytes = std::size_t{INT_MAX} + 1; },
            errc::bad_block_size, std::errc::invalid_argument, "blocks.max_bytes 2147483648"},
        BadSetting{"NegativeBlockTime", [](auto& s) { s.blocks.timeout = -1ms; }, errc::bad_timeout,
                   std::errc::invalid_argument,
                   "blocks.timeout -1 ms is negative. Give 0 or more, or set "
                   "blocks.timeout to std::nullopt."},
        BadSetting{"HugeNegativeBlockTime",
                   [](auto& s) { s.blocks.timeout = std::chrono::milliseconds(-(1ll << 40)); },
                   errc::bad_timeout, std::errc::invalid_argument, "blocks.timeout"},
        BadSetting{"NoHost",
                   [](auto& s) {
                     // Replaces the whole connection, so the pty's settings play no part in this
                     // case.
                     s.connection = porvane2::TcpSettings{"", "7000"};
                   },
                   errc::bad_host, std::errc::invalid_argument, "address in host."},
        BadSetting{"NegativeConnectTime",
                   [](auto& s) {
                     s.connection = porvane2::TcpSettings{"127.0.0.1", "7000", -5ms};
                   },
                   errc::bad_timeout, std::errc::invalid_argument,
                   "connect_timeout -5 ms is negative. Give 0 or more, or set "
                   "connect_timeout to std::nullopt."}),
    [](const testing::TestParamInfo<BadSetting>& info) { return std::string(info.param.name); });

TEST(DeviceOnTcp, BytesBothWaysAndARefusedConnection) {
  LoopbackServer server;
  const std::u16string service = server.Service();
  porvane2::Settings s;
  s.connection = porvane2::TcpSettings{"127.0.0.1", std::string(service.begin(), service.end())};
  Device device(s);
  ASSERT_FALSE(device.open());
  ASSERT_TRUE(server.Accept());
  std::error_code e;
  // The length is given because a string made from the literal alone would stop at the NUL, and
  // the test is about that byte going through.
  EXPECT_EQ(device.write(Bytes(std::string_view("ping\0", 5)), 1000ms, e), 5u);
  char got[5];
  ASSERT_EQ(recv(server.peer, got, 5, MSG_WAITALL), 5);
  EXPECT_EQ(std::string(got, 5), std::string("ping\0", 5));
  send(server.peer, "pong", 4, MSG_NOSIGNAL);
  std::vector<std::byte> buffer(4);
  EXPECT_EQ(Text(std::span(buffer).first(device.read(buffer, 1000ms, e))), "pong");
  device.close();

  // The socket has its port but does not listen, so the system refuses the connection at once and
  // the test needs no timeout.
  LoopbackServer closed(AF_INET, 8, /*listening=*/false);
  const std::u16string closedService = closed.Service();
  s.connection =
      porvane2::TcpSettings{"127.0.0.1", std::string(closedService.begin(), closedService.end())};
  // The same device goes on to another server after close; settings may be exchanged between two
  // openings.
  device.configure(s);
  e = device.open();
  EXPECT_EQ(e, errc::connection_refused);
  EXPECT_EQ(e, std::errc::connection_refused);
}

}  // namespace
