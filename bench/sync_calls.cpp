// Synchronous calls: Write then Read of 100 bytes against a peer that echoes them, through the
// engine and through plain write and poll-and-read on the same kind of pty pair, pass by pass in
// turn; and the allocations one synchronous 4 KiB porvane2::Device::read makes, counted by a
// malloc hook in this program.
#include <poll.h>
#include <porvane2/device.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "common/echo_peer.h"
#include "common/figures.h"
#include "common/pty_link.h"
#include "device/control_engine.h"
#include "platform/win/codepage.h"

// Every allocation of the thread that counts goes through here (operator new calls malloc).
extern "C" void* __libc_malloc(std::size_t size);
// glibc's own entry points. The replacements below must forward to these, since calling malloc
// from inside malloc would recurse without end.
extern "C" void* __libc_calloc(std::size_t n, std::size_t size);
extern "C" void* __libc_realloc(void* p, std::size_t size);

namespace {
// Thread-local, so only a thread that set it adds to the totals. That is why the two totals can be
// plain variables without a lock or atomics.
thread_local bool counting = false;
long allocations = 0;
std::size_t allocatedBytes = 0;

void Count(std::size_t size) {
  // Off by default, so during the timed passes the hook costs one test of the flag per allocation.
  if (!counting) return;
  ++allocations;
  allocatedBytes += size;
}
}  // namespace

// Defined in the program, this takes the place of the C library's malloc. free is not replaced:
// the memory still comes from glibc's heap, so its own free takes it back.
extern "C" void* malloc(std::size_t size) {
  Count(size);
  return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t n, std::size_t size) {
  Count(n * size);
  return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, std::size_t size) {
  // A realloc counts as one allocation of its full new size, not of the growth: going from 100 to
  // 150 bytes adds 150.
  Count(size);
  return __libc_realloc(p, size);
}

namespace {

constexpr std::size_t kSize = 100;
constexpr int kExchanges = 2000;  // in a pass
constexpr int kPasses = 7;

const std::string& Payload() {
  static const std::string s = [] {
    std::string p;
    // The letters repeat after 26, so byte 26 is 'A' again and the last, byte 99, is 'V' (99 % 26
    // = 21).
    for (std::size_t i = 0; i < kSize; ++i) p += static_cast<char>('A' + i % 26);
    return p;
  }();
  return s;
}

// Microseconds per exchange of a pass.
double PlainExchange() {
  PtyLink link;
  // Declared after link and so destroyed before it, while the link whose master it was given still
  // exists.
  EchoPeer peer(link.master);
  const int fd = link.OpenSlaveRaw();
  const std::string& out = Payload();
  char in[kSize];
  const long long start = NowNs();
  for (int i = 0; i < kExchanges; ++i) {
    // A write may take only part of the payload, so `at` advances by what was accepted. When
    // nothing was, poll waits up to a second for room and the write is tried again.
    for (std::size_t at = 0; at < kSize;) {
      const ssize_t n = write(fd, out.data() + at, kSize - at);
      if (n > 0) {
        at += static_cast<std::size_t>(n);
      } else {
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 1000);
      }
    }
    std::size_t got = 0;
    // The echo may come in pieces, say 60 bytes and then 40. The one-second limit applies to each
    // wait, not to the whole exchange.
    while (got < kSize) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) Die("plain exchange: the echo did not come back");
      const ssize_t n = read(fd, in + got, kSize - got);
      if (n > 0) got += static_cast<std::size_t>(n);
    }
    if (std::memcmp(in, out.data(), kSize) != 0) Die("plain exchange: the echo differs");
  }
  // A pass of 0.05 s gives 0.05 * 1e6 / 2000 = 25 us per exchange.
  const double us = SecondsSince(start) * 1e6 / kExchanges;
  close(fd);
  return us;
}

