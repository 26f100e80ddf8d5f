// The settings dialog on a real window: focus at opening, refusal of wrong values, Escape,
// what OK stores, the type switch, and the port list of a built sysfs tree.
#include "device/dialog/settings_dialog.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <variant>

#include "device/dialog/settings_form.h"
#include "device/dispids.h"
#include "platform/vcl/toolkit_keys.h"
#include "platform/win/codepage.h"

namespace fs = std::filesystem;

namespace {

struct Box {
  std::string text, caption;
};

// Records each box; runs `whileOpen` as the user would look at the box, then closes it.
class RecordingPresenter : public TMessageBoxPresenter {
 public:
  // Keeps copies of both strings and returns 1 at once without opening a window, so nothing waits
  // for a user and the tests can check the box after the dialog has closed.
  int Present(const std::string& text, const std::string& caption, int) override {
    boxes.push_back({text, caption});
    return 1;
  }
  std::vector<Box> boxes;
};

// The dialog window currently shown, null when none.
SettingsDialog* ShownDialog() {
  // Goes through the windows the toolkit has on screen; the cast gives null for a window whose
  // control is of another class, and the search goes on.
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
    if (auto* d = dynamic_cast<SettingsDialog*>(TControl::ControlOf(w))) return d;
  }
  return nullptr;
}

// A key press as the toolkit delivers it to the focused widget of the shown dialog.
void PressKey(int key) {
  // The assertion leaves only this function when it fails, so the calling script goes on and must
  // still close the dialog.
  SettingsDialog* d = ShownDialog();
  ASSERT_NE(d, nullptr);
  // The toolkit delivers a key code together with the text it types: a carriage return for Enter,
  // the escape character for Escape, and nothing for other keys.
  const char* text = key == FL_Enter ? "\r" : key == FL_Escape ? "\033" : "";
  SendToolkitKey(static_cast<Fl_Window*>(d->Widget()), key, text);
}

class SettingsDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    Fl::lock();  // sets up the toolkit's wake-up channel that Fl::awake uses
    // The presenter is a member of the fixture while the application outlives it, so TearDown must
    // put the previous one back or the application would keep a dangling pointer.
    previous_ = Application->SetMessageBoxPresenter(&presenter_);
  }
  void TearDown() override { Application->SetMessageBoxPresenter(previous_); }

  // Runs ShowSettingsDialog on `bag` while `script` acts in the dialog's loop, as the user.
  // The dialog is cancelled if the script leaves it open for long.
  bool Run(PropertyBag& bag, std::function<void(SettingsDialog&)> script) {
    // Lives on this stack frame and is handed to the timer by address, so the timer must be gone
    // before Run returns.
    Script step{std::move(script)};
    timedOut_ = false;
    // Both timers are set before the dialog is shown, because the call that shows it returns only
    // after the dialog has closed; the script can run only from inside that loop.
    Fl::add_timeout(0.05, Act, &step);
    Fl::add_timeout(10.0, CancelLeftOpen, nullptr);
    const bool result = ShowSettingsDialog(bag);
    // If the dialog never came up, Act is still queued with a pointer to `step`, which is about to
    // go out of scope.
    Fl::remove_timeout(Act, &step);
    // Without this, the pending timer would fire during a later test and cancel that test's
    // dialog.
    Fl::remove_timeout(CancelLeftOpen, nullptr);
    EXPECT_TRUE(step.ran) << "the dialog was not shown";
    EXPECT_FALSE(timedOut_) << "the dialog stayed open after the script";
    return result;
  }

 private:
  // Static because the timer callbacks are plain functions without a fixture; Run clears it each
  // time, so one timeout does not fail the next run.
  static inline bool timedOut_ = false;
  struct Script {
    std::function<void(SettingsDialog&)> run;
    bool ran = false;
  };
  static void Act(void* data) {
    auto* script = static_cast<Script*>(data);
    SettingsDialog* d = ShownDialog();
    // The timer may fire before the window is up. It then tries again every 20 ms, and `ran` stays
    // false if the dialog never appears.
    if (!d) {
      Fl::repeat_timeout(0.02, Act, data);
      return;
    }
    // Set before the script runs, so it says only that the dialog was reached, not that the
    // script's checks passed.
    script->ran = true;
    script->run(*d);
    // A short timer added from a late one may run within the same wait, leaving the wait
    // blocked until the next event; the wake-up message ends it.
    Fl::awake();
  }
  static void CancelLeftOpen(void*) {
    // Recorded before cancelling, so Run can tell this forced end from a cancel by the script;
    // both make the dialog return the same result.
    timedOut_ = true;
    if (SettingsDialog* d = ShownDialog()) d->SetModalResult(mrCancel);
    Fl::awake();
  }

 protected:
  RecordingPresenter presenter_;
  TMessageBoxPresenter* previous_ = nullptr;
};

