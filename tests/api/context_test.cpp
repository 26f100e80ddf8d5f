// Many Devices on one Context: ptys and TCP connections each delivering their own bytes, the
// block timers of several devices served by the one loop (run_for, and a program's own loop on
// fd()), a Device closed or destroyed inside another's handler, and descriptors running out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <porvane2/context.h>
#include <porvane2/device.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/device_helpers.h"
#include "support/loopback_server.h"
#include "support/pty_pair.h"
#include "support/sanitized.h"

namespace {

using namespace std::chrono_literals;
using porvane2::Context;
using porvane2::Device;
using Clock = std::chrono::steady_clock;

// The bytes device `i` is sent: its own, every byte value among them.
std::string PatternOf(std::size_t i, std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t k = 0; k < size; ++k) bytes[k] = static_cast<char>((k * 7 + i * 13) & 0xff);
  return bytes;
}

// Runs the context (by run_for, or by a program's own poll on fd()) until `done` or 10 s.
bool RunContextUntil(Context& context, bool ownLoop, const std::function<bool()>& done) {
  const auto end = Clock::now() + 10s;
  while (!done()) {
    if (Clock::now() >= end) return false;
    if (ownLoop) {
      pollfd p{context.fd(), POLLIN, 0};
      if (poll(&p, 1, 50) > 0) context.process();
    } else {
      context.run_for(50ms);
    }
  }
  return true;
}

// Devices on one context, each with what it received.
struct Listeners {
  Context context;
  std::vector<std::unique_ptr<Device>> devices;
  std::vector<std::string> got;

  void Add(const porvane2::Settings& s) {
    const std::size_t i = devices.size();
    devices.push_back(std::make_unique<Device>(context, s));
    got.emplace_back();
    Device& d = *devices.back();
    ASSERT_FALSE(d.open()) << d.error_text(d.open());
    d.on_data([this, i](std::span<const std::byte> b) { got[i] += Text(b); });
    ASSERT_FALSE(d.start_listen());
  }
  bool AllHave(std::size_t size) const {
    for (const std::string& g : got) {
      if (g.size() < size) return false;
    }
    return true;
  }
};

class ManyDevices : public testing::TestWithParam<bool> {};

TEST_P(ManyDevices, PtysAndTcpConnectionsInOneContextEachDeliverTheirOwnBytes) {
  constexpr std::size_t kEach = 40, kSize = 20000, kPiece = 1000;
  Listeners l;
  std::vector<std::unique_ptr<PtyPair>> ptys;
  std::vector<std::unique_ptr<LoopbackServer>> servers;
  // Blocks that end with the bytes sent; a block by time would do too, but slower.
  auto inBlocks = [](porvane2::Settings s) {
    s.blocks.max_bytes = 500;
    return s;
  };
  for (std::size_t i = 0; i < kEach; ++i) {
    ptys.push_back(std::make_unique<PtyPair>());
    ASSERT_NO_FATAL_FAILURE(l.Add(inBlocks(OnPty(*ptys.back()))));
    servers.push_back(std::make_unique<LoopbackServer>());
    ASSERT_NO_FATAL_FAILURE(l.Add(inBlocks(OnTcp(*servers.back()))));
    ASSERT_TRUE(servers.back()->Accept());
  }
  // Interleaved, so that many devices are ready at once.
  for (std::size_t at = 0; at < kSize; at += kPiece) {
    for (std::size_t i = 0; i < kEach; ++i) {
      ptys[i]->Send(PatternOf(2 * i, kSize).substr(at, kPiece));
      ASSERT_TRUE(SendAll(servers[i]->peer, PatternOf(2 * i + 1, kSize).substr(at, kPiece)));
    }
    l.context.process();
  }
  ASSERT_TRUE(RunContextUntil(l.context, GetParam(), [&] { return l.AllHave(kSize); }));
  for (std::size_t i = 0; i < l.got.size(); ++i) {
    EXPECT_TRUE(l.got[i] == PatternOf(i, kSize))
        << "device " << i << " got other bytes (" << l.got[i].size() << ")";
  }
}

