/*
 * Builds the settings form in code and moves values between a property bag and its controls. Load,
 * Validate and Store all walk the table from Bindings, which ties a property id to a control, a
 * way to read its text and a group of connection types. Check applies the engine's parsers to one
 * row, for Validate and Store alike. The choice in cbType decides which controls UpdateEnabled
 * switches on and which rows Validate looks at, so those two must follow the same rules.
 */
#include "device/dialog/settings_form.h"

#include <climits>
#include <iterator>

#include "device/dispids.h"
#include "device/engine/device_name.h"
#include "device/engine/settings.h"
#include "device/engine_text.h"
#include "device/io_type.h"
#include "device/setting_properties.h"
#include "platform/win/codepage.h"

namespace {

// Suggestions for the drop-down, not a limit: cbBaud also takes typed text, and ParseBaud decides
// whether a rate is good.
const char* const kBaudRates[] = {"300",     "600",     "1200",    "1800",    "2400",    "4800",
                                  "9600",    "19200",   "38400",   "57600",   "115200",  "230400",
                                  "460800",  "500000",  "576000",  "921600",  "1000000", "1152000",
                                  "1500000", "2000000", "2500000", "3000000", "3500000", "4000000"};
// In the order of the porvane2::Parity values.
const char* const kParityNames[] = {"None", "Even", "Odd", "Mark", "Space"};

// Makes a control that is owned by the form but placed in `parent`. FieldLabel depends on this
// ownership: it asks the form's FindComponent for labels that sit inside the group boxes.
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

std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// The field's text as a number of `int`; a field holds text, the property a number.
bool ParseWholeNumber(std::string_view text, int& value) {
  // Takes an optional minus and one to ten digits; a plus sign, a lone "-" and an empty field are
  // refused. `value` is left alone on failure.
  const std::string t = Trimmed(text);
  const bool negative = !t.empty() && t[0] == '-';
  const std::string digits = negative ? t.substr(1) : t;
  // The length limit comes before std::stoll, which throws on overflow; ten digits always fit a
  // long long. The range test below is still needed: "2147483648" has ten digits but is one more
  // than INT_MAX.
  if (digits.empty() || digits.size() > 10 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const long long v = (negative ? -1 : 1) * std::stoll(digits);
  if (v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

// Turns the stored text into the list's wording, so that a stored "E" selects "Even". Store does
// the reverse and keeps just the first letter.
std::string ParityShown(const std::string& stored) {
  porvane2::Parity parity;
  if (ParseParity(EngineText(AnsiToWide(Trimmed(stored))), parity)) return stored;  // refused by OK
  return kParityNames[static_cast<int>(parity)];
}

}  // namespace

// Creates the controls that the member pointers refer to; Bindings and UpdateEnabled use those
// pointers unchecked. Component names matter here: a field's label must be called "lbl" plus the
// field's name without its first two letters, or messages will show the raw component name.
SettingsDialog::SettingsDialog(TComponent* owner) : TForm(owner) {
  SetName("PorvaneSettingsDialog");
  SetCaption(kSettingsDialogCaption);
  SetModalDialog(true);
  SetBorderStyle(TFormBorderStyle::bsDialog);
  SetClientWidth(600);
  SetClientHeight(436);

  MakeLabel(this, "lblType", 16, 16, 100, "Connection type:");
  cbType = MakeCombo(this, "cbType", 124, 12, 240, TComboBoxStyle::csDropDownList);
  // The entries keep the order of kIOTypeKinds, because Load and ChosenIOType use the list index
  // as an index into that array.
  for (const IOTypeKind& k : kIOTypeKinds) cbType->Items().Add(k.label);
  cbType->OnChange = [this](TObject*) { UpdateEnabled(); };

  // Serial port, on the left.
  grpSerial = Make<TGroupBox>(this, "grpSerial", 8, 44, 292, 312);
  grpSerial->SetCaption("Serial port");
  MakeLabel(grpSerial, "lblDevice", 12, 26, 64, "Device:");
  cbDevice = MakeCombo(grpSerial, "cbDevice", 84, 22, 196, TComboBoxStyle::csDropDown);
  // The list shows a label together with the path, but the field must hold the path alone, since
  // that text is checked and stored. Picking "Modem - /dev/ttyS0" leaves "/dev/ttyS0". The index
  // test covers the case of no selection, where the index is negative.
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
  // Filled from the same array that ParityShown takes its text from, so the text Load sets matches
  // an entry exactly.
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

  // For both connection types; not stored with the control.
  chkAutoReconnect =
      MakeCheck(this, "chkAutoReconnect", 16, 368, 284, "Reconnect when the device comes back");
  MakeLabel(this, "lblLogFile", 316, 368, 56, "Log file:");
  edLogFile = Make<TEdit>(this, "edLogFile", 380, 364, 212, 21);

  btnOk = Make<TButton>(this, "btnOk", 424, 400, 80, 25);
  btnOk->SetCaption("OK");
  btnOk->SetDefault(true);
  btnOk->OnClick = [this](TObject* sender) { OkClick(sender); };
  btnCancel = Make<TButton>(this, "btnCancel", 512, 400, 80, 25);
  btnCancel->SetCaption("Cancel");
  btnCancel->OnClick = [this](TObject*) { SetModalResult(mrCancel); };
  // Escape goes through the Cancel button's click, so both ways out end with mrCancel.
  OnKeyEscape = [this] { btnCancel->Click(); };

  SetActiveControl(cbDevice);
}

// Builds the visible list and portPaths_ side by side, one entry per port in the same order, since
// OnSelect looks the path up by list index. Sorting or filtering one without the other would pick
// the wrong port.
void SettingsDialog::SetPorts(const std::vector<ports::SerialPortEntry>& ports) {
  std::vector<std::string> shown;
  portPaths_.clear();
  for (const ports::SerialPortEntry& port : ports) {
    // A port without a label, or whose label is just its path, is shown by the path alone, which
    // avoids "/dev/ttyS0 - /dev/ttyS0".
    shown.push_back(port.label.empty() || port.label == port.path ? port.path
                                                                  : port.label + " - " + port.path);
    portPaths_.push_back(port.path);
  }
  cbDevice->Items().Assign(shown);
}

// Row order is the order of checking, so it settles which of several wrong fields is reported
// first. The connection type has no row; Load and Store handle it themselves. A new field needs a
// row here and, if its value can be wrong, a case in Check.
std::vector<SettingsDialog::Binding> SettingsDialog::Bindings() const {
  using enum Kind;
  using enum Group;
  return {{dispid::Device, cbDevice, Text, Device},
          {dispid::Baud, cbBaud, Text, Serial},
          {dispid::Data, cbData, Text, Serial},
          {dispid::Stop, cbStop, Text, Serial},
          {dispid::Parity, cbParity, Text, Serial},
          {dispid::XOnXOff, chkXOnXOff, Check, Serial},
          {dispid::RTSCTS, chkRTSCTS, Check, Serial},
          {dispid::DTRDSR, chkDTRDSR, Check, Serial},
          {dispid::DTRDefault, chkDTRDefault, Check, Serial},
          {dispid::RTSDefault, chkRTSDefault, Check, Serial},
          {dispid::Host, edHost, Text, Tcp},
          {dispid::Service, edService, Text, Tcp},
          {dispid::NoOfBytes, edNoOfBytes, Number, Both},
          {dispid::Timeout, edTimeout, Number, Both},
          {dispid::Timeout_Infinite, chkTimeoutInfinite, Check, Both},
          {dispid::Delimiter, edDelimiter, RawText, Both},
          {dispid::UseDelimiter, chkUseDelimiter, Check, Both},
          {dispid::IncludeDelimiter, chkIncludeDelimiter, Check, Both},
          {dispid::Prefix, edPrefix, RawText, Both},
          {dispid::Postfix, edPostfix, RawText, Both},
          {dispid::SendKeyStrokes, chkSendKeyStrokes, Check, Both},
          {dispid::AutoReconnect, chkAutoReconnect, Check, Both},
          {dispid::LogFile, edLogFile, Text, Both}};
}

// Fills the fields of all connection types, not just the chosen one, so that switching the type in
// the dialog shows the stored values. UpdateEnabled comes last because it reads the type selected
// here.
void SettingsDialog::Load(const PropertyBag& s) {
  int index = 0;  // an unknown type shows as a serial port
  for (std::size_t i = 0; i < std::size(kIOTypeKinds); ++i) {
    if (kIOTypeKinds[i].number == s.GetInt(dispid::IOType)) index = static_cast<int>(i);
  }
  cbType->SetItemIndex(index);
  for (const Binding& b : Bindings()) {
    if (b.kind == Kind::Check) {
      static_cast<TCheckBox*>(b.field)->SetChecked(s.GetBool(b.id));
    } else if (b.kind == Kind::Number) {
      b.field->SetText(std::to_string(s.GetInt(b.id)));
    } else {
      const std::string text = WideToAnsi(s.GetText(b.id));
      b.field->SetText(b.id == dispid::Parity ? ParityShown(text) : text);
    }
  }
  UpdateEnabled();
}

// For example, " a " in the Host field becomes "a", while the same text in Delimiter keeps its
// three characters.
std::u16string SettingsDialog::Value(const Binding& b) const {
  if (b.kind == Kind::RawText) return AnsiToWide(b.field->Text());  // blanks count here
  return AnsiToWide(Trimmed(b.field->Text()));
}

// Gives the engine's error for one field, or Ok. The parsed results go into locals and are
// dropped; just the error counts. It does not ask whether the field applies, which is up to
// Validate.
EngineError SettingsDialog::Check(const Binding& b) const {
  // The device, host and service go to the system as the control gives them; the rest is text.
  const std::u16string value = Value(b);
  const std::string text = EngineText(value);
  std::string bytes;
  unsigned baud;
  int number;
  porvane2::Parity parity;
  switch (b.id) {
    case dispid::Device:
      return DevicePathFromName(SystemText(value), bytes);
    case dispid::Baud:
      return ParseBaud(text, baud);
    case dispid::Data:
      return ParseDataBits(text, number);
    case dispid::Stop:
      return ParseStopBits(text, number);
    case dispid::Parity:
      return ParseParity(text, parity);
    case dispid::DTRDSR:
      return CheckDtrDsr(chkDTRDSR->Checked());
    case dispid::Host:
      return CheckHost(SystemText(value));
    case dispid::Service:
      return CheckService(SystemText(value));
    case dispid::Delimiter:
      // The escapes are decoded first because the second check needs the resulting bytes. That
      // check also reads the Use delimiter box, so this row's result depends on two controls.
      if (EngineError e = ParseEscapes(text, Setting::delimiter, bytes, AppendAnsi)) return e;
      return CheckDelimiterUse(chkUseDelimiter->Checked(), bytes);
    case dispid::Prefix:
      return ParseEscapes(text, Setting::prefix, bytes, AppendAnsi);
    case dispid::Postfix:
      return ParseEscapes(text, Setting::postfix, bytes, AppendAnsi);
  }
  // Check boxes other than DTR/DSR, and the log file, have no rule and end here. Below this line a
  // row is either the number of bytes or the timeout; a further Number row would be treated as a
  // timeout unless it gets its own branch.
  if (b.kind != Kind::Number) return Ok();
  const Setting setting = b.id == dispid::NoOfBytes ? Setting::noOfBytes : Setting::timeout;
  if (!ParseWholeNumber(b.field->Text(), number)) {
    // Message(setting) holds the setting itself, not a fixed name; Validate later puts the field's
    // label in its place.
    return SettingError(
        b.id == dispid::NoOfBytes ? engine_error::kBadNoOfBytes : engine_error::kBadTimeout,
        setting,
        Message(setting) + " " + Quoted(EngineText(AnsiToWide(b.field->Text()))) +
            " is not a whole number. Give a number such as 100.");
  }
  if (b.id == dispid::NoOfBytes) return CheckNoOfBytes(number);
  return CheckTimeout(number, false);  // listen mode needs one also when the connection has none
}

// With nothing selected the index is negative, and the type counts as a serial port.
int SettingsDialog::ChosenIOType() const {
  const int index = cbType->ItemIndex();
  return index >= 0 && index < static_cast<int>(std::size(kIOTypeKinds))
             ? kIOTypeKinds[index].number
             : kIOTypeSerial;
}

bool SettingsDialog::SerialChosen() const {
  return ChosenIOType() == kIOTypeSerial;
}

// The tests overlap on purpose. A local serial port passes SerialChosen and LineChosen, a TCP
// client passes HostChosen alone, and any other kind, such as a network serial port, passes
// LineChosen and HostChosen.
bool SettingsDialog::LineChosen() const {
  return ChosenIOType() != kIOTypeTcpClient;
}

bool SettingsDialog::HostChosen() const {
  return ChosenIOType() != kIOTypeSerial;
}

// Runs after Load and at each change of the type. The Data group is left out because its fields
// apply to all types.
void SettingsDialog::UpdateEnabled() {
  for (TGroupBox* group : {grpSerial, grpTcp}) {
    const bool on = group == grpSerial ? LineChosen() : HostChosen();
    group->SetEnabled(on);
    for (int i = 0; i < group->ControlCount(); ++i) {
      TControl* c = group->Controls(i);
      // A network serial port is named by Host and Service, not by a device of this machine.
      const bool device = c == cbDevice || c->Name() == "lblDevice";
      // For a network serial port the group is on, so Baud stays enabled, but Device and its label
      // go off because SerialChosen is false. For a TCP client `on` is false and the whole serial
      // group goes off.
      c->SetEnabled(on && (!device || SerialChosen()));
    }
  }
}

// Must agree with UpdateEnabled: if a disabled field counted as applying, OK could refuse a value
// that the user cannot reach to correct.
bool SettingsDialog::Applies(const Binding& b) const {
  switch (b.group) {
    case Group::Device:
      return SerialChosen();
    case Group::Serial:
      return LineChosen();
    case Group::Tcp:
      return HostChosen();
    case Group::Both:
      break;
  }
  return true;
}

// Stops at the first error in table order. Fields of another connection type are skipped, so a
// half-typed host does not block a serial setup.
SettingsDialog::Problem SettingsDialog::Validate() const {
  for (const Binding& b : Bindings()) {
    if (!Applies(b)) continue;
    if (EngineError e = Check(b)) {
      // The message asks back for the name of each setting it mentions, and SettingLabel answers
      // with the wording on the form.
      const std::string text = e.message.Text([this](Setting s) { return SettingLabel(s); });
      return {b.field, WideToAnsi(ControlText(text))};
    }
  }
  return {};
}

// Goes from the setting to its property id, then to the row with that id and its label. A setting
// that has no field here falls back to its property name.
std::string SettingsDialog::SettingLabel(Setting setting) const {
  for (const Binding& b : Bindings()) {
    if (b.id == PropertyOf(setting)) return EngineText(AnsiToWide(FieldLabel(*b.field)));
  }
  return PropertyName(setting);
}

// "edTimeout" leads to "lblTimeout", whose "Timeout (ms):" becomes "Timeout". The colon must go
// first, because the remark is recognised by a closing bracket at the very end. A check box uses
// its own caption: "DTR/DSR handshake (not available on Linux)" becomes "DTR/DSR handshake".
std::string SettingsDialog::FieldLabel(const TWinControl& field) const {
  const std::string& name = field.Name();
  const auto* label = dynamic_cast<const TLabel*>(
      name.size() > 2 ? FindComponent("lbl" + name.substr(2)) : nullptr);
  const auto* check = dynamic_cast<const TCheckBox*>(&field);
  std::string text = check ? check->Caption() : label ? label->Caption() : name;
  // The name the label gives, without its colon or a remark in brackets ("Timeout (ms):").
  if (!text.empty() && text.back() == ':') text.pop_back();
  const auto remark = text.rfind(" (");
  if (remark != std::string::npos && text.back() == ')') text.erase(remark);
  return text;
}

// Check boxes are written whatever the connection type; the other fields are written when Check
// accepts them.
void SettingsDialog::Store(PropertyBag& s) const {
  s.SetInt(dispid::IOType, ChosenIOType());
  for (const Binding& b : Bindings()) {
    if (b.kind == Kind::Check) {
      s.SetBool(b.id, static_cast<TCheckBox*>(b.field)->Checked());
      continue;
    }
    // A wrong value, possible only in a field of the other connection type, is not stored.
    if (Check(b)) continue;
    if (b.kind == Kind::Number) {
      int number = 0;
      // The result can be ignored, because Check has just parsed the same text successfully.
      ParseWholeNumber(b.field->Text(), number);
      s.SetInt(b.id, number);
    } else if (b.id == dispid::Parity) {
      porvane2::Parity parity;
      ParseParity(EngineText(Value(b)), parity);
      // Stores the first letter of the name, "Even" as "E". The names in kParityNames must
      // therefore keep different initials.
      s.SetText(b.id, std::u16string(1, kParityNames[static_cast<int>(parity)][0]));
    } else {
      s.SetText(b.id, Value(b));
    }
  }
}

// On a problem the modal result is not set, so the form stays open with the entries as typed. The
// field given the focus is an enabled one, since Validate reports just those that apply.
void SettingsDialog::OkClick(TObject*) {
  const Problem problem = Validate();
  if (problem.field) {
    Application->MessageBox(problem.message, kSettingsDialogCaption, 0);
    problem.field->SetFocus();
    return;
  }
  SetModalResult(mrOk);
}
