// A network serial port server (IOType 2) that floods, storms or stops reading: Open keeps its
// Timeout whatever the server sends during the setup, what comes before the setup is done is
// kept up to a bound, and answers to the server's requests wait up to a bound too; a server
// that reads none of them gets the write timeout (51). Each case runs in a child process of its
// own, whose peak of resident memory (VmHWM) is set back just before Open.
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <sstream>

#include "child_process.h"
#include "device/control_engine.h"
#include "device/engine/errors.h"
#include "device/io_type.h"
#include "hostile_rfc2217_server.h"
#include "platform/win/codepage.h"
#include "process_stats.h"
#include "support/poll_loop.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using Behaviour = HostileRfc2217Server::Behaviour;

constexpr int kTimeoutMs = 1000;
// A loaded machine may wake the client late; under the sanitizers every byte costs more.
constexpr double kSlackMs = kResidentMemoryIsOurs ? 750 : 2000;
constexpr std::size_t kMiB = 1u << 20;
constexpr std::size_t kMemoryBound = 16 * kMiB;

struct HostileCase {
  const char* name;
  Behaviour behaviour;
  LONG error;            // of Open, or after the setup of the OnError that ends the connection
  const char* says;      // in the error's text
  bool takesTheTimeout;  // the error comes once Timeout has passed, not sooner
};

void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << "error " << c.error;
}

const HostileCase kHostileCases[] = {
    {"NopFloodDuringTheSetup", Behaviour::kNopFlood, engine_error::kSetupTimeout,
     "answered Telnet but not the network serial port option", true},
    {"DataFloodDuringTheSetup", Behaviour::kDataFloodInSetup, engine_error::kNoComPortOption,
     "sent more than 256 KiB of data before", false},
    {"DataWithinTheBoundBeforeConfirming", Behaviour::kDataThenConfirm, engine_error::kOk, "",
     false},
    {"RequestStormUnreadDuringTheSetup", Behaviour::kStormInSetup, engine_error::kSetupTimeout,
     "did not read what was sent to it", true},
    {"RequestStormUnreadAfterTheSetup", Behaviour::kStormAfterSetup, engine_error::kWriteTimeout,
     "did not read the answers to its own Telnet requests", true},
};

struct Outcome {
  LONG rc = -1;
  double ms = 0;
  std::size_t bytes = 0;   // the first Read's, after a successful Open
  std::size_t growth = 0;  // of the peak of resident memory
  std::string text;
};

Outcome RunCase(const HostileCase& c) {
  Outcome o;
  std::setlocale(LC_ALL, "C.UTF-8");
  HostileRfc2217Server server(c.behaviour);
  PollLoop loop;
  loop.keepText = false;
  ControlEngine engine(&loop);
  ControlSettings s;
  s.ioType = kIOTypeNetworkSerial;
  s.host = u"127.0.0.1";
  s.service = server.Service();
  s.timeout = kTimeoutMs;
  engine.Configure(s);
  ResetPeakResident();
  const std::size_t before = ResidentBytes();
  auto t0 = Clock::now();
  o.rc = engine.Open();
  if (c.behaviour == Behaviour::kStormAfterSetup && o.rc == engine_error::kOk) {
    o.rc = engine.StartListen();
    server.Go();
    t0 = Clock::now();
    loop.RunUntil([&] { return !loop.Events(EventKind::kError).empty(); }, milliseconds(10000));
    const auto errors = loop.Events(EventKind::kError);
    o.rc = errors.empty() ? -1 : errors[0].number;
  }
  o.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  if (c.behaviour == Behaviour::kDataThenConfirm && o.rc == engine_error::kOk) {
    std::u16string data;
    o.rc = engine.Read(LONG(HostileRfc2217Server::kSetupData), 0, data);
    o.bytes = data.size();
  }
  const std::size_t peak = PeakResidentBytes();
  o.growth = peak > before ? peak - before : 0;
  o.text = WideToAnsi(engine.TranslateErrorNo(o.rc));
  return o;
}

class HostileNetworkSerial : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileNetworkSerial, ErrorWithinTheTimeoutInBoundedMemory) {
  const HostileCase& c = GetParam();
  const ChildOutcome out = RunInChild([] { return std::string(); },
                                      [&] {
                                        const Outcome o = RunCase(c);
                                        std::ostringstream r;
                                        r << o.rc << ' ' << o.ms << ' ' << o.bytes << ' '
                                          << o.growth << ' ' << o.text;
                                        return r.str();
                                      },
                                      milliseconds(60000));
  ASSERT_TRUE(out.ran) << out.report;
  Outcome o;
  std::istringstream in(out.report);
  in >> o.rc >> o.ms >> o.bytes >> o.growth;
  std::getline(in >> std::ws, o.text);
  const double mib = static_cast<double>(o.growth) / kMiB;
  RecordProperty("ms", static_cast<int>(o.ms));
  RecordProperty("peak_growth_kib", static_cast<int>(o.growth / 1024));
  std::ostringstream said;
  said << c.name << ": rc " << o.rc << " after " << o.ms << " ms, peak +" << mib
       << " MiB: " << o.text;
  EXPECT_EQ(o.rc, c.error) << said.str();
  EXPECT_NE(o.text.find(c.says), std::string::npos) << said.str();
  if (c.error == engine_error::kOk) {
    EXPECT_EQ(o.bytes, HostileRfc2217Server::kSetupData) << "the setup's data is the first Read's";
  } else if (c.takesTheTimeout) {
    EXPECT_GE(o.ms, kTimeoutMs - 20) << said.str();
    EXPECT_NE(o.text.find("within 1000 ms"), std::string::npos) << said.str();
  }
  EXPECT_LT(o.ms, kTimeoutMs + kSlackMs) << said.str();
  if (kResidentMemoryIsOurs) {
    EXPECT_LT(o.growth, kMemoryBound) << said.str();
  }
}

INSTANTIATE_TEST_SUITE_P(Reliability, HostileNetworkSerial, testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
