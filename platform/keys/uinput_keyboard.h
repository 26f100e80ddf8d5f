// A virtual keyboard made through the kernel's uinput device: what it presses, the compositor
// or the console reads like any other keyboard and turns into text with the session's keymap.
// Nothing stays pressed: each call releases what it pressed, and so does the destructor.
#pragma once

#include <memory>
#include <string>
#include <vector>

class UinputKeyboard {
 public:
  static constexpr const char* kDevice = "/dev/uinput";
  // The name the device shows (in /proc/bus/input/devices, libinput, the compositor).
  static constexpr const char* kName = "Porvane2 virtual keyboard";
  // Turns on the shipped udev rule and module list that let the user at the seat use kDevice.
  static std::string AccessCommand();

  // Creates a keyboard with `keys` (KEY_* codes) on `path`. Null, with `why` saying why and
  // what to do, when the device cannot be opened or made.
  static std::unique_ptr<UinputKeyboard> Open(const std::vector<unsigned>& keys, std::string& why,
                                              const char* path = kDevice);
  ~UinputKeyboard();
  UinputKeyboard(const UinputKeyboard&) = delete;
  UinputKeyboard& operator=(const UinputKeyboard&) = delete;

  // Presses (down) or releases `key`; readers see it with the next Sync.
  bool Key(unsigned key, bool down);
  // Ends a report: what was pressed and released since the last one goes to the readers.
  bool Sync();

 private:
  explicit UinputKeyboard(int fd) : fd_(fd) {}

  int fd_;
  std::vector<unsigned> down_;
};
