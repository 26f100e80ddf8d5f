// Latency: one byte written on the device's side until the reader has it, for a plain
// poll-and-read loop, for the engine's OnData on the benchmark's own loop (blocks of one byte),
// and for the window: the sample's TForm1 under X, its PorvaneOnData appending the byte to
// lbData, through the program's own event loop. Five passes of 2,000 bytes each, interleaved.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <vector>

#include "common/figures.h"
#include "common/percentiles.h"
#include "common/poll_host.h"
#include "common/pty_link.h"
#include "device/control_engine.h"
#include "device/porvane2.h"
#include "platform/win/codepage.h"
#include "ui/PorvaneSample.h"

namespace {

constexpr int kBytes = 2000;
constexpr int kPasses = 5;

// Cycles through 90 printable characters: 89 gives 'z' and 90 gives '!' again. Neighbouring bytes
// always differ, so a byte delivered twice fails the callers' checks.
char ByteFor(int i) {
  return static_cast<char>('!' + i % 90);
}

void WriteByte(int fd, char c) {
  if (write(fd, &c, 1) != 1) Die("writing a byte to the pty master failed");
}

// The baseline for the other two paths. Writing and reading share one thread, so a sample covers
// the write, the pty and the return from poll, with no engine or toolkit in between.
std::vector<double> PlainLatencies() {
  PtyLink link;
  const int fd = link.OpenSlaveRaw();
  std::vector<double> us;
  us.reserve(kBytes);
  for (int i = 0; i < kBytes; ++i) {
    const long long start = NowNs();
    WriteByte(link.master, ByteFor(i));
    char got = 0;
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) Die("plain loop: a byte did not arrive");
      // The descriptor is non-blocking, so a read that finds nothing returns at once and the loop
      // polls again; that time still counts towards this byte.
      if (read(fd, &got, 1) == 1) break;
    }
    // Taken before the byte is checked, which keeps the comparison out of the sample; 25,000 ns is
    // stored as 25 us.
    us.push_back((NowNs() - start) / 1e3);
    if (got != ByteFor(i)) Die("plain loop: a wrong byte arrived");
  }
  close(fd);
  return us;
}

// The callback gathers every block into got, so after byte i it must hold exactly i + 1 units: the
// wait ends once that size is reached, and the check then rejects a surplus or a wrong last unit.
// The engine is declared after host and got, so it is destroyed before them.
std::vector<double> EngineLatencies() {
  PtyLink link;
  PollHost host;
  std::u16string got;
  host.onData = [&](std::u16string_view block) { got.append(block); };
  ControlEngine engine(&host);
  ControlSettings s;
  s.device = link.Device();
  s.noOfBytes = 1;
  s.timeout = 1000;
  engine.Configure(s);
  if (LONG rc = engine.Open()) Die("engine Open: " + WideToAnsi(engine.TranslateErrorNo(rc)));
  if (LONG rc = engine.StartListen())
    Die("StartListen: " + WideToAnsi(engine.TranslateErrorNo(rc)));
  std::vector<double> us;
  us.reserve(kBytes);
  for (int i = 0; i < kBytes; ++i) {
    const long long start = NowNs();
    WriteByte(link.master, ByteFor(i));
    const std::size_t want = static_cast<std::size_t>(i) + 1;
    if (!host.RunUntil([&] { return got.size() >= want; }, std::chrono::seconds(2))) {
      Die("engine: a byte did not arrive as OnData");
    }
    us.push_back((NowNs() - start) / 1e3);
    if (got.size() != want || got.back() != static_cast<unsigned char>(ByteFor(i))) {
      Die("engine: a wrong byte arrived");
    }
  }
  engine.Close();
  return us;
}

// The window's own path: the device's byte through the toolkit's event loop, the control's
// OnData and PorvaneOnData into lbData.
std::vector<double> WindowLatencies(TForm1& form) {
  // The form is shared by all passes while the pty is new in each, so the device path is set again
  // before the open click, and the device is closed before link goes away.
  PtyLink link;
  form.PV2->SetIOType(3);
  form.PV2->SetDevice(link.Device());
  form.btnOpenClick(&form);
  if (!form.PV2->IsOpen()) Die("the window did not open the device");
  form.PV2->SetTimeout_Infinite(false);
  form.PV2->SetNoOfBytes(1);
  if (form.PV2->ControlInterface()->StartListen() != 0) Die("the window did not start listening");
  TListBox& list = *form.lbData;
  // Entries left from an earlier pass would satisfy Count() > i at once and give false times;
  // starting from an empty list, entry i is byte i.
  list.Items().Clear();
  std::vector<double> us;
  us.reserve(kBytes);
  for (int i = 0; i < kBytes; ++i) {
    const long long start = NowNs();
    WriteByte(link.master, ByteFor(i));
    if (!Application->WaitUntil([&] { return list.Items().Count() > i; }, 2000))
      Die("window: a byte did not arrive in lbData");
    us.push_back((NowNs() - start) / 1e3);
    if (list.Items().View(i) != std::string(1, ByteFor(i))) Die("window: a wrong byte arrived");
  }
  form.btnStopListenClick(&form);
  form.btnCloseClick(&form);
  return us;
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "C.UTF-8");
  Application->Initialize();
  Application->CreateForm(Form1);
  TForm1& form = *Form1;
  if (!std::getenv("BENCH_HIDDEN")) form.Show();
  // The predicate never holds, so only the time limit ends this wait.
  Application->WaitUntil([] { return false; }, 300);  // mapped and activated

  std::vector<double> p50, p99, e50, e99, w50, w99;
  // Each pass adds one median and one 99th percentile per path, so equal indexes in the six
  // vectors belong to the same pass. With 2,000 samples, about 20 lie above p99.
  for (int pass = 0; pass < kPasses; ++pass) {
    const std::vector<double> plain = PlainLatencies();
    const std::vector<double> engine = EngineLatencies();
    const std::vector<double> window = WindowLatencies(form);
    p50.push_back(Percentile(plain, 50));
    p99.push_back(Percentile(plain, 99));
    e50.push_back(Percentile(engine, 50));
    e99.push_back(Percentile(engine, 99));
    w50.push_back(Percentile(window, 50));
    w99.push_back(Percentile(window, 99));
  }
  Passes("latency.plain_loop_p50", p50, "us");
  Passes("latency.plain_loop_p99", p99, "us");
  Passes("latency.engine_p50", e50, "us");
  Passes("latency.engine_p99", e99, "us");
  Passes("latency.window_p50", w50, "us");
  Passes("latency.window_p99", w99, "us");
  DifferenceOfPasses("latency.engine_p99_minus_plain", "latency.engine_p99", e99,
                     "latency.plain_loop_p99", p99, "us", "<= 100");
  DifferenceOfPasses("latency.window_p99_minus_plain", "latency.window_p99", w99,
                     "latency.plain_loop_p99", p99, "us", "<= 50");
  return 0;
}
