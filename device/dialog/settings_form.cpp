#include "device/dialog/settings_form.h"

#include "device/dialog/settings_checks.h"
#include "device/dispids.h"
#include "platform/win/codepage.h"

namespace sc = settings_checks;

namespace {

const char* const kBaudRates[] = {"300",     "600",     "1200",    "1800",    "2400",    "4800",
                                  "9600",    "19200",   "38400",   "57600",   "115200",  "230400",
                                  "460800",  "500000",  "576000",  "921600",  "1000000", "1152000",
                                  "1500000", "2000000", "2500000", "3000000", "3500000", "4000000"};
const char* const kParityNames[] = {"None", "Even", "Odd", "Mark", "Space"};
const char* const kTypeNames[] = {"Serial port", "TCP client"};

template <class T>
T* Make(TWinControl* parent, const char* name, int left, int top, int width, int height) {
  T* c = new T(parent->ParentForm() ? static_cast<TComponent*>(parent->ParentForm()) : parent);
  c->SetName(name);
  c->SetParent(parent);
  c->SetBounds(left, top, width, height);
  return c;
}

TLabel* MakeLabel(TWinControl* parent, const char* name, int left, int top, int width,
                  const char* caption) {
  TLabel* l = Make<TLabel>(parent, name, left, top, width, 13);
  l->SetCaption(caption);
  return l;
}

TCheckBox* MakeCheck(TWinControl* parent, const char* name, int left, int top, int width,
                     const char* caption) {
  TCheckBox* c = Make<TCheckBox>(parent, name, left, top, width, 17);
  c->SetCaption(caption);
  return c;
}

TComboBox* MakeCombo(TWinControl* parent, const char* name, int left, int top, int width,
                     TComboBoxStyle style) {
  TComboBox* c = Make<TComboBox>(parent, name, left, top, width, 21);
  c->SetStyle(style);
  return c;
}

std::string Ansi(const PropertyBag& bag, DISPID id) {
  return WideToAnsi(bag.GetText(id));
}

std::string ParityShown(const std::string& stored) {
  const std::string letter = sc::ParityLetter(stored);
  for (const char* name : kParityNames) {
    if (!letter.empty() && name[0] == letter[0]) return name;
  }
  return stored;  // not a parity: shown as stored, and refused by OK
}

}  // namespace