TEST_F(SettingsDialogTest, OpensWithTheFocusOnDeviceAndEscapeChangesNothing) {
  PropertyBag bag;
  // The saved bytes serve as a snapshot of the whole bag, so one comparison afterwards covers its
  // saved properties without naming them.
  const std::vector<std::uint8_t> before = bag.Save();
  // Empty until the script runs, so a script that never ran fails the check below just as a wrong
  // focus does.
  std::optional<bool> deviceFocused;
  std::string caption;
  const bool confirmed = Run(bag, [&](SettingsDialog& d) {
    deviceFocused = d.cbDevice->Focused();
    caption = d.Caption();
    // Edits the user then abandons.
    d.cbBaud->SetText("1200");
    d.edNoOfBytes->SetText("7");
    d.cbType->Pick(1);
    // The edits above are all valid or harmless on their own; what is tested is that Escape drops
    // them without a question and without storing any.
    PressKey(FL_Escape);
  });
  EXPECT_EQ(deviceFocused, true);
  EXPECT_EQ(caption, "Communication Settings");
  EXPECT_FALSE(confirmed);
  EXPECT_EQ(bag.Save(), before);
  EXPECT_TRUE(presenter_.boxes.empty());
}

struct WrongValue {
  // Becomes the last part of the test's name, so it must be unique in the list and hold only
  // letters, digits and underscores.
  const char* what;
  std::function<void(SettingsDialog&)> spoil;
  // Gives the control that must have the focus after the refusal. It is a function because the
  // dialog does not exist yet when the list of cases is built.
  std::function<TWinControl*(SettingsDialog&)> field;
  const char* named;  // what the box must say
};

// Found by the test framework through the argument's type; without it a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const WrongValue& c, std::ostream* os) {
  *os << "says " << testing::PrintToString(c.named);
}

class WrongValueTest : public SettingsDialogTest, public testing::WithParamInterface<WrongValue> {};

TEST_P(WrongValueTest, NamesTheFieldFocusesItAndKeepsTheDialogOpen) {
  const WrongValue& c = GetParam();
  PropertyBag bag;
  const std::vector<std::uint8_t> before = bag.Save();
  bool stillShown = false, focused = false;
  const bool confirmed = Run(bag, [&](SettingsDialog& d) {
    c.spoil(d);
    // The recording presenter answers the box at once, so by the time this returns the refusal is
    // complete and the focus has been moved.
    PressKey(FL_Enter);  // OK is the default button
    // Sampled inside the script, because once Run returns the dialog is closed and neither its
    // state nor its focus can be asked for.
    stillShown = d.Showing() && ShownDialog() == &d;
    focused = c.field(d)->Focused();
    // A refused OK leaves the dialog's loop running, so the script must end it; otherwise Run
    // would wait for its ten-second limit and report a timeout.
    d.btnCancel->Click();
  });
  EXPECT_FALSE(confirmed);
  EXPECT_TRUE(stillShown);
  EXPECT_TRUE(focused) << "the focus is not on the wrong field";
  // Fatal on a mismatch, because the checks below read the first box. Exactly one is expected: the
  // first wrong value is reported and the user is not asked twice.
  ASSERT_EQ(presenter_.boxes.size(), 1u);
  EXPECT_EQ(presenter_.boxes[0].caption, "Communication Settings");
  EXPECT_NE(presenter_.boxes[0].text.find(c.named), std::string::npos) << presenter_.boxes[0].text;
  // The dialog names its fields, not the control's properties.
  for (const char* property : {"NoOfBytes", "Timeout_Infinite", "UseDelimiter", "DTRDSR"}) {
    EXPECT_EQ(presenter_.boxes[0].text.find(property), std::string::npos)
        << presenter_.boxes[0].text;
  }
  // A refusal must store nothing at all, not even the fields that were valid.
  EXPECT_EQ(bag.Save(), before);
}

