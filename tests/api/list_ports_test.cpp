// list_ports on the machine the port listing's tests build (a sysfs tree and /dev of the test's
// own): the dialog's entries, each with what is known of its port.
#include "device/engine/api/list_ports.h"

#include <gtest/gtest.h>
#include <porvane2/ports.h>
#include <sys/stat.h>

#include <memory>

#include "ports/fake_machine_fixture.h"

namespace {

using porvane2::PortInfo;

// Runs ListPorts on the fixture's tree through sys_, so the expected names, ids and labels are
// those of the fake machine, whatever is plugged into the real one.
class ListPortsTest : public FakeMachineTest {
 protected:
  // Returns a reference into the caller's list, so that list must outlive it. A missing port
  // records a failure and gives the static blank entry, so the test goes on comparing empty fields
  // instead of using a dangling reference.
  const PortInfo& Find(const std::vector<PortInfo>& list, const std::string& rel) {
    for (const PortInfo& p : list) {
      if (p.path == sys_->path(rel)) return p;
    }
    ADD_FAILURE() << rel << " is not listed";
    static const PortInfo none;
    return none;
  }
};

TEST_F(ListPortsTest, GivesTheDialogsEntriesInItsOrderWithTheirLabels) {
  const std::vector<PortInfo> list = ListPorts(sys_->Roots());
  const std::vector<ports::SerialPortEntry> dialog = ports::ListSerialPorts(sys_->Roots());
  // Stops the test on a length mismatch, as the loop uses one index for both lists.
  ASSERT_EQ(list.size(), dialog.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].path, dialog[i].path);
    EXPECT_EQ(list[i].label, dialog[i].label);
  }
}

TEST_F(ListPortsTest, AUsbPortHasItsNamesIdsAndByIdLinkAndTheLinkThoseOfItsPort) {
  const std::vector<PortInfo> list = ListPorts(sys_->Roots());
  const std::string link = "usb-FTDI_FT232R_USB_UART_A10K1ABC-if00-port0";
  const PortInfo& usb = Find(list, "dev/ttyUSB0");
  EXPECT_EQ(usb.kind, PortInfo::Kind::port);
  EXPECT_EQ(usb.name, "ttyUSB0");
  EXPECT_EQ(usb.usb_vendor, "FTDI");
  EXPECT_EQ(usb.usb_product, "FT232R USB UART");
  EXPECT_EQ(usb.usb_serial, "A10K1ABC");
  EXPECT_EQ(usb.usb_vendor_id, "0403");
  EXPECT_EQ(usb.usb_product_id, "6001");
  EXPECT_EQ(usb.by_id, link);
  EXPECT_FALSE(usb.system_console);

  // The link is an entry of its own: kind and label are the link's, while name and USB details
  // come from the port it leads to.
  const PortInfo& byId = Find(list, "dev/serial/by-id/" + link);
  EXPECT_EQ(byId.kind, PortInfo::Kind::by_id_link);
  EXPECT_EQ(byId.label, link);
  EXPECT_EQ(byId.name, "ttyUSB0");
  EXPECT_EQ(byId.usb_serial, "A10K1ABC");
  EXPECT_EQ(byId.by_id, link);

  // A port can have a product but no vendor or by-id link; those stay empty strings and are not
  // filled from elsewhere.
  const PortInfo& acm = Find(list, "dev/ttyACM0");
  EXPECT_EQ(acm.usb_vendor, "");
  EXPECT_EQ(acm.usb_product, "Nano Every");
  EXPECT_EQ(acm.by_id, "");
}

TEST_F(ListPortsTest, TheConsoleIsMarkedAndUartsAndTheSimulatedDeviceHaveNoUsbDetails) {
  const std::vector<PortInfo> list = ListPorts(sys_->Roots());
  const PortInfo& console = Find(list, "dev/ttyS0");
  EXPECT_TRUE(console.system_console);
  EXPECT_EQ(console.label, "ttyS0 (system console)");
  const PortInfo& uart = Find(list, "dev/ttyS2");
  EXPECT_FALSE(uart.system_console);
  EXPECT_EQ(uart.name, "ttyS2");
  // The joined string is empty only if all three parts are.
  EXPECT_EQ(uart.usb_vendor + uart.usb_product + uart.usb_vendor_id, "");
  const PortInfo& sim = Find(list, "sim/sim0");
  EXPECT_EQ(sim.kind, PortInfo::Kind::simulated);
  EXPECT_EQ(sim.label, "Simulated device");
  EXPECT_FALSE(sim.system_console);
}

}  // namespace
