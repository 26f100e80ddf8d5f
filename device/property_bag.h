// The control's stored properties and their persisted form (the host's ControlData).
//
// Persisted form, all little-endian:
//   bytes 0-1  format version 0x0300 (major 3 in the high byte, minor 0), the bytes 00 03
//   bytes 2-3  reserved, zero
//   then the stored values in the order of the property table, each a 16-bit VARIANT type code
//   and its data: VT_I4 a 32-bit integer; VT_BOOL a 16-bit VARIANT_BOOL; VT_BSTR a 32-bit byte
//   count that includes the terminating NUL, then that many bytes of UTF-16 text ending in NUL.
// Which properties are stored, their types and defaults come from device/property_table.h.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "device/control_settings.h"
#include "platform/win/variant.h"

class PropertyBag {
 public:
  enum class Type { Int, Bool, Text };
  struct Descriptor {
    DISPID id;
    const char* name;
    Type type;
    bool stored;
    // Where the value goes in the engine's settings; one of these is set, after `type`.
    int ControlSettings::*intField = nullptr;
    bool ControlSettings::*boolField = nullptr;
    std::u16string ControlSettings::*textField = nullptr;
  };

  // The defaults of a new control are those of ControlSettings.
  explicit PropertyBag(const ControlSettings& values = ControlSettings());
  // The engine's view of the properties.
  ControlSettings Settings() const;

  // The properties a control keeps, in the order of the property table (which is the stored
  // order of those stored); null when `id` is unknown.
  static const Descriptor* Find(DISPID id);
  static std::span<const Descriptor> All();

  HRESULT Get(DISPID id, VARIANT* result) const;
  // Accepts the property's own type; booleans and integers also take each other's.
  HRESULT Set(DISPID id, const VARIANT* value);

  LONG GetInt(DISPID id) const;
  bool GetBool(DISPID id) const;
  std::u16string GetText(DISPID id) const;
  void SetInt(DISPID id, LONG value);
  void SetBool(DISPID id, bool value);
  void SetText(DISPID id, std::u16string_view value);

  // Replaces the stored values only when the whole form is valid; otherwise `error` says what
  // is wrong and nothing changes.
  bool Load(std::span<const std::uint8_t> data, std::string* error);
  std::vector<std::uint8_t> Save() const;

 private:
  std::map<DISPID, OleVariant> values_;
};
