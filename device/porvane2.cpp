/*
 * Connects an application's typed calls and event handlers to the control object behind the OLE
 * layer. The constructor creates the control, then registers one lambda per event, which unpacks
 * the VARIANT arguments and runs the handler held in the matching member. Calls go the other way
 * through an interface that is queried for the call and released after it; EOleError is thrown
 * when the control does not offer it.
 */
#include "device/porvane2.h"

#include <utility>

#include "device/porvane_control.h"
#include "platform/vcl/forms.h"

namespace {

// Called through a copy, so that a handler may assign its own event (or another) while it runs.
template <typename Event, typename... Args>
void Fire(const Event& event, Args&&... args) {
  // Calling an empty std::function would throw, so an event nobody has bound is dropped here.
  if (!event) return;
  const Event handler = event;
  handler(std::forward<Args>(args)...);
}

}  // namespace

TPorvane2::TPorvane2(TComponent* owner) : TOleControl(owner) {
  CreateControl();
  // The lambda reads the member when the event arrives, so a handler bound or replaced after
  // construction is the one that runs. An argument that is not text becomes nullptr.
  SetEventHandler(dispid::OnData, [this](const VARIANT* args, int n) {
    Fire(OnData, this, n > 0 && args[0].vt == VT_BSTR ? args[0].bstrVal : nullptr);
  });
  SetEventHandler(dispid::OnClose, [this](const VARIANT*, int) { Fire(OnClose, this); });
  SetEventHandler(dispid::OnReconnect, [this](const VARIANT*, int) { Fire(OnReconnect, this); });
  SetEventHandler(dispid::OnError, [this](const VARIANT* args, int n) {
    Fire(OnError, this, n > 0 && args[0].vt == VT_I4 ? args[0].lVal : 0);
  });
  SetEventHandler(dispid::OnStatusChange, [this](const VARIANT* args, int n) {
    // Gives the handler a valid VT_EMPTY value to refer to when the event carries no argument.
    VARIANT empty;
    VariantInit(&empty);
    Fire(OnStatusChange, this, n > 0 ? args[0] : empty);
  });
}

TPorvane2::~TPorvane2() = default;

ComPtr<IOleControlObject> TPorvane2::NewControlObject() {
  // Attach takes over the one reference that Create returns; adding another would leak the
  // control.
  return ComPtr<IOleControlObject>::Attach(PorvaneControl::Create());
}

ComPtr<IPorvane> TPorvane2::ControlInterface() {
  ComPtr<IUnknown> unknown = DefaultInterface();  // throws when there is none
  ComPtr<IPorvane> intf;
  unknown->QueryInterface(IPorvane::iid, reinterpret_cast<void**>(intf.Put()));
  // The HRESULT is not looked at; the null pointer is the sign that the query failed.
  if (!intf) throw EOleError("The Porvane2 control does not provide its interface IPorvane.");
  return intf;
}

ComPtr<IPorvaneHost> TPorvane2::HostInterface() {
  ComPtr<IPorvaneHost> host;
  if (IOleControlObject* control = ControlObject())
    control->QueryInterface(IPorvaneHost::iid, reinterpret_cast<void**>(host.Put()));
  if (!host) throw EOleError("The Porvane2 control does not provide its host methods.");
  return host;
}

LONG TPorvane2::Close() {
  return ControlInterface()->Close();
}

BSTR TPorvane2::TranslateErrorNo(LONG errorNo) {
  BSTR text = nullptr;
  HostInterface()->TranslateErrorNo(errorNo, &text);
  return text;
}

LONG TPorvane2::GetNoOfBytesRead() {
  LONG count = 0;
  HostInterface()->GetNoOfBytesRead(&count);
  return count;
}

void TPorvane2::PropertyDialog() {
  HostInterface()->PropertyDialog();
}

// Names are matched exactly, case included, and binding replaces the handler the event had.
void TPorvane2::BindEvent(const std::string& event, const TPublishedMethod& method) {
  if (event == "OnData")
    OnData = MethodAs<TPorvaneDataEvent>(method, event);
  else if (event == "OnClose")
    OnClose = MethodAs<TNotifyEvent>(method, event);
  else if (event == "OnReconnect")
    OnReconnect = MethodAs<TNotifyEvent>(method, event);
  else if (event == "OnError")
    OnError = MethodAs<TPorvaneErrorEvent>(method, event);
  else if (event == "OnStatusChange")
    OnStatusChange = MethodAs<TPorvaneStatusEvent>(method, event);
  else
    TOleControl::BindEvent(event, method);
}
