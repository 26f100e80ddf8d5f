// The control object: its properties, its persisted form, and the engine that reaches the
// device, behind the interfaces a host uses.
#pragma once

#include <memory>

#include "device/control_host.h"
#include "device/porvane_intf.h"
#include "device/property_bag.h"
#include "platform/vcl/ole_site.h"

class ControlEngine;

class PorvaneControl final : public ComObject<IOleControlObject, IPorvane, IPorvaneHost> {
 public:
  // A new object with one reference, owned by the caller.
  static PorvaneControl* Create();

  // IOleControlObject
  HRESULT SetSite(IOleControlSite* site) override;
  HRESULT GetProperty(DISPID id, VARIANT* result) override;
  HRESULT SetProperty(DISPID id, const VARIANT* value) override;
  HRESULT LoadState(const std::vector<std::uint8_t>& data, std::string* error) override;
  HRESULT SaveState(std::vector<std::uint8_t>* data) override;

  // IPorvane
  LONG Open() override;
  LONG Read(LONG count, LONG timeoutMs, BSTR* data) override;
  LONG Write(LONG count, LONG timeoutMs, const WCHAR* data, LONG* written) override;
  LONG Close() override;
  LONG StartListen() override;
  LONG StopListen() override;

  // IPorvaneHost
  HRESULT TranslateErrorNo(LONG errorNo, BSTR* text) override;
  HRESULT GetNoOfBytesRead(LONG* count) override;
  HRESULT PropertyDialog() override;

  const PropertyBag& Properties() const { return bag_; }

 private:
  PorvaneControl();
  ~PorvaneControl() override;
  void ApplySettings();

  // The engine's host, passed on to the control site: watches, timers and keys as they are,
  // events as dispatch ids with VARIANT arguments.
  class SiteHost final : public ControlHost {
   public:
    IOleControlSite* site = nullptr;
    int WatchReadable(int fd, Callback onReadable) override;
    void Unwatch(int watchId) override;
    int StartTimer(int milliseconds, Callback onTimeout) override;
    void CancelTimer(int timerId) override;
    bool TypeKeys(const std::u16string& text, KeysNotTyped notTyped) override;
    void CancelTypedKeys() override;
    bool CanTypeKeys(std::u16string& why) override;
    void OnData(BSTR block) override;
    void OnError(LONG errorNumber) override;
    void OnClose() override;
    void OnReconnect() override;
  };

  PropertyBag bag_;
  SiteHost hosts_[2];
  int active_ = 0;
  std::unique_ptr<ControlEngine> engine_;
};
