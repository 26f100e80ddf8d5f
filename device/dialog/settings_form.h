// The form of the control's settings dialog, with its logic apart from the modal run, so that
// tests can load, check and store it.
#pragma once

#include <string>
#include <vector>

#include "device/engine/errors.h"
#include "device/ports/serial_port_list.h"
#include "device/property_bag.h"
#include "platform/vcl/combobox.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

inline constexpr const char* kSettingsDialogCaption = "Communication Settings";

class SettingsDialog : public TForm {
 public:
  explicit SettingsDialog(TComponent* owner);

  // Fills the Device list; picking an entry puts its path into the field.
  void SetPorts(const std::vector<ports::SerialPortEntry>& ports);
  void Load(const PropertyBag& settings);

  struct Problem {
    TWinControl* field = nullptr;  // null: every field is good
    std::string message;
  };
  // The first wrong field of those that apply to the chosen connection type, by the engine's own
  // rules, with the engine's message naming the fields by their labels.
  Problem Validate() const;
  // Writes every field to `settings`; call after Validate found nothing. A field of the other
  // connection type is written only when its value is good, so a half-typed value there does not
  // replace a good one.
  void Store(PropertyBag& settings) const;

  int ChosenIOType() const;
  bool SerialChosen() const;  // a serial port of this machine
  bool LineChosen() const;    // the serial fields apply: a local or a network serial port
  bool HostChosen() const;    // Host and Service apply: a TCP client or a network serial port
  // Enables the fields that apply to the chosen connection type and disables the others.
  void UpdateEnabled();

  // OK: checks, and either closes with mrOk or reports the first wrong field.
  void OkClick(TObject* sender);

  TComboBox* cbType;
  TGroupBox* grpSerial;
  TComboBox* cbDevice;
  TComboBox* cbBaud;
  TComboBox* cbData;
  TComboBox* cbStop;
  TComboBox* cbParity;
  TCheckBox* chkXOnXOff;
  TCheckBox* chkRTSCTS;
  TCheckBox* chkDTRDSR;
  TCheckBox* chkDTRDefault;
  TCheckBox* chkRTSDefault;
  TGroupBox* grpTcp;
  TEdit* edHost;
  TEdit* edService;
  TGroupBox* grpData;
  TEdit* edNoOfBytes;
  TEdit* edTimeout;
  TCheckBox* chkTimeoutInfinite;
  TEdit* edDelimiter;
  TCheckBox* chkUseDelimiter;
  TCheckBox* chkIncludeDelimiter;
  TEdit* edPrefix;
  TEdit* edPostfix;
  TCheckBox* chkSendKeyStrokes;
  TCheckBox* chkAutoReconnect;
  TEdit* edLogFile;
  TButton* btnOk;
  TButton* btnCancel;

 private:
  // Which property each field shows, and how.
  enum class Kind { Text, RawText, Number, Check };  // RawText keeps leading and trailing blanks
  // The connection types it applies to: Device a serial port of this machine, Serial also a
  // network serial port, Tcp a TCP client and a network serial port, Both every type.
  enum class Group { Device, Serial, Tcp, Both };
  struct Binding {
    DISPID id;
    TWinControl* field;
    Kind kind;
    Group group;
  };
  std::vector<Binding> Bindings() const;
  bool Applies(const Binding& b) const;
  std::u16string Value(const Binding& b) const;  // the text as it is stored
  EngineError Check(const Binding& b) const;
  // The setting as the dialog shows it: by its field's label (a check box by its caption).
  std::string SettingLabel(Setting setting) const;
  // The label of a field is named as the field with "lbl" for its two-letter prefix; the name
  // is the label's (or check box's) text without its colon and a remark in brackets.
  std::string FieldLabel(const TWinControl& field) const;

  std::vector<std::string> portPaths_;  // by Device list entry
};
