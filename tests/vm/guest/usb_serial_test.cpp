// USB serial devices through the kernel's real drivers (usb_adapter.h): the port list (the
// library's and porvane2 list's), data both ways, the lock, unplugging while listening,
// AutoReconnect by the node and by the by-id link, a device back under another name, and many
// unplug/plug cycles. The same checks for QEMU's FTDI adapter (Ftdi/...) and a CDC-ACM gadget
// (Acm/...).
#include <porvane2/device.h>
#include <porvane2/ports.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "device/ports/serial_port_list.h"
#include "engine/engine_fixture.h"
#include "engine_on_port.h"
#include "platform/win/codepage.h"
#include "port_probe.h"
#include "support/heap_in_use.h"
#include "support/sanitized.h"
#include "usb_adapter.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct AdapterKind {
  const char* name;
  UsbAdapter* (*get)();
  // As the USB device names itself: maker, product, serial number, vendor and product ids.
  const char *vendor, *product, *serial, *vendorId, *productId;
  // QEMU's FTDI adapter takes a break but never reports its transmitter empty in its status;
  // the gadget's ACM function offers no break (its capabilities leave it out).
  bool takesBreaks, reportsTransmitter;
};

void PrintTo(const AdapterKind& kind, std::ostream* os) {
  *os << kind.name;
}

class UsbSerialTest : public EngineOnPort, public testing::WithParamInterface<AdapterKind> {
 protected:
  void SetUp() override {
    EngineOnPort::SetUp();
    adapter = GetParam().get();
    ASSERT_NE(adapter, nullptr) << "no " << GetParam().name << " in this machine";
    // Plugged back if a failed test before left it out.
    if (!WaitForPath(adapter->ById(), true, seconds(2))) adapter->Plug();
    ASSERT_TRUE(WaitForPath(adapter->ById(), true)) << adapter->ById() << " is not there";
    ASSERT_EQ(CurrentNode(*adapter), adapter->Node());
    ReadFd(adapter->Far(), 1 << 20, milliseconds(0));  // what an earlier test left
  }
  // Listening, blocks cut at CR, and, with `reconnect`, back by itself after an unplug.
  EngineSettings Listening(const std::string& path, bool reconnect) const {
    EngineSettings s = On(Wide(path));
    s.baud = u"115200";
    s.autoReconnect = reconnect;
    s.useDelimiter = true;
    s.includeDelimiter = true;
    s.delimiter = u"\\x0d";
    s.timeoutInfinite = true;
    return s;
  }
  void OpenListening(const std::string& path, bool reconnect) {
    const LONG rc = Open(Listening(path, reconnect));
    ASSERT_EQ(rc, engine_error::kOk) << ErrorText(rc);
    ASSERT_EQ(engine->StartListen(), engine_error::kOk);
  }
  bool WaitForEvents(EventKind kind, std::size_t count, milliseconds limit = seconds(10)) {
    return loop.RunUntil([&] { return loop.Events(kind).size() >= count; }, limit);
  }
  // The device sends `scan`; true when the engine delivered it whole as the last block.
  bool ScanArrives(const std::string& scan) {
    const std::size_t before = loop.Events(EventKind::kData).size();
    if (!WriteFd(adapter->Far(), scan)) return false;
    if (!WaitForEvents(EventKind::kData, before + 1, seconds(5))) return false;
    return Bytes(loop.Events(EventKind::kData).back().text) == scan;
  }

  UsbAdapter* adapter = nullptr;
};

std::string AllByteValues() {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  return all;
}

// The settings dialog's list shows the adapter by its USB strings and serial number, and its
// by-id link; making the list opens neither (opening raises DTR, which resets many boards).
TEST_P(UsbSerialTest, ListedWithItsUsbNamesAndSerialWithoutBeingOpened) {
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, adapter->Node().c_str(), IN_OPEN), 0);
  const std::vector<ports::SerialPortEntry> list = ports::ListSerialPorts();
  char event[4096];
  EXPECT_LT(read(watch, event, sizeof event), 0) << "the listing opened " << adapter->Node();
  close(watch);
  const ports::SerialPortEntry node{adapter->Node(), adapter->Label()};
  const ports::SerialPortEntry byId{adapter->ById(), adapter->ByIdName()};
  std::string shown;
  for (const ports::SerialPortEntry& e : list) shown += e.path + " = " + e.label + "\n";
  EXPECT_NE(std::find(list.begin(), list.end(), node), list.end()) << shown;
  EXPECT_NE(std::find(list.begin(), list.end(), byId), list.end()) << shown;
}