SettingsDialog::SettingsDialog(TComponent* owner) : TForm(owner) {
  SetName("PorvaneSettingsDialog");
  SetCaption(kSettingsDialogCaption);
  SetModalDialog(true);
  SetBounds(0, 0, 600, 404);

  MakeLabel(this, "lblType", 16, 16, 100, "Connection type:");
  cbType = MakeCombo(this, "cbType", 124, 12, 160, TComboBoxStyle::csDropDownList);
  for (const char* name : kTypeNames) cbType->Items().Add(name);
  cbType->OnChange = [this](TObject*) { UpdateEnabled(); };

  // Serial port, on the left.
  grpSerial = Make<TGroupBox>(this, "grpSerial", 8, 44, 292, 312);
  grpSerial->SetCaption("Serial port");
  MakeLabel(grpSerial, "lblDevice", 12, 26, 64, "Device:");
  cbDevice = MakeCombo(grpSerial, "cbDevice", 84, 22, 196, TComboBoxStyle::csDropDown);
  cbDevice->OnSelect = [this](TObject*) {
    const int index = cbDevice->ItemIndex();
    if (index >= 0 && index < static_cast<int>(portPaths_.size())) {
      cbDevice->SetText(portPaths_[index]);
    }
  };
  MakeLabel(grpSerial, "lblBaud", 12, 56, 64, "Baud:");
  cbBaud = MakeCombo(grpSerial, "cbBaud", 84, 52, 110, TComboBoxStyle::csDropDown);
  for (const char* rate : kBaudRates) cbBaud->Items().Add(rate);
  MakeLabel(grpSerial, "lblData", 12, 86, 64, "Data bits:");
  cbData = MakeCombo(grpSerial, "cbData", 84, 82, 110, TComboBoxStyle::csDropDownList);
  for (const char* bits : {"5", "6", "7", "8"}) cbData->Items().Add(bits);
  MakeLabel(grpSerial, "lblStop", 12, 116, 64, "Stop bits:");
  cbStop = MakeCombo(grpSerial, "cbStop", 84, 112, 110, TComboBoxStyle::csDropDownList);
  for (const char* bits : {"1", "2"}) cbStop->Items().Add(bits);
  MakeLabel(grpSerial, "lblParity", 12, 146, 64, "Parity:");
  cbParity = MakeCombo(grpSerial, "cbParity", 84, 142, 110, TComboBoxStyle::csDropDownList);
  for (const char* name : kParityNames) cbParity->Items().Add(name);
  chkXOnXOff = MakeCheck(grpSerial, "chkXOnXOff", 12, 176, 268, "XON/XOFF handshake");
  chkRTSCTS = MakeCheck(grpSerial, "chkRTSCTS", 12, 200, 268, "RTS/CTS handshake");
  // Kept so that a stored setting can be seen and switched off; OK refuses it switched on.
  chkDTRDSR =
      MakeCheck(grpSerial, "chkDTRDSR", 12, 224, 268, "DTR/DSR handshake (not available on Linux)");
  chkDTRDefault = MakeCheck(grpSerial, "chkDTRDefault", 12, 256, 268, "DTR on after opening");
  chkRTSDefault = MakeCheck(grpSerial, "chkRTSDefault", 12, 280, 268, "RTS on after opening");

  // TCP client, top right.
  grpTcp = Make<TGroupBox>(this, "grpTcp", 308, 44, 284, 84);
  grpTcp->SetCaption("TCP client");
  MakeLabel(grpTcp, "lblHost", 12, 26, 64, "Host:");
  edHost = Make<TEdit>(grpTcp, "edHost", 84, 22, 188, 21);
  MakeLabel(grpTcp, "lblService", 12, 56, 64, "Service:");
  edService = Make<TEdit>(grpTcp, "edService", 84, 52, 110, 21);

  // Data handling, for both connection types.
  grpData = Make<TGroupBox>(this, "grpData", 308, 136, 284, 220);
  grpData->SetCaption("Data");
  MakeLabel(grpData, "lblNoOfBytes", 12, 26, 90, "No. of bytes:");
  edNoOfBytes = Make<TEdit>(grpData, "edNoOfBytes", 108, 22, 72, 21);
  MakeLabel(grpData, "lblTimeout", 12, 56, 90, "Timeout (ms):");
  edTimeout = Make<TEdit>(grpData, "edTimeout", 108, 52, 72, 21);
  chkTimeoutInfinite = MakeCheck(grpData, "chkTimeoutInfinite", 188, 54, 88, "Infinite");
  MakeLabel(grpData, "lblDelimiter", 12, 86, 90, "Delimiter:");
  edDelimiter = Make<TEdit>(grpData, "edDelimiter", 108, 82, 164, 21);
  chkUseDelimiter = MakeCheck(grpData, "chkUseDelimiter", 12, 110, 124, "Use delimiter");
  chkIncludeDelimiter =
      MakeCheck(grpData, "chkIncludeDelimiter", 140, 110, 136, "Include delimiter");
  MakeLabel(grpData, "lblPrefix", 12, 140, 90, "Prefix:");
  edPrefix = Make<TEdit>(grpData, "edPrefix", 108, 136, 164, 21);
  MakeLabel(grpData, "lblPostfix", 12, 170, 90, "Postfix:");
  edPostfix = Make<TEdit>(grpData, "edPostfix", 108, 166, 164, 21);
  chkSendKeyStrokes = MakeCheck(grpData, "chkSendKeyStrokes", 12, 194, 264, "Send key strokes");

  btnOk = Make<TButton>(this, "btnOk", 424, 368, 80, 25);
  btnOk->SetCaption("OK");
  btnOk->SetDefault(true);
  btnOk->OnClick = [this](TObject* sender) { OkClick(sender); };
  btnCancel = Make<TButton>(this, "btnCancel", 512, 368, 80, 25);
  btnCancel->SetCaption("Cancel");
  btnCancel->OnClick = [this](TObject*) { SetModalResult(mrCancel); };
  OnKeyEscape = [this] { btnCancel->Click(); };

  SetActiveControl(cbDevice);
}