TEST_P(ManyDevices, BlockTimersOfSeveralDevicesAreServedByTheOneLoop) {
  const std::vector<std::chrono::milliseconds> timeouts{300ms, 60ms, 180ms};
  Context context;
  std::vector<std::unique_ptr<PtyPair>> ptys;
  std::vector<std::unique_ptr<Device>> devices;
  std::vector<Clock::duration> after(timeouts.size(), Clock::duration::zero());
  std::vector<std::string> blocks(timeouts.size());
  for (std::size_t i = 0; i < timeouts.size(); ++i) {
    ptys.push_back(std::make_unique<PtyPair>());
    auto s = OnPty(*ptys.back());
    s.blocks.timeout = timeouts[i];
    devices.push_back(std::make_unique<Device>(context, s));
    ASSERT_FALSE(devices.back()->open());
  }
  const auto start = Clock::now();
  for (std::size_t i = 0; i < devices.size(); ++i) {
    devices[i]->on_data([&, i](std::span<const std::byte> b) {
      blocks[i] = Text(b);
      after[i] = Clock::now() - start;
    });
    ASSERT_FALSE(devices[i]->start_listen());
    ptys[i]->Send("part " + std::to_string(i));
  }
  ASSERT_TRUE(RunContextUntil(context, GetParam(), [&] {
    for (const std::string& b : blocks) {
      if (b.empty()) return false;
    }
    return true;
  }));
  for (std::size_t i = 0; i < timeouts.size(); ++i) {
    EXPECT_EQ(blocks[i], "part " + std::to_string(i));
    EXPECT_GE(after[i], timeouts[i]) << "device " << i << "'s block ended before its time";
  }
  // Each device's timer is its own: the shortest ends first, the longest last.
  EXPECT_LT(after[1], after[2]);
  EXPECT_LT(after[2], after[0]);
}

INSTANTIATE_TEST_SUITE_P(RunForOrOwnLoop, ManyDevices, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "OwnLoopOnFd" : "RunFor";
                         });

TEST(ContextHandlers, MayCloseOrDestroyAnotherDeviceOfTheContext) {
  Context context;
  PtyPair ptyA, ptyB, ptyC;
  std::unique_ptr<Device> devices[2];
  int calls = 0, otherCalls = 0;
  bool closed = false;
  Device c(context, OnPty(ptyC));
  ASSERT_FALSE(c.open());
  c.on_data([&](std::span<const std::byte>) { ++otherCalls; });
  c.on_close([&] { closed = true; });
  ASSERT_FALSE(c.start_listen());
  PtyPair* ptys[2] = {&ptyA, &ptyB};
  for (int i = 0; i < 2; ++i) {
    auto s = OnPty(*ptys[i]);
    s.blocks.max_bytes = 4;
    s.blocks.timeout = 200ms;  // a timer in the loop that must go with the Device
    devices[i] = std::make_unique<Device>(context, s);
    ASSERT_FALSE(devices[i]->open());
    // Whichever runs first destroys the other, and closes the third.
    devices[i]->on_data([&, i](std::span<const std::byte>) {
      ++calls;
      devices[1 - i].reset();
      c.close();
    });
    ASSERT_FALSE(devices[i]->start_listen());
  }
  // Both ready in the same round, each with two blocks and a partial one.
  ptyA.Send("aaaabbbbc");
  ptyB.Send("ddddeeeef");
  ptyC.Send("gggg");
  usleep(50000);
  ASSERT_TRUE(RunContextUntil(context, false, [&] { return calls >= 3; }));
  context.run_for(100ms);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(c.is_open());
  const int survivor = devices[0] ? 0 : 1;
  ASSERT_TRUE(devices[survivor]) << "one Device stays";
  EXPECT_FALSE(devices[1 - survivor]);
  // The survivor's blocks, its partial one by time; none from the destroyed Device.
  EXPECT_EQ(calls, 3);
  EXPECT_LE(otherCalls, 1) << "blocks of the closed device after its close";
}

// Devices `a`, cutting blocks of 4 bytes, and `b` on one context, each open on a pty of its own.
struct TwoOnOneContext {
  Context context;
  PtyPair ptyA, ptyB;
  Device a{context, BlocksOfFour(ptyA)}, b{context, OnPty(ptyB)};
  TwoOnOneContext() {
    EXPECT_FALSE(a.open());
    EXPECT_FALSE(b.open());
  }
  static porvane2::Settings BlocksOfFour(const PtyPair& pty) {
    auto s = OnPty(pty);
    s.blocks.max_bytes = 4;
    return s;
  }
};

