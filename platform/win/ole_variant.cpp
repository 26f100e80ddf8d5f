/*
 * Gives a VARIANT value semantics for empty, integer, boolean and text contents. Constructors
 * initialise the VARIANT before filling it, copies duplicate it through VariantCopy, and moves
 * hand over the raw struct so that a string keeps one owner. The readers return a zero, false or
 * empty default for a type they do not convert.
 */
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/win/variant.h"

OleVariant::OleVariant(LONG i) {
  VariantInit(&v_);
  v_.vt = VT_I4;
  v_.lVal = i;
}

OleVariant::OleVariant(bool b) {
  VariantInit(&v_);
  v_.vt = VT_BOOL;
  v_.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
}

OleVariant::OleVariant(std::u16string_view s) {
  VariantInit(&v_);
  BSTR text = SysAllocStringView(s);
  if (text == nullptr) throw std::bad_alloc();
  v_.vt = VT_BSTR;
  v_.bstrVal = text;
}

// A null pointer gives an empty string value, not VT_EMPTY.
OleVariant::OleVariant(const WCHAR* s)
    : OleVariant(s == nullptr ? std::u16string_view() : std::u16string_view(s)) {}

OleVariant::OleVariant(const OleVariant& o) {
  VariantInit(&v_);
  const HRESULT hr = VariantCopy(&v_, &o.v_);
  if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
  if (FAILED(hr)) {
    throw std::invalid_argument("OleVariant: cannot copy a VARIANT of type " +
                                std::to_string(o.v_.vt) +
                                "; only VT_EMPTY, VT_I4, VT_BOOL "
                                "and VT_BSTR are supported");
  }
}

OleVariant::OleVariant(OleVariant&& o) noexcept : v_(o.v_) {
  // Without this both objects would refer to the same BSTR.
  VariantInit(&o.v_);
}

OleVariant& OleVariant::operator=(const OleVariant& o) {
  if (this != &o) {
    // Copied first, so a throw leaves this object unchanged.
    OleVariant copy(o);
    std::swap(v_, copy.v_);
  }
  return *this;
}

OleVariant& OleVariant::operator=(OleVariant&& o) noexcept {
  // The old value passes to `o`, and self-assignment is harmless.
  std::swap(v_, o.v_);
  return *this;
}

LONG OleVariant::AsInt() const {
  if (v_.vt == VT_I4) return v_.lVal;
  // True reads as -1, the value of VARIANT_TRUE, not 1.
  if (v_.vt == VT_BOOL) return v_.boolVal;
  return 0;
}

bool OleVariant::AsBool() const {
  if (v_.vt == VT_BOOL) return v_.boolVal != 0;
  if (v_.vt == VT_I4) return v_.lVal != 0;
  return false;
}

std::u16string OleVariant::AsText() const {
  if (v_.vt != VT_BSTR || v_.bstrVal == nullptr) return {};
  // Takes the stored length, so NULs inside the text survive.
  return std::u16string(v_.bstrVal, SysStringLen(v_.bstrVal));
}
