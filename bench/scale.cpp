// 1000 devices in one process: porvane2::Devices on one porvane2::Context against a plain epoll
// loop over the same 1000 descriptors, on ptys and on TCP connections, pass by pass in turn.
// Each pass opens the 1000 (timed: for the plain loop a pty's open, flock, TIOCEXCL and
// tcsetattr, a TCP client's connect), then a writer thread sends each its own bytes while this
// thread reads them all and checks every byte. Also the resident memory of 1000 open idle
// Devices. The benchmark raises its own descriptor limit. For reference, the plain loop also
// cuts the Devices' blocks on its own, which shows what blocks that span reads cost.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <porvane2/context.h>
#include <porvane2/device.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "common/figures.h"
#include "common/percentiles.h"
#include "common/pty_link.h"

namespace {

constexpr int kDevices = 1000;
constexpr std::size_t kEach = 32 * 1024;  // bytes to each device in a pass
constexpr std::size_t kChunk = 4096;
constexpr std::size_t kBlock = porvane2::BlockSettings{}.max_bytes;  // the Devices' blocks
constexpr int kPasses = 7;

// Byte k of what device i is sent.
unsigned char Expected(std::size_t device, std::size_t k) {
  return static_cast<unsigned char>((k + device) & 0xff);
}

// What one device received so far, checked byte by byte. The check is compiled once, for every
// side alike, so that they differ only in how the bytes come to it.
struct Received {
  std::size_t got = 0;
  [[gnu::noinline]] void Check(std::size_t device, const unsigned char* bytes, std::size_t n) {
    for (std::size_t j = 0; j < n; ++j) {
      if (bytes[j] != Expected(device, got + j)) Die("a device got other bytes");
    }
    got += n;
    if (got > kEach) Die("a device got more bytes than were sent");
  }
};

// Sends each of `fds` its bytes, a chunk to each in turn.
std::thread Writer(std::vector<int> fds) {
  return std::thread([fds = std::move(fds)] {
    std::vector<unsigned char> base(kChunk + 256);
    for (std::size_t j = 0; j < base.size(); ++j) base[j] = static_cast<unsigned char>(j);
    for (std::size_t at = 0; at < kEach; at += kChunk) {
      for (std::size_t i = 0; i < fds.size(); ++i) {
        const unsigned char* chunk = base.data() + ((at + i) & 0xff);
        for (std::size_t sent = 0; sent < kChunk;) {
          const ssize_t n = write(fds[i], chunk + sent, kChunk - sent);
          if (n <= 0) Die("the writer could not send");
          sent += static_cast<std::size_t>(n);
        }
      }
    }
  });
}

double ThreadCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One pass's figures.
struct Pass {
  double openSeconds = 0, mbPerSecond = 0, cpuNsPerByte = 0;
};

// Streams to the peers' `fds` while `readAll` reads; fills the rate and CPU of `pass`.
template <class ReadAll>
void Stream(const std::vector<int>& peers, Pass& pass, ReadAll readAll) {
  const double cpu0 = ThreadCpuSeconds();
  const long long start = NowNs();
  std::thread writer = Writer(peers);
  readAll();
  const double seconds = SecondsSince(start);
  const double cpu = ThreadCpuSeconds() - cpu0;
  writer.join();
  const double bytes = double(kEach) * kDevices;
  pass.mbPerSecond = bytes / 1e6 / seconds;
  pass.cpuNsPerByte = cpu * 1e9 / bytes;
}

// The plain loop: epoll over `fds` (index i in the event's data), a read per readiness, its
// bytes handed to `take(i, bytes, n)`.
template <class Take>
void PlainLoop(const std::vector<int>& fds, Take take) {
  const int ep = epoll_create1(EPOLL_CLOEXEC);
  for (std::size_t i = 0; i < fds.size(); ++i) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = i;
    if (epoll_ctl(ep, EPOLL_CTL_ADD, fds[i], &ev) != 0) Die("epoll_ctl");
  }
  std::vector<unsigned char> buffer(64 * 1024);
  std::size_t total = 0;
  epoll_event ready[256];
  while (total < kEach * fds.size()) {
    const int n = epoll_wait(ep, ready, 256, 5000);
    if (n <= 0) Die("the plain loop waited in vain");
    for (int k = 0; k < n; ++k) {
      const std::size_t i = ready[k].data.u64;
      const ssize_t got = read(fds[i], buffer.data(), buffer.size());
      if (got <= 0) continue;
      take(i, buffer.data(), static_cast<std::size_t>(got));
      total += static_cast<std::size_t>(got);
    }
  }
  close(ep);
}

