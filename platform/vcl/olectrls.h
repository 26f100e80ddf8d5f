// Host for one control object.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/ole_site.h"

class TOleControl : public TControl {
 public:
  explicit TOleControl(TComponent* owner);
  ~TOleControl() override;

  // Properties by dispatch id, through the control's IOleControlObject. Throw EOleError when
  // the control refuses.
  int GetIntegerProp(DISPID id);
  void SetIntegerProp(DISPID id, int value);
  bool GetWordBoolProp(DISPID id);
  void SetWordBoolProp(DISPID id, bool value);  // written as VARIANT_TRUE (-1) or 0
  std::u16string GetWideStringProp(DISPID id);
  void SetWideStringProp(DISPID id, std::u16string_view value);
  std::string GetStringProp(DISPID id);  // converted to ANSI
  void SetStringProp(DISPID id, const std::string& value);
  OleVariant GetProperty(DISPID id);
  void SetProperty(DISPID id, const OleVariant& value);

  // The stored ControlData, loaded into the control when set. Throws EOleError with the
  // control's reason when it refuses the bytes.
  void SetControlData(const std::vector<std::uint8_t>& data);
  std::vector<std::uint8_t> ControlData();

  // The control's default interface as a new reference the caller releases. Throws EOleError
  // when the control hands out none.
  ComPtr<IUnknown> DefaultInterface();

  IOleControlObject* ControlObject() const { return control_.Get(); }
  IOleControlSite* Site();

  void SetStoredProperty(const std::string& name, const TStoredValue& value) override;

 protected:
  // Creates the control object; called once, from the derived constructor via CreateControl().
  virtual ComPtr<IOleControlObject> NewControlObject() = 0;
  virtual const IID& DefaultIID() const = 0;
  void CreateControl();
  // Event handlers by event dispatch id; the derived class binds its typed events here.
  void SetEventHandler(DISPID eventId, std::function<void(const VARIANT* args, int argCount)> h);

 private:
  class SiteImpl;  // the IOleControlSite handed to the control
  std::unique_ptr<SiteImpl> site_;
  ComPtr<IOleControlObject> control_;
};