// The library's list gives the same port with the USB device's own names and ids, and its by-id
// link as an entry of its own that leads to it.
TEST_P(UsbSerialTest, TheLibrarysListGivesTheUsbNamesIdsAndByIdLink) {
  const AdapterKind& k = GetParam();
  const std::vector<porvane2::PortInfo> list = porvane2::list_ports();
  auto find = [&](const std::string& path) {
    return std::find_if(list.begin(), list.end(),
                        [&](const porvane2::PortInfo& p) { return p.path == path; });
  };
  const std::string name = adapter->Node().substr(5);
  for (const std::string& path : {adapter->Node(), adapter->ById()}) {
    SCOPED_TRACE(path);
    const auto p = find(path);
    ASSERT_NE(p, list.end());
    EXPECT_EQ(p->kind, path == adapter->Node() ? porvane2::PortInfo::Kind::port
                                               : porvane2::PortInfo::Kind::by_id_link);
    EXPECT_EQ(p->name, name);
    EXPECT_EQ(p->usb_vendor, k.vendor);
    EXPECT_EQ(p->usb_product, k.product);
    EXPECT_EQ(p->usb_serial, k.serial);
    EXPECT_EQ(p->usb_vendor_id, k.vendorId);
    EXPECT_EQ(p->usb_product_id, k.productId);
    EXPECT_EQ(p->by_id, adapter->ByIdName());
    EXPECT_FALSE(p->system_console);
  }
  EXPECT_EQ(find(adapter->Node())->label, adapter->Label());
  EXPECT_EQ(find(adapter->ById())->label, adapter->ByIdName());
}

// What a command printed on its standard output, and its exit status.
struct CommandRun {
  std::string out;
  int status = -1;
};

CommandRun RunCommand(const std::string& command) {
  CommandRun run;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) run.out.append(buffer, n);
    const int status = pclose(p);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return run;
}

// The line of `text` that starts with `start`, without its end (and a JSON array's comma).
std::string LineStarting(const std::string& text, const std::string& start) {
  const std::size_t at = text.find("\n" + start);
  if (at == std::string::npos) return "";
  std::string line = text.substr(at + 1, text.find('\n', at + 1) - at - 1);
  if (!line.empty() && line.back() == ',') line.pop_back();
  return line;
}

// porvane2 list, as a user runs it: the adapter's node and by-id link with its USB names, ids and
// serial number, the console marked, as text and as JSON; neither listing opens any port.
TEST_P(UsbSerialTest, TheCommandLinesListShowsTheAdapterAndOpensNoPort) {
  const AdapterKind& k = GetParam();
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  std::string watched;
  for (const porvane2::PortInfo& p : porvane2::list_ports()) {
    if (p.kind != porvane2::PortInfo::Kind::port) continue;  // a link opens its port
    ASSERT_GE(inotify_add_watch(watch, p.path.c_str(), IN_OPEN), 0) << p.path;
    watched += " " + p.path;
  }
  ASSERT_NE(watched.find(adapter->Node()), std::string::npos) << watched;
  ASSERT_NE(watched.find("/dev/ttyS0"), std::string::npos) << watched;
  const CommandRun text = RunCommand(PORVANE_BINARY_DIR "/porvane2 list");
  const CommandRun json = RunCommand(PORVANE_BINARY_DIR "/porvane2 list --json");
  char event[4096];
  EXPECT_LT(read(watch, event, sizeof event), 0) << "the listing opened one of" << watched;
  close(watch);
  ASSERT_EQ(text.status, 0);
  ASSERT_EQ(json.status, 0);

  const std::string usb =
      std::string("  usb ") + k.vendorId + ":" + k.productId + "  serial " + k.serial;
  const std::string shown = "\n" + text.out;
  EXPECT_EQ(LineStarting(shown, adapter->Node() + "  "),
            adapter->Node() + "  " + adapter->Label() + usb + "  by-id " + adapter->ByIdName())
      << text.out;
  EXPECT_EQ(LineStarting(shown, adapter->ById() + "  "),
            adapter->ById() + "  " + adapter->ByIdName() + usb)
      << text.out;
  EXPECT_EQ(LineStarting(shown, "/dev/ttyS0  "), "/dev/ttyS0  ttyS0 (system console)  console")
      << text.out;

  const std::string name = adapter->Node().substr(5);
  const auto object = [&](const std::string& path, const char* kind, const std::string& label) {
    return " {\"path\": \"" + path + "\", \"label\": \"" + label + "\", \"kind\": \"" + kind +
           "\", \"name\": \"" + name + "\", \"usb_vendor\": \"" + k.vendor +
           "\", \"usb_product\": \"" + k.product + "\", \"usb_serial\": \"" + k.serial +
           "\", \"usb_vendor_id\": \"" + k.vendorId + "\", \"usb_product_id\": \"" + k.productId +
           "\", \"by_id\": \"" + adapter->ByIdName() + "\", \"system_console\": false}";
  };
  EXPECT_EQ(json.out.rfind("[\n", 0), 0u) << json.out;
  EXPECT_EQ(json.out.substr(json.out.size() - 4), "}\n]\n") << json.out;
  EXPECT_EQ(LineStarting(json.out, " {\"path\": \"" + adapter->Node() + "\""),
            object(adapter->Node(), "port", adapter->Label()))
      << json.out;
  EXPECT_EQ(LineStarting(json.out, " {\"path\": \"" + adapter->ById() + "\""),
            object(adapter->ById(), "by-id", adapter->ByIdName()))
      << json.out;
  const std::string console = LineStarting(json.out, " {\"path\": \"/dev/ttyS0\"");
  EXPECT_NE(console.find("\"kind\": \"port\", \"name\": \"ttyS0\""), std::string::npos) << console;
  EXPECT_NE(console.find("\"system_console\": true}"), std::string::npos) << console;
}

