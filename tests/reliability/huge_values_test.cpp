// Huge counts and texts: each call keeps its deadline with all its work inside it (the text's
// conversion included), and memory follows what arrived or went out, not the count asked for.
// Each case runs in a child process of its own, whose peak of resident memory (VmHWM) is set
// back just before the call, with a TCP peer on 127.0.0.1.
#include <locale.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <clocale>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "control_fixture.h"
#include "device/porvane_control.h"
#include "process_stats.h"
#include "support/loopback_server.h"
#include "support/poll_loop.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::size_t kMiB = 1u << 20;
constexpr std::size_t kHuge = 64 * kMiB;
// A 64 MiB text turned into wide text and back is touched page by page; under the sanitizers
// that takes longer.
constexpr double kSlackMs = kResidentMemoryIsOurs ? 500 : 1500;
// Read hands back its text after the deadline: the copy of 64 MiB of it into the result and the
// release of the buffers, which a busy machine can stretch.
constexpr double kReadSlackMs = 2 * kSlackMs;

enum class Call { kWriteToAStalledPeer, kWriteToAReadingPeer, kRead, kListen };

struct HugeCase {
  const char* name;
  Call call;
  LONG count;      // Write's or Read's count, or NoOfBytes
  LONG timeoutMs;  // of the call, or the block time cut
  // Resident memory may grow by `perByte` times the bytes that arrived or went out, plus 16 MiB.
  double perByte;
  // The ANSI code page: a single-byte one converts through iconv, slower than UTF-8.
  const char* locale = "C.UTF-8";
};

void PrintTo(const HugeCase& c, std::ostream* os) {
  *os << "count " << c.count << ", " << c.timeoutMs << " ms";
}

const HugeCase kHugeCases[] = {
    {"Write64MiBWhileThePeerTakesNothing", Call::kWriteToAStalledPeer, LONG(kHuge), 1000, 4},
    {"Write64MiBToAPeerThatTakesIt", Call::kWriteToAReadingPeer, LONG(kHuge), 10000, 0.25},
    {"ReadIntMaxWhile64MiBFloodIn", Call::kRead, INT_MAX, 2000, 5},
    {"ReadIntMaxWhile64MiBFloodInInLatin1", Call::kRead, INT_MAX, 2000, 5, "de_DE.ISO-8859-1"},
    {"Write64MiBWhileThePeerTakesNothingInLatin1", Call::kWriteToAStalledPeer, LONG(kHuge), 1000, 4,
     "de_DE.ISO-8859-1"},
    {"ListenWithNoOfBytesIntMaxWhile64MiBFloodIn", Call::kListen, INT_MAX, 1000, 5},
};

// The text a write sends: one, two, three and four bytes per character in UTF-8, the last a
// surrogate pair in UTF-16, so that cutting it into pieces is tried at every kind of edge.
constexpr char16_t kPattern[] = u"a\u00e4\u20ac\U0001F600";
constexpr std::size_t kPatternUnits = 5, kPatternBytes = 10;