// Makes a valid TCP connection, so that a case which then spoils one field has just that one thing
// wrong.
void Tcp(SettingsDialog& d) {
  d.cbType->Pick(1);
  d.edHost->SetText("localhost");
  d.edService->SetText("4001");
}

// Each case starts from a fresh bag's settings and spoils one thing. Some values sit just past a
// limit: data bits 9, stop bits 3, block size 0, timeout -1, and 2147483648, which is one above
// the largest signed 32-bit number and so is refused as not being a number at all. The last
// argument builds the test names from `what`.
INSTANTIATE_TEST_SUITE_P(
    Fields, WrongValueTest,
    testing::Values(
        WrongValue{"Device", [](SettingsDialog& d) { d.cbDevice->SetText(""); },
                   [](SettingsDialog& d) -> TWinControl* { return d.cbDevice; }, "Device is empty"},
        WrongValue{"Baud", [](SettingsDialog& d) { d.cbBaud->SetText("fast"); },
                   [](SettingsDialog& d) -> TWinControl* { return d.cbBaud; }, "Baud \"fast\""},
        WrongValue{"Data", [](SettingsDialog& d) { d.cbData->SetText("9"); },
                   [](SettingsDialog& d) -> TWinControl* { return d.cbData; }, "Data bits \"9\""},
        WrongValue{"Stop", [](SettingsDialog& d) { d.cbStop->SetText("3"); },
                   [](SettingsDialog& d) -> TWinControl* { return d.cbStop; }, "Stop bits \"3\""},
        WrongValue{"Parity", [](SettingsDialog& d) { d.cbParity->SetText("Q"); },
                   [](SettingsDialog& d) -> TWinControl* { return d.cbParity; }, "Parity \"Q\""},
        WrongValue{"DTRDSR", [](SettingsDialog& d) { d.chkDTRDSR->SetChecked(true); },
                   [](SettingsDialog& d) -> TWinControl* { return d.chkDTRDSR; },
                   "Switch DTR/DSR handshake off and use RTS/CTS handshake or XON/XOFF handshake "
                   "instead."},
        WrongValue{"Host",
                   [](SettingsDialog& d) {
                     Tcp(d);
                     d.edHost->SetText("");
                   },
                   [](SettingsDialog& d) -> TWinControl* { return d.edHost; }, "No host is set"},
        WrongValue{"Service",
                   [](SettingsDialog& d) {
                     Tcp(d);
                     // TCP port numbers end at 65535, so this is a number but not a usable
                     // service.
                     d.edService->SetText("70000");
                   },
                   [](SettingsDialog& d) -> TWinControl* { return d.edService; },
                   "Service \"70000\""},
        WrongValue{"BaudOfANetworkSerialPort",
                   [](SettingsDialog& d) {
                     Tcp(d);
                     // Must follow Tcp, which picks entry 1: with that type the baud rate is not
                     // checked and the wrong value would pass. Entry 2 uses both the network and
                     // the line fields.
                     d.cbType->Pick(2);
                     d.cbBaud->SetText("fast");
                   },
                   [](SettingsDialog& d) -> TWinControl* { return d.cbBaud; }, "Baud \"fast\""},
        WrongValue{"HostOfANetworkSerialPort",
                   [](SettingsDialog& d) {
                     d.cbType->Pick(2);
                     d.edHost->SetText("");
                   },
                   [](SettingsDialog& d) -> TWinControl* { return d.edHost; }, "No host is set"},
        WrongValue{"NoOfBytes", [](SettingsDialog& d) { d.edNoOfBytes->SetText("0"); },
                   [](SettingsDialog& d) -> TWinControl* { return d.edNoOfBytes; },
                   "No. of bytes 0 is not a valid block size"},
        WrongValue{"Timeout", [](SettingsDialog& d) { d.edTimeout->SetText("-1"); },
                   [](SettingsDialog& d) -> TWinControl* { return d.edTimeout; },
                   "Timeout -1 ms is negative. Give 0 or more, or set Infinite."},
        WrongValue{"TimeoutNotANumber",
                   [](SettingsDialog& d) { d.edTimeout->SetText("2147483648"); },
                   [](SettingsDialog& d) -> TWinControl* { return d.edTimeout; },
                   "Timeout \"2147483648\" is not a whole number"},
        WrongValue{"Delimiter", [](SettingsDialog& d) { d.edDelimiter->SetText("\\x0"); },
                   [](SettingsDialog& d) -> TWinControl* { return d.edDelimiter; },
                   "Delimiter \"\\x0\""},
        WrongValue{"Prefix", [](SettingsDialog& d) { d.edPrefix->SetText("\\xZZ"); },
                   [](SettingsDialog& d) -> TWinControl* { return d.edPrefix; }, "Prefix"},
        WrongValue{"Postfix", [](SettingsDialog& d) { d.edPostfix->SetText("a\\x"); },
                   [](SettingsDialog& d) -> TWinControl* { return d.edPostfix; }, "Postfix"},
        WrongValue{
            "DelimiterNeeded",
            [](SettingsDialog& d) {
              d.edDelimiter->SetText("");
              // The fault lies in the pair, the option on and the text empty. The focus is
              // expected on the text field, where the user can mend it, not on the check box.
              d.chkUseDelimiter->SetChecked(true);
            },
            [](SettingsDialog& d) -> TWinControl* { return d.edDelimiter; },
            "Use delimiter is on but Delimiter is empty. Set a delimiter such as \\x0d\\x0a, "
            "or switch Use delimiter off."}),
    [](const testing::TestParamInfo<WrongValue>& info) { return std::string(info.param.what); });