// The library's line calls through the adapter's driver: the lines read and set, a break taken
// or refused as not supported, drain waiting for the transmitter or saying that it never
// reported, and a flush of both queues.
TEST_P(UsbSerialTest, TheLibrarysLineCallsWorkOrSayWhatTheAdapterLacks) {
  using namespace std::chrono_literals;
  const AdapterKind& k = GetParam();
  porvane2::Settings settings;
  settings.connection = porvane2::SerialSettings{.device = adapter->Node()};
  porvane2::Device device(settings);
  std::error_code e = device.open();
  ASSERT_FALSE(e) << device.error_text(e);
  porvane2::ModemLines lines;
  e = device.modem_lines(lines);
  EXPECT_FALSE(e) << device.error_text(e);
  e = device.set_dtr(false);
  EXPECT_FALSE(e) << device.error_text(e);
  e = device.set_rts(true);
  EXPECT_FALSE(e) << device.error_text(e);

  const auto start = std::chrono::steady_clock::now();
  e = device.send_break(100ms);
  if (k.takesBreaks) {
    EXPECT_FALSE(e) << device.error_text(e);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
  } else {
    EXPECT_EQ(e, porvane2::errc::line_control_failed);
    EXPECT_NE(device.error_text(e).find("Sending a break on \"" + adapter->Node() +
                                        "\" failed (Operation not supported)"),
              std::string::npos)
        << device.error_text(e);
  }

  std::error_code w;
  ASSERT_EQ(device.write(std::as_bytes(std::span("sent", 4)), 1s, w), 4u);
  EXPECT_EQ(ReadFd(adapter->Far(), 4, seconds(3)), "sent");
  e = device.drain(k.reportsTransmitter ? 3s : 200ms);
  if (k.reportsTransmitter) {
    EXPECT_FALSE(e) << device.error_text(e);
  } else {
    // Before, "0 bytes of output were still waiting", as if the device took no data.
    EXPECT_EQ(e, porvane2::errc::drain_timeout);
    EXPECT_NE(device.error_text(e).find("output queue of \"" + adapter->Node() +
                                        "\" is empty, but its transmitter had not reported"),
              std::string::npos)
        << device.error_text(e);
  }

  ASSERT_TRUE(WriteFd(adapter->Far(), "old"));
  std::this_thread::sleep_for(200ms);
  e = device.flush(porvane2::Device::Queue::both);
  EXPECT_FALSE(e) << device.error_text(e);
  ASSERT_TRUE(WriteFd(adapter->Far(), "new"));
  std::vector<std::byte> got(16);
  const std::size_t n = device.read_some(got, 3s, w);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.data()), n), "new");
}

// Every byte value both ways, by Read and Write and while listening.
TEST_P(UsbSerialTest, EveryByteValueBothWaysByReadWriteAndListening) {
  EngineSettings s = On(Wide(adapter->Node()));
  s.baud = u"115200";
  ASSERT_EQ(Open(s), engine_error::kOk);
  const std::string all = AllByteValues();
  WriteBytes(all);
  EXPECT_EQ(Printable(ReadFd(adapter->Far(), all.size(), seconds(5))), Printable(all));
  ASSERT_TRUE(WriteFd(adapter->Far(), all));
  EXPECT_EQ(Printable(ReadBytes(256, 5000)), Printable(all));

  ASSERT_EQ(engine->StartListen(), engine_error::kOk);
  ASSERT_TRUE(WriteFd(adapter->Far(), all));
  EXPECT_EQ(Printable(ListenedBytes(all.size(), seconds(5))), Printable(all));
  WriteBytes(all);
  EXPECT_EQ(Printable(ReadFd(adapter->Far(), all.size(), seconds(5))), Printable(all));
}

