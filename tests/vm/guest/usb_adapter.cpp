#include "usb_adapter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "host_control.h"

namespace fs = std::filesystem;

bool WaitForPath(const std::string& path, bool exists, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    std::error_code ec;
    if (fs::exists(path, ec) == exists) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string CurrentNode(const UsbAdapter& adapter) {
  std::error_code ec;
  const fs::path target = fs::read_symlink(adapter.ById(), ec);
  return ec ? std::string() : "/dev/" + target.filename().string();
}

namespace {

class Ftdi final : public UsbAdapter {
 public:
  // QEMU names the adapter "QEMU" "QEMU USB SERIAL"; vm_machine gives it the serial PV0001.
  Ftdi()
      : UsbAdapter("ttyUSB0", "usb-QEMU_QEMU_USB_SERIAL_PV0001-if00-port0",
                   "QEMU QEMU USB SERIAL (ttyUSB0, serial PV0001)") {
    // Opened once for good: the virtio port drops what comes while nobody holds it open. So is
    // the control port, so that the tests' counts of descriptors do not see it come.
    far_ = open(VirtioPort("ftdi.far").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    AskHost("hello");
  }
  bool Unplug() override {
    const std::string node = CurrentNode(*this);
    return AskHost("ftdi-unplug") == "ok" && WaitForPath(node.empty() ? Node() : node, false);
  }
  bool Plug() override { return AskHost("ftdi-plug") == "ok" && WaitForPath(ById(), true); }
};

std::string Underscored(std::string text) {
  for (char& c : text) {
    if (c == ' ') c = '_';
  }
  return text;
}

void WriteFile(const fs::path& file, const std::string& text) {
  std::ofstream out(file);
  out << text;
}

class Gadget final : public UsbAdapter {
 public:
  // By-id name and label as udev and the port list make them from the USB strings.
  Gadget(const std::string& maker, const std::string& product, const std::string& serial)
      : UsbAdapter("ttyACM0",
                   "usb-" + Underscored(maker) + "_" + Underscored(product) + "_" +
                       Underscored(serial) + "-if00",
                   maker + " " + product + " (ttyACM0, serial " + serial + ")") {
    // pid.codes' test product id: for tests that never leave the machine.
    const fs::path g = kGadget;
    fs::create_directories(g / "strings/0x409");
    WriteFile(g / "idVendor", "0x1209");
    WriteFile(g / "idProduct", "0x0001");
    WriteFile(g / "strings/0x409/manufacturer", maker);
    WriteFile(g / "strings/0x409/product", product);
    WriteFile(g / "strings/0x409/serialnumber", serial);
    fs::create_directories(g / "configs/c.1");
    fs::create_directories(g / "functions/acm.usb0");
    std::error_code ec;
    fs::create_directory_symlink(g / "functions/acm.usb0", g / "configs/c.1/acm.usb0", ec);
    for (const auto& udc : fs::directory_iterator("/sys/class/udc", ec)) {
      udc_ = udc.path().filename().string();
    }
    Plug();
  }
  ~Gadget() override {
    if (far_ >= 0) close(far_);
  }
  // Unplugged, the gadget's tty is hung up: it is closed here and opened anew at the plug.
  bool Unplug() override {
    const std::string node = CurrentNode(*this);
    if (far_ >= 0) close(far_);
    far_ = -1;
    WriteFile(fs::path(kGadget) / "UDC", "\n");
    return WaitForPath(node.empty() ? Node() : node, false);
  }
  bool Plug() override {
    WriteFile(fs::path(kGadget) / "UDC", udc_ + "\n");
    if (!WaitForPath(ById(), true)) return false;
    far_ = open("/dev/ttyGS0", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios t{};
    tcgetattr(far_, &t);
    cfmakeraw(&t);
    return tcsetattr(far_, TCSANOW, &t) == 0;
  }

 private:
  static constexpr const char* kGadget = "/sys/kernel/config/usb_gadget/scanner";
  std::string udc_;
};

template <class Kind, class... Args>
UsbAdapter* Once(bool present, const Args&... args) {
  static std::unique_ptr<UsbAdapter> adapter = present ? std::make_unique<Kind>(args...) : nullptr;
  return adapter.get();
}

bool HaveGadgets() {
  std::error_code ec;
  return fs::exists("/sys/kernel/config/usb_gadget", ec);
}

}  // namespace

UsbAdapter* FtdiAdapter() {
  return Once<Ftdi>(!VirtioPort("ftdi.far").empty());
}

UsbAdapter* AcmGadget() {
  return Once<Gadget>(HaveGadgets(), std::string("Porvane Test"), std::string("Scanner"),
                      std::string("SC0001"));
}

std::unique_ptr<UsbAdapter> NewAcmGadget(const std::string& maker, const std::string& product,
                                         const std::string& serial) {
  return HaveGadgets() ? std::make_unique<Gadget>(maker, product, serial) : nullptr;
}
