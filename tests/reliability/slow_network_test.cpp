// A network that does not answer: a name server that never replies, a host that never takes the
// connection. Open waits no longer than Timeout, lookup included (with Timeout_Infinite, no
// longer than the system's own connect limit, which its text names); a lookup that is late is
// left to end by itself and leaves nothing behind. Each case runs in a child with a network and
// a mount namespace of its own, so that its name server, its /etc/resolv.conf and its kernel
// setting stay inside it.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "child_process.h"
#include "control_fixture.h"
#include "device/control_engine.h"
#include "device/engine/name_lookup.h"
#include "platform/win/codepage.h"
#include "support/loopback_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The resolver asks 127.0.0.1 and gives up after 3 s; the silent server there never answers.
constexpr const char* kResolvConf = "nameserver 127.0.0.1\noptions timeout:3 attempts:1\n";
constexpr int kResolverGivesUpMs = 3000;

std::string Failed(const std::string& what) {
  return "!" + what + " (" + std::strerror(errno) + ")";
}

// In the child: a network namespace with its loopback up, and a mount namespace in which
// /etc/resolv.conf says `kResolvConf`.
std::string IsolateNetwork() {
  if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) return Failed("no namespaces of its own");
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return Failed("mounts not private");
  }
  char conf[] = "/tmp/porvane-resolv-XXXXXX";
  const int fd = mkstemp(conf);
  if (fd < 0) return Failed("no file for resolv.conf");
  const bool written = write(fd, kResolvConf, std::strlen(kResolvConf)) ==
                       static_cast<ssize_t>(std::strlen(kResolvConf));
  close(fd);
  const bool mounted = written && mount(conf, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
  unlink(conf);  // the mount keeps it
  if (!mounted) return Failed("resolv.conf not replaced");
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  const bool up = s >= 0 && ioctl(s, SIOCGIFFLAGS, &ifr) == 0 &&
                  (ifr.ifr_flags |= IFF_UP, ioctl(s, SIOCSIFFLAGS, &ifr) == 0);
  if (s >= 0) close(s);
  return up ? std::string() : Failed("loopback not up");
}