TEST_P(UsbSerialTest, ASecondOpenerIsRefusedByTheLock) {
  ASSERT_EQ(Open(On(Wide(adapter->Node()))), engine_error::kOk);
  PollLoop otherLoop;
  ControlEngine other(&otherLoop);
  other.Configure(On(Wide(adapter->ById())));
  EXPECT_EQ(other.Open(), engine_error::kDeviceInUse);
}

// Unplugged while listening: OnError 52 and OnClose once each, then nothing; no CPU spent
// waiting and no descriptor left.
TEST_P(UsbSerialTest, UnplugWhileListeningIsReportedOnceAndLeavesNothing) {
  const int descriptors = OpenDescriptors();
  OpenListening(adapter->Node(), /*reconnect=*/false);
  ASSERT_TRUE(ScanArrives("before\r"));
  ASSERT_TRUE(adapter->Unplug());
  EXPECT_TRUE(WaitForEvents(EventKind::kClose, 1));
  const double cpu0 = CpuMs();
  loop.RunFor(seconds(1));
  EXPECT_LT(CpuMs() - cpu0, 300) << "the engine spins after the unplug";
  ASSERT_EQ(loop.Events(EventKind::kError).size(), 1u);
  EXPECT_EQ(loop.Events(EventKind::kError)[0].number, engine_error::kDisconnected);
  EXPECT_EQ(loop.Events(EventKind::kClose).size(), 1u);
  EXPECT_FALSE(engine->IsOpen());
  EXPECT_EQ(loop.WatchCount(), 0u);
  ASSERT_TRUE(adapter->Plug());
  EXPECT_EQ(OpenDescriptors(), descriptors) << "the far side's descriptor is as before";
}

// AutoReconnect opens the device again by the path the user chose, the node or its by-id link:
// OnReconnect, and listening goes on.
TEST_P(UsbSerialTest, AutoReconnectOpensItAgainByThePathChosen) {
  for (const std::string& path : {adapter->Node(), adapter->ById()}) {
    SCOPED_TRACE(path);
    loop.events.clear();
    OpenListening(path, /*reconnect=*/true);
    ASSERT_TRUE(adapter->Unplug());
    ASSERT_TRUE(WaitForEvents(EventKind::kError, 1));
    EXPECT_EQ(loop.Events(EventKind::kError)[0].number, engine_error::kDisconnected);
    ASSERT_TRUE(adapter->Plug());
    ASSERT_TRUE(WaitForEvents(EventKind::kReconnect, 1)) << "not reopened";
    EXPECT_TRUE(engine->IsOpen());
    EXPECT_TRUE(ScanArrives("back again\r"));
    engine->Close();
  }
}

// Back while an old descriptor still held the node: the kernel gives it the next name (ttyUSB1,
// ttyACM1). Chosen by its by-id link, it is found there at once. Chosen by the old node, it is
// waited for, without spinning and opening nothing else, until it is back under that name.
TEST_P(UsbSerialTest, BackUnderAnotherNameWhileTheOldDescriptorIsHeld) {
  for (const bool byId : {true, false}) {
    SCOPED_TRACE(byId ? "chosen by its by-id link" : "chosen by its node");
    loop.events.clear();
    OpenListening(byId ? adapter->ById() : adapter->Node(), /*reconnect=*/true);
    {
      PortProbe held(adapter->Node());
      ASSERT_TRUE(held.IsOpen());
      ASSERT_TRUE(adapter->Unplug());
      ASSERT_TRUE(adapter->Plug());
      ASSERT_TRUE(WaitForPath(adapter->ById(), true));
      EXPECT_NE(CurrentNode(*adapter), adapter->Node()) << "came back under the old name";
      if (byId) {
        ASSERT_TRUE(WaitForEvents(EventKind::kReconnect, 1)) << "not found by its by-id link";
        EXPECT_TRUE(ScanArrives("renamed\r"));
      } else {
        const double cpu0 = CpuMs();
        loop.RunFor(seconds(1));
        EXPECT_LT(CpuMs() - cpu0, 300) << "the engine spins waiting";
        EXPECT_FALSE(engine->IsOpen());
        EXPECT_TRUE(loop.Events(EventKind::kReconnect).empty()) << "opened another device";
      }
    }
    // With the old descriptor gone, the next plug takes the first name again.
    ASSERT_TRUE(adapter->Unplug());
    ASSERT_TRUE(adapter->Plug());
    ASSERT_TRUE(WaitForPath(adapter->ById(), true));
    EXPECT_EQ(CurrentNode(*adapter), adapter->Node());
    ASSERT_TRUE(WaitForEvents(EventKind::kReconnect, byId ? 2 : 1)) << "not back by its name";
    EXPECT_TRUE(ScanArrives("first name again\r"));
    engine->Close();
  }
}