// Each read's bytes checked as they come.
void PlainRead(const std::vector<int>& fds) {
  std::vector<Received> received(fds.size());
  PlainLoop(fds, [&](std::size_t i, const unsigned char* bytes, std::size_t n) {
    received[i].Check(i, bytes, n);
  });
}

// The blocks' cost on their own: the plain loop cutting blocks of kBlock in a buffer per device
// of its own, as listening must when blocks span reads, and checking each block.
void PlainBlocksRead(const std::vector<int>& fds) {
  std::vector<Received> received(fds.size());
  std::vector<std::vector<unsigned char>> partial(fds.size());
  PlainLoop(fds, [&](std::size_t i, const unsigned char* bytes, std::size_t n) {
    std::vector<unsigned char>& block = partial[i];
    while (n > 0) {
      if (block.empty() && n >= kBlock) {  // whole in the read
        received[i].Check(i, bytes, kBlock);
        bytes += kBlock;
        n -= kBlock;
        continue;
      }
      const std::size_t take = std::min(n, kBlock - block.size());
      block.insert(block.end(), bytes, bytes + take);
      bytes += take;
      n -= take;
      if (block.size() == kBlock) {
        received[i].Check(i, block.data(), kBlock);
        block.clear();
      }
    }
  });
}

// The Devices on `context` listen until every byte came.
void DeviceRead(porvane2::Context& context, std::vector<std::unique_ptr<porvane2::Device>>& devs) {
  std::vector<Received> received(devs.size());
  std::size_t total = 0;
  const std::size_t want = kEach * devs.size();
  for (std::size_t i = 0; i < devs.size(); ++i) {
    devs[i]->on_data([&, i](std::span<const std::byte> block) {
      received[i].Check(i, reinterpret_cast<const unsigned char*>(block.data()), block.size());
      total += block.size();
      if (total == want) context.stop();
    });
    if (devs[i]->start_listen()) Die("start_listen failed");
  }
  while (total < want) {
    const long long start = NowNs();
    context.run_for(std::chrono::seconds(5));
    if (total < want && SecondsSince(start) >= 5) Die("the context waited in vain");
  }
}

porvane2::Settings OnPty(const PtyLink& link) {
  porvane2::Settings s;
  s.connection = porvane2::SerialSettings{.device = link.slavePath};
  return s;
}

std::vector<std::unique_ptr<PtyLink>> MakePtys() {
  std::vector<std::unique_ptr<PtyLink>> links;
  for (int i = 0; i < kDevices; ++i) links.push_back(std::make_unique<PtyLink>());
  return links;
}

std::vector<int> Masters(const std::vector<std::unique_ptr<PtyLink>>& links) {
  std::vector<int> fds;
  for (const auto& l : links) fds.push_back(l->master);
  return fds;
}

// What a plain program does to open a serial port for itself.
int OpenPlainPty(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) Die("plain open");
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  cfsetspeed(&t, B115200);
  if (tcsetattr(fd, TCSANOW, &t) != 0) Die("plain tcsetattr");
  return fd;
}

