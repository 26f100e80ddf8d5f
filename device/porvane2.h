// The host component of the control: typed properties, events and the host-side methods.
#pragma once

#include <functional>
#include <string>

#include "device/dispids.h"
#include "device/porvane_intf.h"
#include "platform/vcl/olectrls.h"

using TPorvaneDataEvent = std::function<void(TObject* Sender, BSTR Data)>;
using TPorvaneErrorEvent = std::function<void(TObject* Sender, LONG hr)>;
using TPorvaneStatusEvent = std::function<void(TObject* Sender, const VARIANT& vStates)>;

class TPorvane2 : public TOleControl {
 public:
  explicit TPorvane2(TComponent* owner);
  ~TPorvane2() override;

  // The default interface, as a reference released when the pointer goes. Throws EOleError
  // when the control hands out none.
  ComPtr<IPorvane> ControlInterface();

  // Host-side methods.
  LONG Close();
  BSTR TranslateErrorNo(LONG errorNo);  // the caller frees the text
  LONG GetNoOfBytesRead();
  void PropertyDialog();

  // Properties.
  int IOType() { return GetIntegerProp(dispid::IOType); }
  void SetIOType(int v) { SetIntegerProp(dispid::IOType, v); }
  std::u16string Device() { return GetWideStringProp(dispid::Device); }
  void SetDevice(std::u16string_view v) { SetWideStringProp(dispid::Device, v); }
  std::u16string Baud() { return GetWideStringProp(dispid::Baud); }
  void SetBaud(std::u16string_view v) { SetWideStringProp(dispid::Baud, v); }
  std::u16string Data() { return GetWideStringProp(dispid::Data); }
  void SetData(std::u16string_view v) { SetWideStringProp(dispid::Data, v); }
  std::u16string Stop() { return GetWideStringProp(dispid::Stop); }
  void SetStop(std::u16string_view v) { SetWideStringProp(dispid::Stop, v); }
  std::u16string Parity() { return GetWideStringProp(dispid::Parity); }
  void SetParity(std::u16string_view v) { SetWideStringProp(dispid::Parity, v); }
  std::u16string Host() { return GetWideStringProp(dispid::Host); }
  void SetHost(std::u16string_view v) { SetWideStringProp(dispid::Host, v); }
  std::u16string Service() { return GetWideStringProp(dispid::Service); }
  void SetService(std::u16string_view v) { SetWideStringProp(dispid::Service, v); }
  bool XOnXOff() { return GetWordBoolProp(dispid::XOnXOff); }
  void SetXOnXOff(bool v) { SetWordBoolProp(dispid::XOnXOff, v); }
  bool RTSCTS() { return GetWordBoolProp(dispid::RTSCTS); }
  void SetRTSCTS(bool v) { SetWordBoolProp(dispid::RTSCTS, v); }
  bool DTRDSR() { return GetWordBoolProp(dispid::DTRDSR); }
  void SetDTRDSR(bool v) { SetWordBoolProp(dispid::DTRDSR, v); }
  int NoOfBytes() { return GetIntegerProp(dispid::NoOfBytes); }
  void SetNoOfBytes(int v) { SetIntegerProp(dispid::NoOfBytes, v); }
  int Timeout() { return GetIntegerProp(dispid::Timeout); }
  void SetTimeout(int v) { SetIntegerProp(dispid::Timeout, v); }
  bool Timeout_Infinite() { return GetWordBoolProp(dispid::Timeout_Infinite); }
  void SetTimeout_Infinite(bool v) { SetWordBoolProp(dispid::Timeout_Infinite, v); }
  std::u16string Delimiter() { return GetWideStringProp(dispid::Delimiter); }
  void SetDelimiter(std::u16string_view v) { SetWideStringProp(dispid::Delimiter, v); }
  bool UseDelimiter() { return GetWordBoolProp(dispid::UseDelimiter); }
  void SetUseDelimiter(bool v) { SetWordBoolProp(dispid::UseDelimiter, v); }
  bool IncludeDelimiter() { return GetWordBoolProp(dispid::IncludeDelimiter); }
  void SetIncludeDelimiter(bool v) { SetWordBoolProp(dispid::IncludeDelimiter, v); }
  bool SendKeyStrokes() { return GetWordBoolProp(dispid::SendKeyStrokes); }
  void SetSendKeyStrokes(bool v) { SetWordBoolProp(dispid::SendKeyStrokes, v); }
  std::u16string Prefix() { return GetWideStringProp(dispid::Prefix); }
  void SetPrefix(std::u16string_view v) { SetWideStringProp(dispid::Prefix, v); }
  std::u16string Postfix() { return GetWideStringProp(dispid::Postfix); }
  void SetPostfix(std::u16string_view v) { SetWideStringProp(dispid::Postfix, v); }
  bool IsOpen() { return GetWordBoolProp(dispid::IsOpen); }
  bool DTRDefault() { return GetWordBoolProp(dispid::DTRDefault); }
  void SetDTRDefault(bool v) { SetWordBoolProp(dispid::DTRDefault, v); }
  bool RTSDefault() { return GetWordBoolProp(dispid::RTSDefault); }
  void SetRTSDefault(bool v) { SetWordBoolProp(dispid::RTSDefault, v); }

  // Events.
  TPorvaneDataEvent OnData;
  TNotifyEvent OnClose;
  TPorvaneErrorEvent OnError;
  TPorvaneStatusEvent OnStatusChange;

  void BindEvent(const std::string& event, const TPublishedMethod& method) override;

 protected:
  ComPtr<IOleControlObject> NewControlObject() override;
  const IID& DefaultIID() const override { return IPorvane::iid; }

 private:
  ComPtr<IPorvaneHost> HostInterface();
};