// What the user enters, and what each property must hold after OK.
struct Entry {
  DISPID id;
  std::function<void(SettingsDialog&)> enter;
  // The type held here also chooses how the property is read back, so it must match the property's
  // own type: LONG{0} and false are different expectations.
  std::variant<LONG, bool, std::u16string> expected;
};

std::u16string Text(const char16_t* text) {
  // Gives the variant a real string. Under its first C++17 rules a bare pointer converts to bool
  // in preference to a string, and the entry would then be read back as a flag.
  return text;
}

// The property's value in the bag, in the form of `like`.
std::variant<LONG, bool, std::u16string> ValueOf(
    const PropertyBag& bag, DISPID id, const std::variant<LONG, bool, std::u16string>& like) {
  // Asks for the alternative held, not the value, so `like` may hold 0, false or an empty string.
  if (std::holds_alternative<LONG>(like)) return bag.GetInt(id);
  if (std::holds_alternative<bool>(like)) return bag.GetBool(id);
  return bag.GetText(id);
}

class OkTest : public SettingsDialogTest {
 protected:
  // `type`: the entry of the connection type list.
  void ExpectApplied(int type, const std::vector<Entry>& entries) {
    PropertyBag bag;
    const bool confirmed = Run(bag, [&](SettingsDialog& d) {
      // The type comes first because it decides which fields apply; the entries then follow in
      // list order, as a user would fill them in.
      d.cbType->Pick(type);
      for (const Entry& e : entries) e.enter(d);
      PressKey(FL_Enter);
    });
    // The message is evaluated only when the check fails, and then there is a first box to read.
    EXPECT_TRUE(presenter_.boxes.empty()) << presenter_.boxes[0].text;
    ASSERT_TRUE(confirmed);
    // In the order of the dialog's type list, so `type` serves as the index both for the pick and
    // here: 2 must store kIOTypeNetworkSerial.
    const int kTypes[] = {kIOTypeSerial, kIOTypeTcpClient, kIOTypeNetworkSerial};
    EXPECT_EQ(bag.GetInt(dispid::IOType), kTypes[type]);
    for (const Entry& e : entries) {
      // Variants are equal only if both the type held and the value agree. The property's name is
      // printed because one call checks many entries.
      EXPECT_TRUE(ValueOf(bag, e.id, e.expected) == e.expected) << PropertyBag::Find(e.id)->name;
    }
  }
};

