/*
 * Sets up, clears and deep-copies VARIANTs, with vt deciding which union member counts. A VARIANT
 * owns its BSTR, so clearing frees it and copying allocates another. Clearing and copying both
 * read vt, so it must be initialised first.
 */
#include "platform/win/variant.h"

#include <cstring>

namespace {

bool IsKnownType(VARTYPE vt) {
  return vt == VT_EMPTY || vt == VT_I4 || vt == VT_BOOL || vt == VT_BSTR;
}

}  // namespace

void VariantInit(VARIANT* v) {
  if (v == nullptr) return;
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
  if (v == nullptr) return E_INVALIDARG;
  // Left as it is: it holds nothing of ours to free, and the caller learns of the bad type.
  if (!IsKnownType(v->vt)) return DISP_E_BADVARTYPE;
  if (v->vt == VT_BSTR) SysFreeString(v->bstrVal);
  // Back to VT_EMPTY, so a second clear does not free the BSTR again.
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (dest == nullptr || src == nullptr) return E_INVALIDARG;
  if (dest == src) return S_OK;
  if (!IsKnownType(src->vt)) return DISP_E_BADVARTYPE;
  // Built aside, so dest keeps its value until nothing more can fail.
  VARIANT copy;
  VariantInit(&copy);
  copy.vt = src->vt;
  switch (src->vt) {
    case VT_I4:
      copy.lVal = src->lVal;
      break;
    case VT_BOOL:
      copy.boolVal = src->boolVal;
      break;
    case VT_BSTR:
      if (src->bstrVal != nullptr) {
        copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
        if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;  // dest untouched
      }
      break;
    default:
      break;
  }
  const HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) {
    // dest had an unknown type; the new BSTR would leak otherwise.
    VariantClear(&copy);
    return hr;
  }
  *dest = copy;
  return S_OK;
}