double EngineExchange() {
  PtyLink link;
  EchoPeer peer(link.master);
  ControlEngine engine;
  ControlSettings s;
  s.device = link.Device();
  engine.Configure(s);
  if (LONG rc = engine.Open()) Die("engine Open: " + WideToAnsi(engine.TranslateErrorNo(rc)));
  // Widened once before the clock starts, so this conversion is not part of the measured time.
  const std::u16string out = AnsiToWide(Payload());
  std::u16string in;
  const long long start = NowNs();
  for (int i = 0; i < kExchanges; ++i) {
    LONG written = 0;
    // Unlike the plain loop, a partial write is not continued here: any count other than 100 ends
    // the run.
    if (LONG rc = engine.Write(kSize, 1000, out.c_str(), written); rc || written != LONG(kSize)) {
      Die("engine Write: " + WideToAnsi(engine.TranslateErrorNo(rc)));
    }
    if (LONG rc = engine.Read(kSize, 1000, in)) {
      Die("engine Read: " + WideToAnsi(engine.TranslateErrorNo(rc)));
    }
    if (in != out) Die("engine exchange: the echo differs");
  }
  const double us = SecondsSince(start) * 1e6 / kExchanges;
  engine.Close();
  return us;
}

// Allocations of one synchronous 4 KiB read, the median of several (after one that takes the
// read buffer), with their bytes.
void ReadAllocations(double& count, double& bytes) {
  PtyLink link;
  porvane2::Settings s;
  s.connection = porvane2::SerialSettings{.device = link.slavePath};
  porvane2::Device device(s);
  if (std::error_code e = device.open()) Die("Device open: " + device.error_text(e));
  const std::string block(4096, 'x');
  // Sized before counting starts, so the caller's buffer is not charged to the read.
  std::vector<std::byte> into(block.size());
  std::vector<double> counts, sizes;
  counting = true;
  // The volatile pointer keeps the compiler from dropping the malloc and free pair as having no
  // effect, which would leave the hook untested.
  void* (*volatile allocate)(std::size_t) = malloc;
  std::free(allocate(100));  // the hook must see this one
  counting = false;
  // Expects exactly one because the total is still zero from program start, so this function is
  // meant to run once per process.
  if (allocations != 1) Die("the malloc hook does not count");
  for (int i = 0; i < 9; ++i) {
    if (write(link.master, block.data(), block.size()) != ssize_t(block.size())) Die("pty write");
    std::error_code e;
    allocations = 0;
    allocatedBytes = 0;
    // Counting encloses the read alone. The push_back calls and error texts, which may allocate
    // themselves, stay outside it.
    counting = true;
    const std::size_t got = device.read(into, std::chrono::milliseconds(1000), e);
    counting = false;
    if (e || got != block.size()) Die("Device read: " + device.error_text(e));
    if (std::memcmp(into.data(), block.data(), got) != 0) Die("Device read: other bytes");
    if (i == 0) continue;
    counts.push_back(double(allocations));
    sizes.push_back(double(allocatedBytes));
  }
  std::sort(counts.begin(), counts.end());
  std::sort(sizes.begin(), sizes.end());
  // Nine reads less the skipped first leave eight values, so index 4 is the upper of the two
  // middle ones.
  count = counts[counts.size() / 2];
  bytes = sizes[sizes.size() / 2];
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "C.UTF-8");
  std::vector<double> plain, engine;
  for (int pass = 0; pass < kPasses; ++pass) {
    plain.push_back(PlainExchange());
    engine.push_back(EngineExchange());
  }
  Passes("sync.plain_exchange", plain, "us");
  Passes("sync.engine_write_read", engine, "us");
  RatioOfPasses("sync.engine_vs_plain", "sync.engine_write_read", engine, "sync.plain_exchange",
                plain, "<= 1.5");
  double count = 0, bytes = 0;
  ReadAllocations(count, bytes);
  Figure("sync.read_4096_allocations", count, "allocations  (goal <= 2)");
  Figure("sync.read_4096_allocated_bytes", bytes, "bytes");
  return 0;
}