// A peer that sends `total` bytes of printable text as fast as it is taken, then stays silent.
void Flood(int fd, std::size_t total) {
  std::string chunk(64 * 1024, '\0');
  for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>('!' + i % 90);
  for (std::size_t sent = 0; sent < total;) {
    const ssize_t n = send(fd, chunk.data(), std::min(chunk.size(), total - sent), MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

// Reads everything until the other side closes; what came, as a checksum.
Fnv1a Drain(int fd) {
  Fnv1a got;
  std::string buf(256 * 1024, '\0');
  for (;;) {
    const ssize_t n = read(fd, buf.data(), buf.size());
    if (n <= 0) return got;
    got.Add(std::string_view(buf.data(), static_cast<std::size_t>(n)));
  }
}

struct Outcome {
  LONG rc = -1;
  double ms = 0;
  std::size_t bytes = 0;  // written, read or delivered
  std::size_t growth = 0;
  bool intact = true;
};

void SetProperty(PorvaneControl* c, DISPID id, OleVariant v) {
  c->SetProperty(id, &v.Get());
}

Outcome RunCase(const HugeCase& c) {
  Outcome o;
  if (!std::setlocale(LC_ALL, c.locale)) return o;
  LoopbackServer server;
  PollLoop loop;
  loop.keepText = false;
  PorvaneControl* control = PorvaneControl::Create();
  control->SetSite(&loop);
  SetProperty(control, dispid::IOType, OleVariant{LONG{kIOTypeTcpClient}});
  SetProperty(control, dispid::Host, OleVariant{std::u16string_view(u"127.0.0.1")});
  SetProperty(control, dispid::Service, OleVariant{std::u16string_view(server.Service())});
  if (control->Open() != 0 || !server.Accept()) return o;

  if (c.call == Call::kWriteToAStalledPeer || c.call == Call::kWriteToAReadingPeer) {
    std::u16string text;
    for (std::size_t i = 0; i < kHuge / kPatternBytes; ++i) text.append(kPattern, kPatternUnits);
    Fnv1a expected;
    for (std::size_t i = 0; i < kHuge / kPatternBytes; ++i) {
      expected.Add(std::string_view("a\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80", kPatternBytes));
    }
    Fnv1a got;
    std::thread reader;
    if (c.call == Call::kWriteToAReadingPeer)
      reader = std::thread([&] { got = Drain(server.peer); });
    const LONG count = std::min<LONG>(c.count, LONG(expected.bytes));
    const PeakGrowth growth;
    const auto t0 = Clock::now();
    LONG written = 0;
    o.rc = control->Write(count, c.timeoutMs, text.c_str(), &written);
    o.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    o.growth = growth.Bytes();
    o.bytes = static_cast<std::size_t>(written);
    control->Close();
    if (reader.joinable()) {
      reader.join();
      o.intact = got.bytes == expected.bytes && got.sum == expected.sum;
    }
  } else {
    std::thread flood([&] { Flood(server.peer, kHuge); });
    const PeakGrowth growth;
    const auto t0 = Clock::now();
    if (c.call == Call::kRead) {
      BSTR data = nullptr;
      o.rc = control->Read(c.count, c.timeoutMs, &data);
      o.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      o.bytes = SysStringLen(data);
      o.growth = growth.Bytes();
      SysFreeString(data);
    } else {
      SetProperty(control, dispid::NoOfBytes, OleVariant{c.count});
      SetProperty(control, dispid::Timeout, OleVariant{c.timeoutMs});
      o.rc = control->StartListen();
      loop.onEvent = [&](const PollLoop::Event& e) {
        o.bytes += e.units;
        loop.events.clear();
      };
      loop.RunUntil([&] { return o.bytes >= kHuge; }, milliseconds(20000));
      o.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      o.growth = growth.Bytes();
    }
    flood.join();
  }
  control->SetSite(nullptr);
  control->Release();
  return o;
}

class HugeValues : public testing::TestWithParam<HugeCase> {};

TEST_P(HugeValues, KeepTheDeadlineAndMemoryFollowsWhatArrived) {
  const HugeCase& c = GetParam();
  if (locale_t l = newlocale(LC_ALL_MASK, c.locale, nullptr)) {
    freelocale(l);
  } else {
    GTEST_SKIP() << "no locale " << c.locale << " here";
  }
  const ChildOutcome out = RunInChild([] { return std::string(); },
                                      [&] {
                                        const Outcome o = RunCase(c);
                                        std::ostringstream r;
                                        r << o.rc << ' ' << o.ms << ' ' << o.bytes << ' '
                                          << o.growth << ' ' << o.intact;
                                        return r.str();
                                      },
                                      milliseconds(60000));
  ASSERT_TRUE(out.ran) << out.report;
  Outcome o;
  std::istringstream(out.report) >> o.rc >> o.ms >> o.bytes >> o.growth >> o.intact;
  const double mib = static_cast<double>(o.growth) / kMiB;
  RecordProperty("ms", static_cast<int>(o.ms));
  RecordProperty("peak_growth_mib", static_cast<int>(mib));
  RecordProperty("bytes", std::to_string(o.bytes));
  std::ostringstream said;
  said << c.name << ": rc " << o.rc << ", " << o.ms << " ms, " << o.bytes << " bytes, peak +" << mib
       << " MiB";
  switch (c.call) {
    case Call::kWriteToAStalledPeer:
      EXPECT_EQ(o.rc, engine_error::kWriteTimeout) << said.str();
      EXPECT_LT(o.ms, c.timeoutMs + kSlackMs) << "the deadline did not cover the work\n"
                                              << said.str();
      break;
    case Call::kWriteToAReadingPeer:
      EXPECT_EQ(o.rc, engine_error::kOk) << said.str();
      EXPECT_EQ(o.bytes, kHuge / kPatternBytes * kPatternBytes) << said.str();
      EXPECT_TRUE(o.intact) << "the peer received other bytes than the text's\n" << said.str();
      break;
    case Call::kRead:
      EXPECT_EQ(o.rc, engine_error::kOk) << said.str();
      EXPECT_EQ(o.bytes, kHuge) << said.str();
      EXPECT_LT(o.ms, c.timeoutMs + kReadSlackMs) << "the deadline did not cover the work\n"
                                                  << said.str();
      break;
    case Call::kListen:
      EXPECT_EQ(o.rc, engine_error::kOk) << said.str();
      EXPECT_EQ(o.bytes, kHuge) << said.str();
      break;
  }
  if (kResidentMemoryIsOurs) {
    const double bound = c.perByte * static_cast<double>(o.bytes) + 16.0 * kMiB;
    EXPECT_LT(static_cast<double>(o.growth), bound)
        << "memory grew by " << mib << " MiB for " << o.bytes << " bytes\n"
        << said.str();
  }
}

INSTANTIATE_TEST_SUITE_P(Reliability, HugeValues, testing::ValuesIn(kHugeCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
