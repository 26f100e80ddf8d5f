/*
 * Holds the control's settings in a property bag and keeps the engine configured from them. A
 * successful property change, a loaded state or an accepted dialog first updates the bag and then
 * hands the engine the full settings through ApplySettings. Device calls pass straight to the
 * engine, while its events and its requests for watches, timers and keys travel through the active
 * SiteHost to the control site.
 */
#include "device/porvane_control.h"

#include "device/control_engine.h"
#include "device/dialog/settings_dialog.h"
#include "device/dispids.h"
#include "device/setting_properties.h"
#include "platform/win/variant.h"

namespace {
// Setting a read-only property.
constexpr HRESULT CTL_E_SETNOTSUPPORTED = static_cast<HRESULT>(0x800A017Fu);
}  // namespace

PorvaneControl* PorvaneControl::Create() {
  return new PorvaneControl();
}

PorvaneControl::PorvaneControl() : engine_(std::make_unique<ControlEngine>()) {
  ApplySettings();
}

// Defined here because the unique_ptr needs the complete ControlEngine, which the header only
// declares. The engine is the last member and so is destroyed first, while the hosts it may point
// to still exist.
PorvaneControl::~PorvaneControl() = default;

// The site is kept as a plain pointer with no reference taken, so its owner has to pass null or
// another site before it goes.
HRESULT PorvaneControl::SetSite(IOleControlSite* site) {
  SiteHost& current = hosts_[active_];
  if (site == current.site) return S_OK;
  if (!site) {
    // The engine lets go of the host before the site is cleared, so calls it makes during this
    // step still find the site.
    engine_->SetHost(nullptr);
    current.site = nullptr;
    return S_OK;
  }
  // The other host object takes the new site, so that the engine's watches and timers leave
  // the old site through the old one.
  active_ ^= 1;
  // Set before the engine sees this host, because the SiteHost methods use the site without a null
  // test.
  hosts_[active_].site = site;
  engine_->SetHost(&hosts_[active_]);
  current.site = nullptr;
  return S_OK;
}

int PorvaneControl::SiteHost::WatchReadable(int fd, Callback onReadable) {
  return site->WatchReadable(fd, std::move(onReadable));
}
void PorvaneControl::SiteHost::Unwatch(int watchId) {
  site->Unwatch(watchId);
}
int PorvaneControl::SiteHost::StartTimer(int milliseconds, Callback onTimeout) {
  return site->StartTimer(milliseconds, std::move(onTimeout));
}
void PorvaneControl::SiteHost::CancelTimer(int timerId) {
  site->CancelTimer(timerId);
}
bool PorvaneControl::SiteHost::TypeKeys(const std::u16string& text, KeysNotTyped notTyped) {
  return site->TypeKeys(text, std::move(notTyped));
}
void PorvaneControl::SiteHost::CancelTypedKeys() {
  site->CancelTypedKeys();
}
bool PorvaneControl::SiteHost::CanTypeKeys(std::u16string& why) {
  return site->CanTypeKeys(why);
}

void PorvaneControl::SiteHost::OnData(BSTR block) {
  // The engine's BSTR itself: the block's text is not copied again on its way to the handler.
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_BSTR;
  // Only lent: arg is not passed to VariantClear, which would free a string the engine owns.
  arg.bstrVal = block;
  site->FireEvent(dispid::OnData, &arg, 1);
}
void PorvaneControl::SiteHost::OnError(LONG errorNumber) {
  OleVariant arg{errorNumber};
  site->FireEvent(dispid::OnError, &arg.Get(), 1);
}
void PorvaneControl::SiteHost::OnClose() {
  site->FireEvent(dispid::OnClose, nullptr, 0);
}
void PorvaneControl::SiteHost::OnReconnect() {
  site->FireEvent(dispid::OnReconnect, nullptr, 0);
}

HRESULT PorvaneControl::GetProperty(DISPID id, VARIANT* result) {
  if (id == dispid::IsOpen) {
    if (!result) return E_POINTER;
    // Releases what the caller's VARIANT held, so the caller must have initialised it.
    VariantClear(result);
    result->vt = VT_BOOL;
    result->boolVal = engine_->IsOpen() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  return bag_.Get(id, result);
}

HRESULT PorvaneControl::SetProperty(DISPID id, const VARIANT* value) {
  if (id == dispid::IsOpen) return CTL_E_SETNOTSUPPORTED;
  const HRESULT hr = bag_.Set(id, value);
  if (SUCCEEDED(hr)) ApplySettings();
  return hr;
}

HRESULT PorvaneControl::LoadState(const std::vector<std::uint8_t>& data, std::string* error) {
  // A failed Load leaves the bag as it was, so the engine needs no new configuration.
  if (!bag_.Load(data, error)) return E_INVALIDARG;
  ApplySettings();
  return S_OK;
}

HRESULT PorvaneControl::SaveState(std::vector<std::uint8_t>* data) {
  if (!data) return E_POINTER;
  *data = bag_.Save();
  return S_OK;
}

LONG PorvaneControl::Open() {
  return engine_->Open();
}

LONG PorvaneControl::Read(LONG count, LONG timeoutMs, BSTR* data) {
  std::u16string text;
  const LONG err = engine_->Read(count, timeoutMs, text);
  // The string is allocated on failure too, so the caller frees it whatever the error number says.
  if (data) *data = SysAllocStringView(text);
  return err;
}

LONG PorvaneControl::Write(LONG count, LONG timeoutMs, const WCHAR* data, LONG* written) {
  LONG sent = 0;
  const LONG err = engine_->Write(count, timeoutMs, data, sent);
  if (written) *written = sent;
  return err;
}

LONG PorvaneControl::Close() {
  return engine_->Close();
}
LONG PorvaneControl::StartListen() {
  return engine_->StartListen();
}
LONG PorvaneControl::StopListen() {
  return engine_->StopListen();
}

HRESULT PorvaneControl::TranslateErrorNo(LONG errorNo, BSTR* text) {
  if (!text) return E_POINTER;
  *text = SysAllocStringView(engine_->TranslateErrorNo(errorNo, PropertyName));
  return S_OK;
}

HRESULT PorvaneControl::GetNoOfBytesRead(LONG* count) {
  if (!count) return E_POINTER;
  *count = engine_->BytesRead();
  return S_OK;
}

HRESULT PorvaneControl::PropertyDialog() {
  // The dialog edits a copy, so when it returns false the bag and the engine stay untouched. S_OK
  // is returned either way.
  PropertyBag edited = bag_;
  if (ShowSettingsDialog(edited)) {
    bag_ = std::move(edited);
    ApplySettings();
  }
  return S_OK;
}

void PorvaneControl::ApplySettings() {
  engine_->Configure(bag_.Settings());
}
