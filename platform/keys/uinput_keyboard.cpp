#include "platform/keys/uinput_keyboard.h"

#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// What error 60 says when the device cannot be opened: the files that grant access ship
// disabled (see the README's "Key strokes into other applications").
std::string OpenFailure(const char* path, int error) {
  std::string why = std::string("Key strokes cannot be typed: the virtual keyboard device ") +
                    path + " cannot be opened (" + std::strerror(error) + "). ";
  if (error == EACCES || error == EPERM || error == ENOENT || error == ENODEV) {
    why += std::string(
               "Outside an X session keys are typed through it, which only root may use by "
               "default. Granting it lets every program of the user at the seat type into the "
               "session; to grant it, run once: ") +
           UinputKeyboard::AccessCommand();
  } else {
    why += "Check that the kernel has the uinput module";
  }
  return why + ", or switch SendKeyStrokes off.";
}

bool Write(int fd, unsigned short type, unsigned short code, int value) {
  input_event event{};
  event.type = type;
  event.code = code;
  event.value = value;
  for (;;) {
    const ssize_t n = write(fd, &event, sizeof event);
    if (n == static_cast<ssize_t>(sizeof event)) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

}  // namespace

std::string UinputKeyboard::AccessCommand() {
  return "sudo " PORVANE_UINPUT_ACCESS_DIR "/enable-uinput-access";
}

std::unique_ptr<UinputKeyboard> UinputKeyboard::Open(const std::vector<unsigned>& keys,
                                                     std::string& why, const char* path) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    why = OpenFailure(path, errno);
    return nullptr;
  }
  bool made = ioctl(fd, UI_SET_EVBIT, EV_KEY) == 0 && ioctl(fd, UI_SET_EVBIT, EV_SYN) == 0;
  for (const unsigned key : keys) made = made && ioctl(fd, UI_SET_KEYBIT, key) == 0;
  // The kernel keeps about 8 reports for each reader, their size guessed from the axes a device
  // declares: 64 events for a keyboard, 16 characters, which a compositor that stalls for a few
  // milliseconds overruns, losing keys. Relative axes that are never sent and that make no
  // pointer (neither X/Y nor a wheel) give it 128.
  for (const unsigned axis : {REL_Z, REL_RX, REL_RY, REL_RZ, REL_DIAL, REL_MISC}) {
    made = made && ioctl(fd, UI_SET_EVBIT, EV_REL) == 0 && ioctl(fd, UI_SET_RELBIT, axis) == 0;
  }
  uinput_setup setup{};
  setup.id.bustype = BUS_VIRTUAL;
  setup.id.vendor = 0x1209;  // the open-source hardware vendor id, product not claimed
  setup.id.product = 0x0002;
  setup.id.version = 1;
  std::strncpy(setup.name, kName, sizeof setup.name - 1);
  made = made && ioctl(fd, UI_DEV_SETUP, &setup) == 0 && ioctl(fd, UI_DEV_CREATE) == 0;
  if (!made) {
    const int error = errno;
    close(fd);
    why = std::string("Key strokes cannot be typed: the virtual keyboard could not be made on ") +
          path + " (" + std::strerror(error) +
          "). The kernel may be too old for uinput's UI_DEV_SETUP (Linux 4.5 or newer is "
          "needed); or switch SendKeyStrokes off.";
    return nullptr;
  }
  return std::unique_ptr<UinputKeyboard>(new UinputKeyboard(fd));
}

UinputKeyboard::~UinputKeyboard() {
  while (!down_.empty()) Key(down_.back(), false);
  Sync();
  ioctl(fd_, UI_DEV_DESTROY);
  close(fd_);
}

bool UinputKeyboard::Key(unsigned key, bool down) {
  const auto held = std::find(down_.begin(), down_.end(), key);
  if (down && held == down_.end()) down_.push_back(key);
  if (!down && held != down_.end()) down_.erase(held);
  return Write(fd_, EV_KEY, static_cast<unsigned short>(key), down ? 1 : 0);
}

bool UinputKeyboard::Sync() {
  return Write(fd_, EV_SYN, SYN_REPORT, 0);
}
