// The host component of the control: typed properties, events and the host-side methods.
#pragma once

#include <functional>
#include <string>
#include <type_traits>

#include "device/dispids.h"
#include "device/control_settings.h"
#include "device/porvane_intf.h"
#include "platform/vcl/olectrls.h"

using TPorvaneDataEvent = std::function<void(TObject* Sender, BSTR Data)>;
using TPorvaneErrorEvent = std::function<void(TObject* Sender, LONG hr)>;
using TPorvaneStatusEvent = std::function<void(TObject* Sender, const VARIANT& vStates)>;

// A property setter's argument for a value of type T: text as a view.
template <class T>
using PropertyArg = std::conditional_t<std::is_same_v<T, std::u16string>, std::u16string_view, T>;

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

  // Properties: a getter and a setter named as each row of device/property_table.h, such as
  // Device() and SetDevice(u"/dev/ttyUSB0"), of the type of its ControlSettings field.
#define PORVANE_ACCESSORS(name, id, stored, field)                 \
  decltype(ControlSettings::field) name() {                         \
    return Prop<decltype(ControlSettings::field)>(dispid::name);    \
  }                                                                \
  void Set##name(PropertyArg<decltype(ControlSettings::field)> v) { \
    SetProp(dispid::name, v);                                      \
  }
  PORVANE_PROPERTIES(PORVANE_ACCESSORS)
#undef PORVANE_ACCESSORS
  bool IsOpen() {
    return GetWordBoolProp(dispid::IsOpen);
  }

  // Events.
  TPorvaneDataEvent OnData;
  TNotifyEvent OnClose;
  TPorvaneErrorEvent OnError;
  TPorvaneStatusEvent OnStatusChange;
  TNotifyEvent OnReconnect;  // a device that vanished is open again (AutoReconnect)

  void BindEvent(const std::string& event, const TPublishedMethod& method) override;

 protected:
  ComPtr<IOleControlObject> NewControlObject() override;
  const IID& DefaultIID() const override {
    return IPorvane::iid;
  }

 private:
  template <class T>
  T Prop(DISPID id) {
    if constexpr (std::is_same_v<T, int>) return GetIntegerProp(id);
    if constexpr (std::is_same_v<T, bool>) return GetWordBoolProp(id);
    if constexpr (std::is_same_v<T, std::u16string>) return GetWideStringProp(id);
  }
  void SetProp(DISPID id, int v) {
    SetIntegerProp(id, v);
  }
  void SetProp(DISPID id, bool v) {
    SetWordBoolProp(id, v);
  }
  void SetProp(DISPID id, std::u16string_view v) {
    SetWideStringProp(id, v);
  }

  ComPtr<IPorvaneHost> HostInterface();
};