Pass PlainPtyPass(void (*read)(const std::vector<int>&) = PlainRead) {
  Pass pass;
  auto links = MakePtys();
  std::vector<int> fds;
  const long long start = NowNs();
  for (const auto& l : links) fds.push_back(OpenPlainPty(l->slavePath));
  pass.openSeconds = SecondsSince(start);
  Stream(Masters(links), pass, [&] { read(fds); });
  for (int fd : fds) {
    ioctl(fd, TIOCNXCL);
    close(fd);
  }
  return pass;
}

Pass DevicePtyPass() {
  Pass pass;
  auto links = MakePtys();
  porvane2::Context context;
  std::vector<std::unique_ptr<porvane2::Device>> devs;
  const long long start = NowNs();
  for (const auto& l : links) {
    devs.push_back(std::make_unique<porvane2::Device>(context, OnPty(*l)));
    if (std::error_code e = devs.back()->open()) Die("Device open: " + devs.back()->error_text(e));
  }
  pass.openSeconds = SecondsSince(start);
  Stream(Masters(links), pass, [&] { DeviceRead(context, devs); });
  return pass;
}

// A listener on 127.0.0.1 that holds all the connections of a pass until they are accepted.
struct Listener {
  int fd = -1, port = 0;
  Listener() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(fd, kDevices + 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      Die("cannot listen on 127.0.0.1");
    }
    port = ntohs(a.sin_port);
  }
  ~Listener() { close(fd); }
  // The server ends of the connections, in the order they were made.
  std::vector<int> AcceptAll() const {
    std::vector<int> peers;
    for (int i = 0; i < kDevices; ++i) {
      const int p = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (p < 0) Die("accept failed");
      peers.push_back(p);
    }
    return peers;
  }
};

void CloseAll(const std::vector<int>& fds) {
  for (int fd : fds) close(fd);
}

Pass PlainTcpPass() {
  Pass pass;
  Listener listener;
  std::vector<int> fds;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(listener.port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const long long start = NowNs();
  for (int i = 0; i < kDevices; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) Die("connect");
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fds.push_back(fd);
  }
  pass.openSeconds = SecondsSince(start);
  const std::vector<int> peers = listener.AcceptAll();
  Stream(peers, pass, [&] { PlainRead(fds); });
  CloseAll(peers);
  CloseAll(fds);
  return pass;
}

Pass DeviceTcpPass() {
  Pass pass;
  Listener listener;
  porvane2::Context context;
  porvane2::Settings s;
  s.connection = porvane2::TcpSettings{"127.0.0.1", std::to_string(listener.port)};
  std::vector<std::unique_ptr<porvane2::Device>> devs;
  const long long start = NowNs();
  for (int i = 0; i < kDevices; ++i) {
    devs.push_back(std::make_unique<porvane2::Device>(context, s));
    if (std::error_code e = devs.back()->open()) Die("Device open: " + devs.back()->error_text(e));
  }
  pass.openSeconds = SecondsSince(start);
  const std::vector<int> peers = listener.AcceptAll();
  Stream(peers, pass, [&] { DeviceRead(context, devs); });
  devs.clear();
  CloseAll(peers);
  return pass;
}

// KiB of resident memory that each of 1000 open, listening, idle Devices adds.
double KiBPerIdleDevice() {
  auto links = MakePtys();
  porvane2::Context context;
  std::vector<std::unique_ptr<porvane2::Device>> devs;
  devs.reserve(kDevices);
  const long before = ResidentKiB();
  for (const auto& l : links) {
    devs.push_back(std::make_unique<porvane2::Device>(context, OnPty(*l)));
    if (std::error_code e = devs.back()->open()) Die("Device open: " + devs.back()->error_text(e));
    if (devs.back()->start_listen()) Die("start_listen failed");
  }
  context.process();
  return double(ResidentKiB() - before) / kDevices;
}

void RaiseDescriptorLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  const rlim_t want = 8 * kDevices;
  if (limit.rlim_cur >= want) return;
  limit.rlim_cur = std::min<rlim_t>(want, limit.rlim_max);
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur < want) {
    Die("the descriptor limit cannot be raised to " + std::to_string(want));
  }
}