// 100 unplug and plug cycles under AutoReconnect: every one reported and reopened, and no growth
// of descriptors, memory or CPU per cycle from the first ten to the last; heap in use is counted
// from cycle 20, once the engine's spare buffers for events (at most 64 of each kind, 4 KiB) are
// all taken. The test's own record of the events has its room from the start.
TEST_P(UsbSerialTest, HundredUnplugPlugCyclesLeaveNoGrowth) {
  constexpr std::size_t kCycles = 100;
  OpenListening(adapter->Node(), /*reconnect=*/true);
  loop.keepText = false;
  loop.events.reserve(loop.events.size() + 3 * kCycles + 16);  // OnError, OnClose, OnReconnect
  int descriptors = 0;
  long memoryKiB = 0;
  std::size_t heapBytes = 0;
  double firstCpu = 0, cpu = CpuMs();
  using Clock = std::chrono::steady_clock;
  Clock::duration unplugging{}, plugging{}, reopening{};
  for (std::size_t cycle = 1; cycle <= kCycles; ++cycle) {
    const auto t0 = Clock::now();
    ASSERT_TRUE(adapter->Unplug()) << "cycle " << cycle;
    ASSERT_TRUE(WaitForEvents(EventKind::kError, cycle)) << "cycle " << cycle;
    const auto t1 = Clock::now();
    ASSERT_TRUE(adapter->Plug()) << "cycle " << cycle;
    const auto t2 = Clock::now();
    ASSERT_TRUE(WaitForEvents(EventKind::kReconnect, cycle)) << "cycle " << cycle;
    unplugging += t1 - t0;
    plugging += t2 - t1;
    reopening += Clock::now() - t2;
    if (cycle == 10) {
      descriptors = OpenDescriptors();
      memoryKiB = ResidentKiB();
      firstCpu = CpuMs() - cpu;
    }
    if (cycle == 20) heapBytes = HeapInUseBytes();
    if (cycle == 90) cpu = CpuMs();
  }
  const double lastCpu = CpuMs() - cpu;
  auto ms = [](Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count() / 100;
  };
  std::printf("per cycle: unplug and its OnError %lld ms, plug %lld ms, reopen %lld ms\n",
              static_cast<long long>(ms(unplugging)), static_cast<long long>(ms(plugging)),
              static_cast<long long>(ms(reopening)));
  EXPECT_EQ(OpenDescriptors(), descriptors);
  // Under AddressSanitizer freed memory waits in a quarantine: resident pages are not ours.
  if (!kSanitized) {
    EXPECT_LT(ResidentKiB() - memoryKiB, 512) << "KiB more after 90 more cycles";
  }
  const auto heapGrowth =
      static_cast<long long>(HeapInUseBytes()) - static_cast<long long>(heapBytes);
  std::printf("heap in use after 80 more cycles: %+lld bytes\n", heapGrowth);
  EXPECT_LT(heapGrowth, 2048) << "bytes of heap more after 80 more cycles";
  EXPECT_LT(lastCpu, firstCpu * 2 + 100)
      << "ms of CPU for the last ten cycles, against " << firstCpu << " for the first";
  EXPECT_EQ(loop.Events(EventKind::kError).size(), kCycles);
  loop.keepText = true;
  EXPECT_TRUE(ScanArrives("still there\r"));
}

INSTANTIATE_TEST_SUITE_P(Ftdi, UsbSerialTest,
                         testing::Values(AdapterKind{"FTDI adapter", FtdiAdapter, "QEMU",
                                                     "QEMU USB SERIAL", "PV0001", "0403", "6001",
                                                     true, false}),
                         [](const auto&) { return std::string("FtdiSio"); });
INSTANTIATE_TEST_SUITE_P(Acm, UsbSerialTest,
                         testing::Values(AdapterKind{"CDC-ACM gadget", AcmGadget, "Porvane Test",
                                                     "Scanner", "SC0001", "1209", "0001", false,
                                                     true}),
                         [](const auto&) { return std::string("CdcAcm"); });

}  // namespace