// List picks are stored as codes, not as positions or shown names: data bits entry 2 gives 7, and
// parity entry 1 gives E. Escapes are stored as typed, so \x0d stays four characters in the bag. A
// timeout of 0 is accepted, also together with Infinite.
TEST_F(OkTest, AppliesEveryFieldOfASerialConnection) {
  ExpectApplied(
      0,
      {
          // Blanks around it trimmed, as in the other fields (they would not show in a
          // message); one inside is part of the name.
          {dispid::Device, [](SettingsDialog& d) { d.cbDevice->SetText(" /dev/my port\t "); },
           Text(u"/dev/my port")},
          {dispid::Baud, [](SettingsDialog& d) { d.cbBaud->SetText(" 250000"); }, Text(u"250000")},
          {dispid::Data, [](SettingsDialog& d) { d.cbData->Pick(2); }, Text(u"7")},
          {dispid::Stop, [](SettingsDialog& d) { d.cbStop->Pick(1); }, Text(u"2")},
          {dispid::Parity, [](SettingsDialog& d) { d.cbParity->Pick(1); }, Text(u"E")},
          {dispid::XOnXOff, [](SettingsDialog& d) { d.chkXOnXOff->SetChecked(true); }, true},
          {dispid::RTSCTS, [](SettingsDialog& d) { d.chkRTSCTS->SetChecked(true); }, true},
          {dispid::DTRDefault, [](SettingsDialog& d) { d.chkDTRDefault->SetChecked(false); },
           false},
          {dispid::RTSDefault, [](SettingsDialog& d) { d.chkRTSDefault->SetChecked(true); }, true},
          {dispid::NoOfBytes, [](SettingsDialog& d) { d.edNoOfBytes->SetText("512"); }, LONG{512}},
          {dispid::Timeout, [](SettingsDialog& d) { d.edTimeout->SetText("0"); }, LONG{0}},
          {dispid::Timeout_Infinite,
           [](SettingsDialog& d) { d.chkTimeoutInfinite->SetChecked(true); }, true},
          {dispid::Delimiter, [](SettingsDialog& d) { d.edDelimiter->SetText("\\x0d"); },
           Text(u"\\x0d")},
          {dispid::UseDelimiter, [](SettingsDialog& d) { d.chkUseDelimiter->SetChecked(true); },
           true},
          {dispid::IncludeDelimiter,
           [](SettingsDialog& d) { d.chkIncludeDelimiter->SetChecked(true); }, true},
          {dispid::Prefix, [](SettingsDialog& d) { d.edPrefix->SetText("<"); }, Text(u"<")},
          {dispid::Postfix, [](SettingsDialog& d) { d.edPostfix->SetText(">\\x0A"); },
           Text(u">\\x0A")},
          {dispid::SendKeyStrokes, [](SettingsDialog& d) { d.chkSendKeyStrokes->SetChecked(true); },
           true},
          {dispid::AutoReconnect, [](SettingsDialog& d) { d.chkAutoReconnect->SetChecked(true); },
           true},
          {dispid::LogFile, [](SettingsDialog& d) { d.edLogFile->SetText("/tmp/my log.txt"); },
           Text(u"/tmp/my log.txt")},
      });
}