// Blocks are handed over from the read buffer the context's devices share: a handler that
// reads another device, or its own, meanwhile still sees its block, and the blocks after it.
TEST(ContextHandlers, MayReadDevicesWhileTheirBlockIsHandedOverFromTheSharedBuffer) {
  TwoOnOneContext two;
  // Named one by one, not bound in one line: clang before 16 lets no lambda capture a
  // structured binding.
  Context& context = two.context;
  PtyPair &ptyA = two.ptyA, &ptyB = two.ptyB;
  Device &a = two.a, &b = two.b;
  ASSERT_TRUE(a.is_open() && b.is_open());
  std::vector<std::string> blocks;
  std::string readFromB, readFromA;
  a.on_data([&](std::span<const std::byte> block) {
    const std::string before = Text(block);
    if (blocks.empty()) {
      std::vector<std::byte> into(4096);
      std::error_code e;
      readFromB = Text(std::span(into).first(b.read(into, 1000ms, e)));
      // Bytes that come while it waits are the read's.
      std::thread later([&] {
        usleep(200000);
        ptyA.Send("dddd");
      });
      readFromA = Text(std::span(into).first(a.read_some(into, 3000ms, e)));
      later.join();
    }
    EXPECT_EQ(Text(block), before) << "the block changed while its handler ran";
    blocks.push_back(Text(block));
  });
  ASSERT_FALSE(a.start_listen());
  ptyB.Send(std::string(4096, 'z'));
  ptyA.Send("aaaabbbbcccc");
  usleep(50000);  // all of it in one read
  ASSERT_TRUE(RunContextUntil(context, false, [&] { return blocks.size() >= 3; }));
  context.run_for(100ms);
  EXPECT_EQ(blocks, (std::vector<std::string>{"aaaa", "bbbb", "cccc"}));
  EXPECT_EQ(readFromB, std::string(4096, 'z'));
  EXPECT_EQ(readFromA, "dddd");
}