template <class Field>
std::vector<double> Of(const std::vector<Pass>& passes, Field field);

// The median pass-by-pass ratio of a field, the larger of pty and TCP's, as a figure of its own.
void Worse(const std::string& name, const std::string& pty, const std::string& tcp,
           double Pass::*field, const std::vector<Pass>& aPty, const std::vector<Pass>& bPty,
           const std::vector<Pass>& aTcp, const std::vector<Pass>& bTcp, const std::string& goal) {
  auto median = [field](const std::vector<Pass>& a, const std::vector<Pass>& b) {
    std::vector<double> r;
    for (std::size_t i = 0; i < a.size(); ++i) r.push_back(a[i].*field / b[i].*field);
    return Percentile(r, 50);
  };
  const double p = median(aPty, bPty), t = median(aTcp, bTcp);
  std::printf("%s %.4g ratio  (the worse of %s %.4g and %s %.4g; goal %s)\n", name.c_str(),
              std::max(p, t), pty.c_str(), p, tcp.c_str(), t, goal.c_str());
  std::fflush(stdout);
}

template <class Field>
std::vector<double> Of(const std::vector<Pass>& passes, Field field) {
  std::vector<double> v;
  for (const Pass& p : passes) v.push_back(p.*field);
  return v;
}

// With `--pty-pairs N`: only N pairs of pty passes, plain and context in turn, and their
// ratios. A single run of the whole benchmark moves by a tenth; comparing two builds of the
// engine takes many pairs, and these come at a fifth of the time.
int PtyPairs(int pairs) {
  std::vector<Pass> plain, device;
  for (int pass = 0; pass < pairs; ++pass) {
    plain.push_back(PlainPtyPass());
    device.push_back(DevicePtyPass());
  }
  RatioOfPasses("scale.pty_pairs_vs_epoll", "context", Of(device, &Pass::mbPerSecond), "plain",
                Of(plain, &Pass::mbPerSecond), "none (for comparing builds)");
  RatioOfPasses("scale.pty_pairs_cpu_per_byte_vs_epoll", "context", Of(device, &Pass::cpuNsPerByte),
                "plain", Of(plain, &Pass::cpuNsPerByte), "none (for comparing builds)");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  RaiseDescriptorLimit();
  if (argc == 3 && std::string(argv[1]) == "--pty-pairs") {
    const int pairs = std::atoi(argv[2]);
    if (pairs < 1) Die("--pty-pairs wants a number of pairs, 1 or more");
    return PtyPairs(pairs);
  }
  if (argc != 1) Die("usage: scale [--pty-pairs N]");
  Figure("scale.kib_per_idle_device", KiBPerIdleDevice(), "KiB  (goal <= 16)");
  std::vector<Pass> plainPty, devicePty, plainTcp, deviceTcp;
  // In turn, so that a noisy neighbour hits them all alike.
  for (int pass = 0; pass < kPasses; ++pass) {
    plainPty.push_back(PlainPtyPass());
    devicePty.push_back(DevicePtyPass());
    plainTcp.push_back(PlainTcpPass());
    deviceTcp.push_back(DeviceTcpPass());
  }
  // The reference in a series of its own, after the figures' passes, which keep the order they
  // had.
  std::vector<Pass> plainBeside, blocksPty;
  for (int pass = 0; pass < kPasses; ++pass) {
    plainBeside.push_back(PlainPtyPass());
    blocksPty.push_back(PlainPtyPass(PlainBlocksRead));
  }
  Passes("scale.pty_1000_plain", Of(plainPty, &Pass::mbPerSecond), "MB/s");
  Passes("scale.pty_1000_context", Of(devicePty, &Pass::mbPerSecond), "MB/s");
  RatioOfPasses("scale.pty_1000_vs_epoll", "scale.pty_1000_context",
                Of(devicePty, &Pass::mbPerSecond), "scale.pty_1000_plain",
                Of(plainPty, &Pass::mbPerSecond), ">= 0.9");
  Passes("scale.tcp_1000_plain", Of(plainTcp, &Pass::mbPerSecond), "MB/s");
  Passes("scale.tcp_1000_context", Of(deviceTcp, &Pass::mbPerSecond), "MB/s");
  RatioOfPasses("scale.tcp_1000_vs_epoll", "scale.tcp_1000_context",
                Of(deviceTcp, &Pass::mbPerSecond), "scale.tcp_1000_plain",
                Of(plainTcp, &Pass::mbPerSecond), ">= 0.9");
  Passes("scale.pty_cpu_ns_per_byte_plain", Of(plainPty, &Pass::cpuNsPerByte), "ns");
  Passes("scale.pty_cpu_ns_per_byte_context", Of(devicePty, &Pass::cpuNsPerByte), "ns");
  RatioOfPasses("scale.pty_cpu_per_byte_1000_vs_epoll", "scale.pty_cpu_ns_per_byte_context",
                Of(devicePty, &Pass::cpuNsPerByte), "scale.pty_cpu_ns_per_byte_plain",
                Of(plainPty, &Pass::cpuNsPerByte), "<= 1.2");
  Passes("scale.tcp_cpu_ns_per_byte_plain", Of(plainTcp, &Pass::cpuNsPerByte), "ns");
  Passes("scale.tcp_cpu_ns_per_byte_context", Of(deviceTcp, &Pass::cpuNsPerByte), "ns");
  RatioOfPasses("scale.tcp_cpu_per_byte_1000_vs_epoll", "scale.tcp_cpu_ns_per_byte_context",
                Of(deviceTcp, &Pass::cpuNsPerByte), "scale.tcp_cpu_ns_per_byte_plain",
                Of(plainTcp, &Pass::cpuNsPerByte), "<= 1.2");
  Passes("scale.pty_open_1000_plain", Of(plainPty, &Pass::openSeconds), "s");
  Passes("scale.pty_open_1000_context", Of(devicePty, &Pass::openSeconds), "s");
  RatioOfPasses("scale.pty_open_1000_vs_epoll", "scale.pty_open_1000_context",
                Of(devicePty, &Pass::openSeconds), "scale.pty_open_1000_plain",
                Of(plainPty, &Pass::openSeconds), "<= 1.5");
  Passes("scale.tcp_open_1000_plain", Of(plainTcp, &Pass::openSeconds), "s");
  Passes("scale.tcp_open_1000_context", Of(deviceTcp, &Pass::openSeconds), "s");
  RatioOfPasses("scale.tcp_open_1000_vs_epoll", "scale.tcp_open_1000_context",
                Of(deviceTcp, &Pass::openSeconds), "scale.tcp_open_1000_plain",
                Of(plainTcp, &Pass::openSeconds), "<= 1.5");
  Passes("scale.pty_1000_plain_beside_blocks", Of(plainBeside, &Pass::mbPerSecond), "MB/s");
  Passes("scale.pty_1000_plain_blocks", Of(blocksPty, &Pass::mbPerSecond), "MB/s");
  RatioOfPasses("scale.pty_1000_plain_blocks_vs_epoll", "scale.pty_1000_plain_blocks",
                Of(blocksPty, &Pass::mbPerSecond), "scale.pty_1000_plain_beside_blocks",
                Of(plainBeside, &Pass::mbPerSecond), "none (for reference)");
  Worse("scale.cpu_per_byte_1000_vs_epoll", "scale.pty_cpu_per_byte_1000_vs_epoll",
        "scale.tcp_cpu_per_byte_1000_vs_epoll", &Pass::cpuNsPerByte, devicePty, plainPty, deviceTcp,
        plainTcp, "<= 1.2");
  Worse("scale.open_1000_vs_epoll", "scale.pty_open_1000_vs_epoll", "scale.tcp_open_1000_vs_epoll",
        &Pass::openSeconds, devicePty, plainPty, deviceTcp, plainTcp, "<= 1.5");
  return 0;
}