void SettingsDialog::SetPorts(const std::vector<ports::SerialPortEntry>& ports) {
  std::vector<std::string> shown;
  portPaths_.clear();
  for (const ports::SerialPortEntry& port : ports) {
    shown.push_back(port.label.empty() || port.label == port.path ? port.path
                                                                  : port.label + " - " + port.path);
    portPaths_.push_back(port.path);
  }
  cbDevice->Items().Assign(shown);
}

void SettingsDialog::Load(const PropertyBag& s) {
  cbType->SetItemIndex(s.GetInt(dispid::IOType) == kIOTypeTcpClient ? 1 : 0);
  cbDevice->SetText(Ansi(s, dispid::Device));
  cbBaud->SetText(Ansi(s, dispid::Baud));
  cbData->SetText(Ansi(s, dispid::Data));
  cbStop->SetText(Ansi(s, dispid::Stop));
  cbParity->SetText(ParityShown(Ansi(s, dispid::Parity)));
  chkXOnXOff->SetChecked(s.GetBool(dispid::XOnXOff));
  chkRTSCTS->SetChecked(s.GetBool(dispid::RTSCTS));
  chkDTRDSR->SetChecked(s.GetBool(dispid::DTRDSR));
  chkDTRDefault->SetChecked(s.GetBool(dispid::DTRDefault));
  chkRTSDefault->SetChecked(s.GetBool(dispid::RTSDefault));
  edHost->SetText(Ansi(s, dispid::Host));
  edService->SetText(Ansi(s, dispid::Service));
  edNoOfBytes->SetText(std::to_string(s.GetInt(dispid::NoOfBytes)));
  edTimeout->SetText(std::to_string(s.GetInt(dispid::Timeout)));
  chkTimeoutInfinite->SetChecked(s.GetBool(dispid::Timeout_Infinite));
  edDelimiter->SetText(Ansi(s, dispid::Delimiter));
  chkUseDelimiter->SetChecked(s.GetBool(dispid::UseDelimiter));
  chkIncludeDelimiter->SetChecked(s.GetBool(dispid::IncludeDelimiter));
  edPrefix->SetText(Ansi(s, dispid::Prefix));
  edPostfix->SetText(Ansi(s, dispid::Postfix));
  chkSendKeyStrokes->SetChecked(s.GetBool(dispid::SendKeyStrokes));
  UpdateEnabled();
}

bool SettingsDialog::SerialChosen() const {
  return cbType->ItemIndex() != 1;
}

void SettingsDialog::UpdateEnabled() {
  const bool serial = SerialChosen();
  for (TGroupBox* group : {grpSerial, grpTcp}) {
    const bool on = (group == grpSerial) == serial;
    group->SetEnabled(on);
    for (int i = 0; i < group->ControlCount(); ++i) group->Controls(i)->SetEnabled(on);
  }
}