// A name server on 127.0.0.1:53 that takes every query and answers none.
struct SilentNameServer {
  SilentNameServer() {
    udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    tcp = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(53);
    ok = bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
         bind(tcp, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(tcp, 8) == 0;
  }
  ~SilentNameServer() {
    close(udp);
    close(tcp);
  }
  int udp = -1, tcp = -1;
  bool ok = false;
};

std::size_t ThreadCount() {
  DIR* d = opendir("/proc/self/task");
  if (!d) return 0;
  std::size_t n = 0;
  while (const dirent* e = readdir(d)) n += e->d_name[0] != '.';
  closedir(d);
  return n;
}

double MsSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Waits until no late lookup runs and the child is down to its one thread; how long it took, or
// -1 when that did not happen within `limit`.
double MsUntilLookupsEnded(milliseconds limit) {
  const auto t0 = Clock::now();
  while (LateLookupsRunning() > 0 || ThreadCount() > 1) {
    if (Clock::now() - t0 > limit) return -1;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return MsSince(t0);
}

EngineSettings TcpTo(const std::u16string& host, const std::u16string& service, int timeoutMs) {
  EngineSettings s;
  s.ioType = kIOTypeTcpClient;
  s.host = host;
  s.service = service;
  s.timeout = timeoutMs;
  return s;
}

// The child's report: "key=value" lines.
using Report = std::map<std::string, std::string>;

Report Parse(const std::string& text) {
  Report r;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) r[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return r;
}

struct Lines {
  std::ostringstream out;
  template <typename T>
  Lines& Add(const char* key, const T& value) {
    out << key << '=' << value << '\n';
    return *this;
  }
};

TEST(SlowNetwork, LookupThatGetsNoAnswerEndsAtTheTimeoutAndLeavesNothingBehind) {
  const ChildOutcome out = RunInChild(
      IsolateNetwork,
      [] {
        SilentNameServer ns;
        if (!ns.ok) return Failed("no name server on 127.0.0.1:53");
        Lines r;
        LoopbackServer device;  // reached by its address while the lookup still waits
        {
          ControlEngine engine;
          engine.Configure(TcpTo(u"porvane-test.example", u"7000", 1000));
          const auto t0 = Clock::now();
          const LONG rc = engine.Open();
          r.Add("rc", rc).Add("ms", MsSince(t0));
          r.Add("text", WideToAnsi(engine.TranslateErrorNo(rc)));
          r.Add("late", LateLookupsRunning());
          engine.Configure(TcpTo(u"127.0.0.1", device.Service(), 1000));
          const auto t1 = Clock::now();
          r.Add("rcByAddress", engine.Open()).Add("msByAddress", MsSince(t1));
        }  // the engine is gone before the lookup ends
        r.Add("endedAfterMs", MsUntilLookupsEnded(milliseconds(3 * kResolverGivesUpMs)));
        return r.out.str();
      },
      milliseconds(20000));
  if (!out.ran) GTEST_SKIP() << "no isolated network with a name server of its own: " << out.report;
  Report r = Parse(out.report);
  EXPECT_EQ(r["rc"], std::to_string(engine_error::kHostNotFound)) << out.report;
  const double ms = std::stod(r["ms"]);
  EXPECT_GE(ms, 1000) << out.report;
  EXPECT_LT(ms, 1000 + 1000) << "the lookup held Open past its timeout\n" << out.report;
  EXPECT_NE(r["text"].find("Host \"porvane-test.example\" could not be looked up within 1000 ms: "
                           "the name server did not answer"),
            std::string::npos)
      << r["text"];
  EXPECT_EQ(r["late"], "1") << out.report;
  EXPECT_EQ(r["rcByAddress"], "0") << "an address waits for no name server\n" << out.report;
  EXPECT_LT(std::stod(r["msByAddress"]), 500) << out.report;
  // The late lookup ends when the resolver gives up, and its thread with it.
  EXPECT_GE(std::stod(r["endedAfterMs"]), 0) << "the late lookup is still there\n" << out.report;
  RecordProperty("open_ms", static_cast<int>(ms));
}

TEST(SlowNetwork, LateLookupsAreBoundedInNumber) {
  const ChildOutcome out = RunInChild(
      IsolateNetwork,
      [] {
        SilentNameServer ns;
        if (!ns.ok) return Failed("no name server on 127.0.0.1:53");
        Lines r;
        ControlEngine engine;
        engine.Configure(TcpTo(u"porvane-test.example", u"7000", 50));
        for (std::size_t i = 0; i < kMaxLateLookups; ++i) engine.Open();
        r.Add("late", LateLookupsRunning()).Add("threads", ThreadCount());
        const auto t0 = Clock::now();
        const LONG rc = engine.Open();
        r.Add("rc", rc).Add("ms", MsSince(t0));
        r.Add("text", WideToAnsi(engine.TranslateErrorNo(rc)));
        r.Add("endedAfterMs", MsUntilLookupsEnded(milliseconds(3 * kResolverGivesUpMs)));
        return r.out.str();
      },
      milliseconds(20000));
  if (!out.ran) GTEST_SKIP() << "no isolated network with a name server of its own: " << out.report;
  Report r = Parse(out.report);
  EXPECT_EQ(r["late"], std::to_string(kMaxLateLookups)) << out.report;
  EXPECT_EQ(r["threads"], std::to_string(kMaxLateLookups + 1)) << out.report;
  EXPECT_EQ(r["rc"], std::to_string(engine_error::kHostNotFound)) << out.report;
  EXPECT_LT(std::stod(r["ms"]), 50) << "refused without waiting\n" << out.report;
  EXPECT_NE(r["text"].find("earlier lookups are still waiting"), std::string::npos) << r["text"];
  EXPECT_GE(std::stod(r["endedAfterMs"]), 0) << out.report;
}

// With Timeout_Infinite the wait is the kernel's: here one SYN retry (3 s) instead of the
// default six (127 s), set in the child's own namespace.
TEST(SlowNetwork, InfiniteTimeoutWaitsTheSystemsConnectLimitAndNamesIt) {
  const ChildOutcome out = RunInChild(
      [] {
        std::string why = IsolateNetwork();
        if (!why.empty()) return why;
        const int fd = open("/proc/sys/net/ipv4/tcp_syn_retries", O_WRONLY | O_CLOEXEC);
        const bool set = fd >= 0 && write(fd, "1\n", 2) == 2;
        if (fd >= 0) close(fd);
        return set ? std::string() : Failed("tcp_syn_retries not settable");
      },
      [] {
        // A listener that accepts nobody, its queue filled: further attempts go unanswered.
        LoopbackServer server(AF_INET, 0);
        const std::vector<int> fillers = FillAcceptQueue(server);
        ControlEngine engine;
        EngineSettings s = TcpTo(u"127.0.0.1", server.Service(), 1000);
        s.timeoutInfinite = true;
        engine.Configure(s);
        const auto t0 = Clock::now();
        const LONG rc = engine.Open();
        Lines r;
        r.Add("rc", rc).Add("ms", MsSince(t0));
        r.Add("text", WideToAnsi(engine.TranslateErrorNo(rc)));
        for (int c : fillers) close(c);
        return r.out.str();
      },
      milliseconds(20000));
  if (!out.ran) GTEST_SKIP() << "no isolated network of its own: " << out.report;
  Report r = Parse(out.report);
  if (r["rc"] == "0") GTEST_SKIP() << "this kernel answered despite the full queue";
  EXPECT_EQ(r["rc"], std::to_string(engine_error::kConnectTimeout)) << out.report;
  const double ms = std::stod(r["ms"]);
  EXPECT_GE(ms, 2500) << out.report;
  EXPECT_LT(ms, 3000 + 2000) << out.report;
  EXPECT_NE(r["text"].find("within 3 s, the time the system gives a connection attempt"),
            std::string::npos)
      << r["text"];
  EXPECT_NE(r["text"].find("switch Timeout_Infinite off"), std::string::npos) << r["text"];
  EXPECT_EQ(r["text"].find("-1"), std::string::npos) << r["text"];
}

}  // namespace
