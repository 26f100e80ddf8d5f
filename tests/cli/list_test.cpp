// porvane2 list: the ports of a sysfs tree and /dev of the test's own, as text and as JSON; and
// the program itself on this machine.
#include <gtest/gtest.h>

#include "cli/cli_process.h"
#include "device/engine/api/list_ports.h"
#include "ports/fake_machine_fixture.h"
#include "tools/cli/list_command.h"

namespace {

class ListTest : public FakeMachineTest {
 protected:
  // The line of the text form that starts with `rel`'s path.
  std::string Line(const std::string& text, const std::string& rel) {
    const std::size_t at = text.find(sys_->path(rel) + "  ");
    if (at == std::string::npos) return "";
    return text.substr(at, text.find('\n', at) - at);
  }
};

TEST_F(ListTest, TextGivesEachPortsUsbDetailsByIdNameAndMarksTheConsole) {
  const std::string text = cli::FormatPorts(ListPorts(sys_->Roots()), false);
  const std::string link = "usb-FTDI_FT232R_USB_UART_A10K1ABC-if00-port0";
  EXPECT_EQ(Line(text, "dev/ttyUSB0"),
            sys_->path("dev/ttyUSB0") +
                "  FTDI FT232R USB UART (ttyUSB0, serial A10K1ABC)  usb 0403:6001  "
                "serial A10K1ABC  by-id " +
                link);
  EXPECT_EQ(Line(text, "dev/ttyS0"), sys_->path("dev/ttyS0") + "  ttyS0 (system console)  console");
  EXPECT_EQ(Line(text, "dev/ttyS2"), sys_->path("dev/ttyS2") + "  ttyS2");
  // The link shows the port it leads to, not itself again.
  EXPECT_EQ(Line(text, "dev/serial/by-id/" + link), sys_->path("dev/serial/by-id/" + link) + "  " +
                                                        link + "  usb 0403:6001  serial A10K1ABC");
  EXPECT_NE(Line(text, "sim/sim0"), "");
}

TEST_F(ListTest, JsonHasEveryFieldAndEscapesWhatTheDeviceSays) {
  // A device may name itself with anything: quotes, backslashes, control characters.
  sys_->Write("sys/devices/pci0/usb1/1-1/manufacturer", "A \"quoted\\\" \x01 maker\n");
  const std::string json = cli::FormatPorts(ListPorts(sys_->Roots()), true);
  EXPECT_EQ(json.front(), '[');
  EXPECT_EQ(json.substr(json.size() - 2), "]\n");
  EXPECT_NE(json.find("\"usb_vendor\": \"A \\\"quoted\\\\\\\" \\u0001 maker\""), std::string::npos)
      << json;
  EXPECT_NE(json.find("\"usb_vendor_id\": \"0403\", \"usb_product_id\": \"6001\""),
            std::string::npos);
  EXPECT_NE(json.find("\"by_id\": \"usb-FTDI_FT232R_USB_UART_A10K1ABC-if00-port0\""),
            std::string::npos);
  EXPECT_NE(json.find("\"kind\": \"by-id\""), std::string::npos);
  EXPECT_NE(json.find("\"kind\": \"simulated\""), std::string::npos);
  EXPECT_NE(json.find("\"name\": \"ttyS0\", "), std::string::npos);
  const std::size_t console = json.find("\"path\": \"" + sys_->path("dev/ttyS0") + "\"");
  ASSERT_NE(console, std::string::npos);
  EXPECT_EQ(json.substr(json.find('}', console) - 22, 23), "\"system_console\": true}");
  EXPECT_EQ(cli::FormatPorts({}, true), "[]\n");
}

TEST(ListProgram, ListsThisMachinesPortsAndRefusesOtherWords) {
  const CliRun json = RunCli({"list", "--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out.front(), '[');
  const CliRun wrong = RunCli({"list", "--xml"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("--xml"), std::string::npos) << wrong.err;
}

}  // namespace