SettingsDialog::Problem SettingsDialog::Validate() const {
  struct Check {
    TWinControl* field;
    std::string message;
  };
  long number = 0;
  std::vector<Check> checks;
  if (SerialChosen()) {
    checks = {{cbDevice, sc::CheckDevice(cbDevice->Text())},
              {cbBaud, sc::CheckBaud(cbBaud->Text())},
              {cbData, sc::CheckData(cbData->Text())},
              {cbStop, sc::CheckStop(cbStop->Text())},
              {cbParity, sc::CheckParity(cbParity->Text())},
              {chkDTRDSR, sc::CheckDtrDsr(chkDTRDSR->Checked())}};
  } else {
    checks = {{edHost, sc::CheckHost(edHost->Text())},
              {edService, sc::CheckService(edService->Text())}};
  }
  checks.push_back({edNoOfBytes, sc::CheckInt("No. of bytes", edNoOfBytes->Text(), 1, &number)});
  checks.push_back({edTimeout, sc::CheckInt("Timeout", edTimeout->Text(), 0, &number)});
  checks.push_back({edDelimiter, sc::CheckEscapes("Delimiter", edDelimiter->Text())});
  checks.push_back(
      {edDelimiter, sc::CheckDelimiterUse(chkUseDelimiter->Checked(), edDelimiter->Text())});
  checks.push_back({edPrefix, sc::CheckEscapes("Prefix", edPrefix->Text())});
  checks.push_back({edPostfix, sc::CheckEscapes("Postfix", edPostfix->Text())});
  for (const Check& c : checks) {
    if (!c.message.empty()) return {c.field, c.message};
  }
  return {};
}

void SettingsDialog::Store(PropertyBag& s) const {
  const bool serial = SerialChosen();
  s.SetInt(dispid::IOType, serial ? kIOTypeSerial : kIOTypeTcpClient);

  auto text = [&s](DISPID id, const std::string& value) { s.SetText(id, AnsiToWide(value)); };
  // Serial fields: always written when serial is chosen (Validate passed), otherwise only good
  // values.
  auto good = [serial](const std::string& problem) { return serial || problem.empty(); };
  if (good(sc::CheckDevice(cbDevice->Text()))) text(dispid::Device, sc::Trimmed(cbDevice->Text()));
  if (good(sc::CheckBaud(cbBaud->Text()))) text(dispid::Baud, sc::Trimmed(cbBaud->Text()));
  if (good(sc::CheckData(cbData->Text()))) text(dispid::Data, sc::Trimmed(cbData->Text()));
  if (good(sc::CheckStop(cbStop->Text()))) text(dispid::Stop, sc::Trimmed(cbStop->Text()));
  if (!sc::ParityLetter(cbParity->Text()).empty()) {
    text(dispid::Parity, sc::ParityLetter(cbParity->Text()));
  }
  s.SetBool(dispid::XOnXOff, chkXOnXOff->Checked());
  s.SetBool(dispid::RTSCTS, chkRTSCTS->Checked());
  s.SetBool(dispid::DTRDSR, chkDTRDSR->Checked());
  s.SetBool(dispid::DTRDefault, chkDTRDefault->Checked());
  s.SetBool(dispid::RTSDefault, chkRTSDefault->Checked());

  auto goodTcp = [serial](const std::string& problem) { return !serial || problem.empty(); };
  if (goodTcp(sc::CheckHost(edHost->Text()))) text(dispid::Host, sc::Trimmed(edHost->Text()));
  if (goodTcp(sc::CheckService(edService->Text()))) {
    text(dispid::Service, sc::Trimmed(edService->Text()));
  }

  long number = 0;
  if (sc::CheckInt("", edNoOfBytes->Text(), 1, &number).empty()) {
    s.SetInt(dispid::NoOfBytes, number);
  }
  if (sc::CheckInt("", edTimeout->Text(), 0, &number).empty()) s.SetInt(dispid::Timeout, number);
  s.SetBool(dispid::Timeout_Infinite, chkTimeoutInfinite->Checked());
  text(dispid::Delimiter, edDelimiter->Text());
  s.SetBool(dispid::UseDelimiter, chkUseDelimiter->Checked());
  s.SetBool(dispid::IncludeDelimiter, chkIncludeDelimiter->Checked());
  text(dispid::Prefix, edPrefix->Text());
  text(dispid::Postfix, edPostfix->Text());
  s.SetBool(dispid::SendKeyStrokes, chkSendKeyStrokes->Checked());
}

void SettingsDialog::OkClick(TObject*) {
  const Problem problem = Validate();
  if (problem.field) {
    Application->MessageBox(problem.message, kSettingsDialogCaption, 0);
    problem.field->SetFocus();
    return;
  }
  SetModalResult(mrOk);
}
