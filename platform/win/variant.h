// VARIANT for the types properties travel in: VT_I4, VT_BOOL and VT_BSTR.
#pragma once

#include <string>
#include <string_view>

#include "platform/win/oleauto.h"
#include "platform/win/types.h"

using VARTYPE = std::uint16_t;
inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_BOOL = 11;

struct VARIANT {
  VARTYPE vt;
  union {
    LONG lVal;
    VARIANT_BOOL boolVal;
    BSTR bstrVal;
  };
};

void VariantInit(VARIANT* v);
HRESULT VariantClear(VARIANT* v);  // frees a held BSTR
// Deep copy (a new BSTR). On failure dest is left as it was. Types other than the four
// above give DISP_E_BADVARTYPE.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);

// Owning wrapper.
class OleVariant {
 public:
  OleVariant() { VariantInit(&v_); }
  OleVariant(LONG i);
  OleVariant(bool b);  // written as VARIANT_TRUE (-1) or 0
  OleVariant(std::u16string_view s);
  // Without this, u"text" would pick the bool constructor (pointer to bool is standard).
  OleVariant(const WCHAR* s);  // null gives an empty text
  OleVariant(const OleVariant& o);
  OleVariant(OleVariant&& o) noexcept;
  OleVariant& operator=(const OleVariant& o);
  OleVariant& operator=(OleVariant&& o) noexcept;
  ~OleVariant() { VariantClear(&v_); }

  VARIANT* Put() {
    VariantClear(&v_);
    return &v_;
  }
  const VARIANT& Get() const { return v_; }
  VARTYPE Type() const { return v_.vt; }
  LONG AsInt() const;             // VT_I4 or VT_BOOL value, 0 otherwise
  bool AsBool() const;            // any nonzero reads true
  std::u16string AsText() const;  // VT_BSTR text, "" otherwise

 private:
  VARIANT v_;
};
