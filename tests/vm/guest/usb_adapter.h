// A USB serial device the tests plug and unplug, with its far side (what the device itself would
// send and receive) as a descriptor in the guest:
// - QEMU's FTDI adapter (usb-serial on xHCI, driver ftdi_sio): unplugged and plugged back by the
//   host over QMP; its far side relayed by vm_machine to the virtio port ftdi.far;
// - a CDC-ACM device made by the kernel's USB gadget framework (configfs, usb_f_acm on
//   dummy_hcd, driver cdc_acm): unplugged by unbinding the gadget from its controller, plugged
//   back by binding it again; its far side is the gadget's /dev/ttyGS0, in raw mode.
#pragma once

#include <chrono>
#include <memory>
#include <string>

class UsbAdapter {
 public:
  virtual ~UsbAdapter() = default;
  std::string Node() const { return "/dev/" + name_; }  // as first plugged
  std::string ById() const { return "/dev/serial/by-id/" + byIdName_; }
  const std::string& ByIdName() const { return byIdName_; }
  const std::string& Label() const { return label_; }  // in the settings dialog's port list
  int Far() const { return far_; }                     // -1 while unplugged, for the gadget
  // Each returns once the device node is gone, or there again with its by-id link: false when
  // it is not in time.
  virtual bool Unplug() = 0;
  virtual bool Plug() = 0;

 protected:
  UsbAdapter(std::string name, std::string byIdName, std::string label)
      : name_(std::move(name)), byIdName_(std::move(byIdName)), label_(std::move(label)) {}

  std::string name_, byIdName_, label_;
  int far_ = -1;
};

// The one of each kind this machine has, set up at first use; null when it has none.
UsbAdapter* FtdiAdapter();
UsbAdapter* AcmGadget();
// A CDC-ACM gadget with these USB strings, for a machine that has no AcmGadget(): the one
// controller takes one gadget at a time. Null when the machine has no gadget framework.
std::unique_ptr<UsbAdapter> NewAcmGadget(const std::string& maker, const std::string& product,
                                         const std::string& serial);

// Waits until `path` exists (or no longer does); false when `limit` passed first.
bool WaitForPath(const std::string& path, bool exists,
                 std::chrono::milliseconds limit = std::chrono::seconds(10));
// The name the adapter's USB device has now under /dev (ttyUSB1 when it came back while the old
// ttyUSB0 was still held), from its /dev/serial/by-id link; empty when there is none.
std::string CurrentNode(const UsbAdapter& adapter);
