/*
 * Hosts one control object and turns its HRESULT failures into EOleError. The constructor makes
 * only the site; a derived constructor then calls CreateControl, which connects the control object
 * to that site. From then on the typed property calls all pass through GetProperty and
 * SetProperty, and stored settings travel as a block of bytes. Using properties or settings before
 * CreateControl throws.
 */
#include <cstdio>

#include "platform/vcl/ole_control_site.h"
#include "platform/vcl/stored_values.h"
#include "platform/win/codepage.h"

namespace {

// The cast to unsigned prints the bit pattern of a negative code: -2147467259 gives 0x80004005.
std::string HresultText(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

// Yields 38 characters, which with the final NUL fit the buffer; the iid of IOleControlObject
// gives {6B1D2F10-41A7-4C1E-9A31-2E5D70110C01}.
std::string GuidText(const IID& id) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1],
                id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
  return text;
}

}  // namespace

// The control object cannot be made here, because NewControlObject is pure virtual and the derived
// part does not exist yet.
TOleControl::TOleControl(TComponent* owner) : TControl(owner), site_(std::make_unique<SiteImpl>()) {
  // Invisible at run time: the control keeps its bounds but has no widget.
}

// The control is detached while the site still exists, so it can still cancel its watches and
// timers. Detaching matters even though the reference is released next: a caller of
// DefaultInterface may hold another one and keep the control alive after its host.
TOleControl::~TOleControl() {
  if (control_) {
    control_->SetSite(nullptr);
    control_.Reset();
  }
  site_.reset();
}

void TOleControl::CreateControl() {
  if (control_) throw EOleError("the control object of " + Name() + " exists already");
  ComPtr<IOleControlObject> control = NewControlObject();
  if (!control) throw EOleError("the control object could not be created");
  const HRESULT hr = control->SetSite(site_.get());
  if (FAILED(hr)) {
    throw EOleError("the control object refused its host (error " + HresultText(hr) + ")");
  }
  // Stored only once the site is accepted, so after a throw control_ is still empty and the
  // refused object is released.
  control_ = std::move(control);
}

IOleControlSite* TOleControl::Site() {
  return site_.get();
}

OleVariant TOleControl::GetProperty(DISPID id) {
  if (!control_) throw EOleError("the control is not created; property " + std::to_string(id));
  OleVariant value;
  const HRESULT hr = control_->GetProperty(id, value.Put());
  if (FAILED(hr)) {
    throw EOleError("the control could not read property " + std::to_string(id) + " (error " +
                    HresultText(hr) + ")");
  }
  return value;
}

void TOleControl::SetProperty(DISPID id, const OleVariant& value) {
  if (!control_) throw EOleError("the control is not created; property " + std::to_string(id));
  const HRESULT hr = control_->SetProperty(id, &value.Get());
  if (FAILED(hr)) {
    throw EOleError("the control refused the value of property " + std::to_string(id) + " (error " +
                    HresultText(hr) + ")");
  }
}

int TOleControl::GetIntegerProp(DISPID id) {
  return GetProperty(id).AsInt();
}
void TOleControl::SetIntegerProp(DISPID id, int value) {
  SetProperty(id, OleVariant(static_cast<LONG>(value)));
}
bool TOleControl::GetWordBoolProp(DISPID id) {
  return GetProperty(id).AsBool();
}
void TOleControl::SetWordBoolProp(DISPID id, bool value) {
  SetProperty(id, OleVariant(value));
}
std::u16string TOleControl::GetWideStringProp(DISPID id) {
  return GetProperty(id).AsText();
}
void TOleControl::SetWideStringProp(DISPID id, std::u16string_view value) {
  SetProperty(id, OleVariant(value));
}
// The control deals in wide text only; the 8-bit forms convert here, on the way in and out.
std::string TOleControl::GetStringProp(DISPID id) {
  return WideToAnsi(GetWideStringProp(id));
}
void TOleControl::SetStringProp(DISPID id, const std::string& value) {
  SetWideStringProp(id, AnsiToWide(value));
}

void TOleControl::SetControlData(const std::vector<std::uint8_t>& data) {
  if (!control_) throw EOleError("the control is not created; its stored settings cannot load");
  std::string error;
  const HRESULT hr = control_->LoadState(data, &error);
  if (FAILED(hr)) {
    // The control's own explanation is preferred; the bare error code stands in when it gave none.
    throw EOleError("the control refused its stored settings (ControlData): " +
                    (error.empty() ? "error " + HresultText(hr) : error));
  }
}

std::vector<std::uint8_t> TOleControl::ControlData() {
  if (!control_) throw EOleError("the control is not created; it has no stored settings");
  std::vector<std::uint8_t> data;
  const HRESULT hr = control_->SaveState(&data);
  if (FAILED(hr)) {
    throw EOleError("the control could not save its settings (error " + HresultText(hr) + ")");
  }
  return data;
}

// The result is typed IUnknown but points to the interface named by DefaultIID(), so the caller
// may cast it to that type. Without a control, hr keeps E_POINTER and the same throw reports it.
ComPtr<IUnknown> TOleControl::DefaultInterface() {
  ComPtr<IUnknown> result;
  HRESULT hr = E_POINTER;
  if (control_) hr = control_->QueryInterface(DefaultIID(), reinterpret_cast<void**>(result.Put()));
  if (FAILED(hr) || !result) {
    result.Detach();  // nothing was handed out on failure
    throw EOleError("The control does not provide its interface " + GuidText(DefaultIID()) +
                    " (error " + HresultText(hr) + ")");
  }
  return result;
}

// Works before CreateControl too, as the handlers live in the site. An empty function unbinds the
// event.
void TOleControl::SetEventHandler(DISPID eventId,
                                  std::function<void(const VARIANT* args, int argCount)> h) {
  site_->SetEventHandler(eventId, std::move(h));
}

// ControlData needs the control to exist already. TabOrder is checked to be an integer and then
// dropped, so a malformed value still throws.
void TOleControl::SetStoredProperty(const std::string& name, const TStoredValue& value) {
  if (name == "ControlData") {
    SetControlData(StoredBinary(value, name));
  } else if (name == "TabOrder") {
    StoredInteger(value, name);  // it takes no focus
  } else {
    TControl::SetStoredProperty(name, value);
  }
}