// A read that ends a block begun in an earlier one and begins the next: a handler of the first
// that reads another device (into the buffer the context's devices share), or that ends
// listening first, meanwhile leaves the next block's first bytes as they came, wherever the
// engine keeps them while the block before is handed over.
TEST(ContextHandlers, MayReadAnotherDeviceWhileTheNextBlockHasBegunInTheSameRead) {
  struct Case {
    const char* name;
    bool stopListening;  // in the first block's handler, before it reads
    std::vector<std::string> blocks;
  };
  const Case cases[] = {
      {"listening on", false, {"aaaa", "cccc"}},
      {"listening ended in the handler", true, {"aaaa", "cc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoOnOneContext two;
    Context& context = two.context;
    PtyPair &ptyA = two.ptyA, &ptyB = two.ptyB;
    Device &a = two.a, &b = two.b;
    ASSERT_TRUE(a.is_open() && b.is_open());
    std::vector<std::string> blocks;
    std::string readFromB;
    a.on_data([&](std::span<const std::byte> block) {
      blocks.push_back(Text(block));
      if (blocks.size() > 1) return;
      if (c.stopListening) a.stop_listen();  // hands over the partial block meanwhile
      std::vector<std::byte> into(4096);
      std::error_code e;
      readFromB = Text(std::span(into).first(b.read(into, 1000ms, e)));
      EXPECT_EQ(Text(block), blocks.front()) << "the block changed while its handler ran";
    });
    ASSERT_FALSE(a.start_listen());
    ptyA.Send("aa");
    context.run_for(100ms);  // the start of a block, in the device's own buffer
    ptyB.Send(std::string(4096, 'z'));
    ptyA.Send("aacc");
    usleep(50000);  // in one read: the block's end, and a partial one
    ASSERT_TRUE(RunContextUntil(context, false, [&] { return !blocks.empty(); }));
    ptyA.Send("cc");
    RunContextUntil(context, false, [&] { return blocks.size() >= c.blocks.size(); });
    context.run_for(100ms);
    EXPECT_EQ(blocks, c.blocks);
    EXPECT_EQ(readFromB, std::string(4096, 'z'));
  }
}

// A handler that ends listening, closes or changes the blocks' settings at the first of several
// blocks of one read: the rest of that read is still cut as it came, under the settings it came
// with, and handed over before listening's end and the close.
TEST(ContextHandlers, ThatEndListeningCloseOrReconfigureGetTheRestOfTheirReadAsCut) {
  enum class Act { kStopListen, kClose, kConfigure };
  struct Case {
    const char* name;
    Act act;
    const char* later;  // sent once the first read is handed over
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"stop_listen", Act::kStopListen, "", {"aaaa", "bbbb", "cccc", "dd"}},
      {"close", Act::kClose, "", {"aaaa", "bbbb", "cccc", "dd", "closed"}},
      {"configure", Act::kConfigure, "ddee", {"aaaa", "bbbb", "cccc", "dddd", "ee"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoOnOneContext two;
    Context& context = two.context;
    PtyPair& ptyA = two.ptyA;
    Device& a = two.a;
    ASSERT_TRUE(a.is_open());
    std::vector<std::string> events;
    a.on_close([&] { events.push_back("closed"); });
    a.on_data([&](std::span<const std::byte> block) {
      events.push_back(Text(block));
      if (events.size() > 1) return;
      if (c.act == Act::kStopListen) a.stop_listen();
      if (c.act == Act::kClose) a.close();
      if (c.act == Act::kConfigure) {
        auto s = TwoOnOneContext::BlocksOfFour(ptyA);
        s.blocks.max_bytes = 2;
        a.configure(s);
      }
    });
    ASSERT_FALSE(a.start_listen());
    ptyA.Send("aaaabbbbccccdd");
    usleep(50000);  // all of it in one read
    ASSERT_TRUE(RunContextUntil(context, false, [&] { return !events.empty(); }));
    if (*c.later) ptyA.Send(c.later);
    RunContextUntil(context, false, [&] { return events.size() >= c.events.size(); });
    context.run_for(100ms);
    EXPECT_EQ(events, c.events);
  }
}

// Runs `body` in a child process whose descriptor limit leaves `spare` descriptors free
// beyond those open now; its exit status (0: as expected), or -1.
int InChildWithFewDescriptors(int spare, const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    int highest = 0;
    for (int fd = 0; fd < 4096; ++fd) {
      if (fcntl(fd, F_GETFD) != -1) highest = fd;
    }
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(highest + 1 + spare);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(90);
    // Free numbers below the highest would be descriptors to spare too: they are taken.
    for (;;) {
      const int filler = open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (filler < 0) break;  // none free
      if (filler > highest) {
        close(filler);
        break;
      }
    }
    int status = 91;
    try {
      status = body();
    } catch (...) {
      status = 92;  // what must never happen
    }
    std::fflush(nullptr);
    _exit(status);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Opens devices from `settings` until one fails: 0 when some opened and then the failure was
// an error_code whose text says the descriptors ran out.
int OpenUntilOut(Context* context, const std::vector<porvane2::Settings>& settings) {
  std::vector<std::unique_ptr<Device>> devices;
  for (const porvane2::Settings& s : settings) {
    devices.push_back(context ? std::make_unique<Device>(*context, s)
                              : std::make_unique<Device>(s));
    Device& d = *devices.back();
    if (const std::error_code e = d.open()) {
      const std::string text = d.error_text(e);
      std::fprintf(stderr, "after %zu: %s\n", devices.size() - 1, text.c_str());
      if (devices.size() == 1) return 10;  // none opened: the limit was not what was meant
      return text.find("ulimit -n") != std::string::npos ? 0 : 11;
    }
    if (d.start_listen()) return 12;
  }
  return 13;  // never ran out
}

TEST(Descriptors, RunningOutIsAnErrorCodeThatSaysSoNeverAnException) {
  // The sanitizers' runtime checks memory through a pipe of its own, which a process without a
  // descriptor left cannot make: it then reports every virtual call as one on a bad object.
  if (kSanitized) GTEST_SKIP() << "the sanitizers need descriptors this test takes all of";
  constexpr int kSpare = 12;
  std::vector<std::unique_ptr<PtyPair>> ptys;
  std::vector<std::unique_ptr<LoopbackServer>> servers;
  std::vector<porvane2::Settings> onPtys, onTcp;
  for (int i = 0; i < 2 * kSpare; ++i) {
    ptys.push_back(std::make_unique<PtyPair>());
    onPtys.push_back(OnPty(*ptys.back()));
    servers.push_back(std::make_unique<LoopbackServer>(AF_INET, 64));
  }
  for (int i = 0; i < 2 * kSpare; ++i) onTcp.push_back(OnTcp(*servers[0]));
  struct Case {
    const char* what;
    bool onContext;
    const std::vector<porvane2::Settings>* settings;
  };
  for (const Case& c : {Case{"ptys on a context", true, &onPtys},
                        Case{"TCP connections on a context", true, &onTcp},
                        Case{"ptys each with a loop of its own", false, &onPtys}}) {
    EXPECT_EQ(InChildWithFewDescriptors(kSpare,
                                        [&] {
                                          if (!c.onContext)
                                            return OpenUntilOut(nullptr, *c.settings);
                                          Context context;
                                          return OpenUntilOut(&context, *c.settings);
                                        }),
              0)
        << c.what;
  }
  // No descriptor left even for the loop: the Device is made, and open says why.
  EXPECT_EQ(
      InChildWithFewDescriptors(0,
                                [&] {
                                  Context context;
                                  Device d(context, onPtys[0]);
                                  const std::error_code e = d.open();
                                  const std::string text = d.error_text(e);
                                  std::fprintf(stderr, "%s\n", text.c_str());
                                  return e && text.find("ulimit -n") != std::string::npos ? 0 : 20;
                                }),
      0);
}

}  // namespace