// The service may be a name as well as a number. The baud rate expected is that of a fresh bag,
// which shows that "x" was passed over, while the block size still applies to this type.
TEST_F(OkTest, AppliesTheFieldsOfATcpConnection) {
  ExpectApplied(
      1, {
             {dispid::Host, [](SettingsDialog& d) { d.edHost->SetText("127.0.0.1 "); },
              Text(u"127.0.0.1")},
             {dispid::Service, [](SettingsDialog& d) { d.edService->SetText("telnet"); },
              Text(u"telnet")},
             // Serial fields do not apply and are not checked; a wrong one is not stored.
             {dispid::Baud, [](SettingsDialog& d) { d.cbBaud->SetText("x"); }, Text(u"9600")},
             {dispid::NoOfBytes, [](SettingsDialog& d) { d.edNoOfBytes->SetText("1"); }, LONG{1}},
         });
}

// Type 2 takes the host and service of a TCP connection and the line settings of a serial one.
// COM1 is what a fresh bag holds, so finding it shows that the emptied device field was neither
// refused nor stored.
TEST_F(OkTest, AppliesTheHostAndTheSerialFieldsOfANetworkSerialPort) {
  ExpectApplied(
      2,
      {
          {dispid::Host, [](SettingsDialog& d) { d.edHost->SetText("portserver"); },
           Text(u"portserver")},
          {dispid::Service, [](SettingsDialog& d) { d.edService->SetText("4001"); }, Text(u"4001")},
          {dispid::Baud, [](SettingsDialog& d) { d.cbBaud->SetText("19200"); }, Text(u"19200")},
          {dispid::Parity, [](SettingsDialog& d) { d.cbParity->Pick(3); }, Text(u"M")},
          {dispid::RTSCTS, [](SettingsDialog& d) { d.chkRTSCTS->SetChecked(true); }, true},
          // The device is the server's business: not checked, and a wrong one is not stored.
          {dispid::Device, [](SettingsDialog& d) { d.cbDevice->SetText(""); }, Text(u"COM1")},
      });
}

// Without a modal loop: the dialog's own logic.
class SettingsFormTest : public testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    // Fills the fields from a fresh bag, so each test starts from the default settings.
    dialog_.Load(PropertyBag());
  }
  SettingsDialog dialog_{nullptr};
};

TEST_F(SettingsFormTest, TheTypeSwitchEnablesTheFieldsThatApplyAtOnce) {
  SettingsDialog& d = dialog_;
  const std::vector<TControl*> line = {d.cbBaud,    d.cbData,        d.cbStop,
                                       d.cbParity,  d.chkXOnXOff,    d.chkRTSCTS,
                                       d.chkDTRDSR, d.chkDTRDefault, d.chkRTSDefault};
  const std::vector<TControl*> tcp = {d.edHost, d.edService};
  // These must stay enabled whatever the type is, since they concern the data and not the way it
  // is carried.
  const std::vector<TControl*> both = {d.edNoOfBytes, d.edTimeout,       d.chkTimeoutInfinite,
                                       d.edDelimiter, d.chkUseDelimiter, d.chkIncludeDelimiter,
                                       d.edPrefix,    d.edPostfix,       d.chkSendKeyStrokes};
  auto expectEnabled = [](const std::vector<TControl*>& controls, bool enabled) {
    for (TControl* c : controls) EXPECT_EQ(c->Enabled(), enabled) << c->Name();
  };
  struct Case {
    int type;
    const char* name;
    bool device, line, tcp;
  };
  // The order makes each step change something: going from TCP to serial to network serial, the
  // device field is off, on, off and the network fields are on, off, on. A type switch that only
  // disabled fields, or only enabled them, would fail.
  for (const Case& c :
       {Case{1, "TCP client", false, false, true}, Case{0, "Serial port", true, true, false},
        Case{2, "Network serial port (RFC 2217)", false, true, true}}) {
    SCOPED_TRACE(c.name);
    // The states are read straight after the pick with no event loop in between, so the switch has
    // to act within the pick itself.
    d.cbType->Pick(c.type);
    EXPECT_EQ(d.cbType->Text(), c.name);
    expectEnabled({d.cbDevice}, c.device);
    expectEnabled(line, c.line);
    expectEnabled(tcp, c.tcp);
    expectEnabled(both, true);
  }
}

TEST_F(SettingsFormTest, LoadsTheStoredSettingsAndShowsParityByName) {
  PropertyBag bag;
  bag.SetInt(dispid::IOType, kIOTypeTcpClient);
  // Stored in lower case on purpose: the dialog shows it as "Odd" and must write it back as the
  // capital O checked at the end.
  bag.SetText(dispid::Parity, u"o");
  bag.SetText(dispid::Host, u"example");
  dialog_.Load(bag);
  EXPECT_EQ(dialog_.cbType->Text(), "TCP client");
  EXPECT_FALSE(dialog_.cbDevice->Enabled());
  EXPECT_EQ(dialog_.cbParity->Text(), "Odd");
  EXPECT_EQ(dialog_.edHost->Text(), "example");
  // The bag sets no device, so its default shows, although the field is disabled for this type.
  EXPECT_EQ(dialog_.cbDevice->Text(), "COM1");
  // A second, fresh bag, so the parity found in it can only have come from the dialog.
  PropertyBag stored;
  dialog_.Store(stored);
  EXPECT_EQ(stored.GetText(dispid::Parity), u"O");
}

// A USB adapter and a legacy port in a sysfs tree the test builds.
class PortListTest : public SettingsFormTest {
 protected:
  void SetUp() override {
    SettingsFormTest::SetUp();
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X
    // characters.
    char tmpl[] = "/tmp/porvane2-dialogtest-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    const fs::path usb = root_ / "sys/devices/usb1/1-1";
    fs::create_directories(root_ / "sys/bus/usb");
    fs::create_directories(root_ / "sys/drivers/ftdi_sio");
    fs::create_directories(usb / "1-1:1.0/ttyUSB0/tty/ttyUSB0");
    fs::create_directory_symlink(root_ / "sys/bus/usb", usb / "subsystem");
    // The line ends as sysfs attributes do; the label expected in the test has no line break, so
    // the scan must strip it.
    std::ofstream(usb / "manufacturer") << "FTDI\n";
    std::ofstream(usb / "product") << "FT232R USB UART\n";
    const fs::path port = usb / "1-1:1.0/ttyUSB0";
    fs::create_directory_symlink(root_ / "sys/drivers/ftdi_sio", port / "driver");
    // A relative link is resolved from the directory that holds it: from <port>/tty/ttyUSB0, two
    // levels up is <port>, where the driver link is.
    fs::create_directory_symlink("../..", port / "tty/ttyUSB0/device");
    fs::create_directories(root_ / "sys/class/tty");
    fs::create_directory_symlink(port / "tty/ttyUSB0", root_ / "sys/class/tty/ttyUSB0");
    fs::create_directories(root_ / "dev");
    std::ofstream(root_ / "dev/ttyUSB0") << "";
    // The last two directories are not created, so the scan also has to cope with missing ones.
    roots_ = {(root_ / "sys/class/tty").string(), (root_ / "dev").string(),
              (root_ / "dev/serial/by-id").string(), (root_ / "sim").string()};
  }
  void TearDown() override {
    // With an error code the removal does not throw, so a failed clean-up cannot fail the test.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path root_;
  ports::PortScanRoots roots_;
};

TEST_F(PortListTest, ShowsTheLabelsAndAPickPutsThePathIntoTheField) {
  dialog_.SetPorts(ports::ListSerialPorts(roots_));
  const std::string path = (root_ / "dev/ttyUSB0").string();
  ASSERT_EQ(dialog_.cbDevice->Items().Count(), 1);
  // Manufacturer, product, port name in brackets, then the path. The pick below must put only the
  // path into the field, since that is what gets stored.
  EXPECT_EQ(dialog_.cbDevice->Items()[0], "FTDI FT232R USB UART (ttyUSB0) - " + path);
  dialog_.cbDevice->Pick(0);
  EXPECT_EQ(dialog_.cbDevice->Text(), path);
  PropertyBag bag;
  dialog_.Store(bag);
  EXPECT_EQ(bag.GetText(dispid::Device), AnsiToWide(path));
}

}  // namespace
