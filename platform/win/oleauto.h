// OLE automation strings: length-prefixed, NUL-terminated UTF-16. A null BSTR reads as empty.
#pragma once

#include <string_view>

#include "platform/win/types.h"

using BSTR = WCHAR*;

BSTR SysAllocString(const WCHAR* text);                  // null text gives null
BSTR SysAllocStringLen(const WCHAR* text, UINT length);  // text may be null: zero-filled
void SysFreeString(BSTR text);                           // null is fine
UINT SysStringLen(BSTR text);                            // UTF-16 units, 0 for null
UINT SysStringByteLen(BSTR text);

// Convenience: a BSTR from a UTF-16 view.
BSTR SysAllocStringView(std::u16string_view text);

// Owns one BSTR and frees it on every path out of its scope.
class BstrHolder {
 public:
  BstrHolder() = default;
  explicit BstrHolder(BSTR text) : text_(text) {}
  ~BstrHolder() { SysFreeString(text_); }
  BstrHolder(const BstrHolder&) = delete;
  BstrHolder& operator=(const BstrHolder&) = delete;
  // For out parameters: frees the one held first.
  BSTR* Put() {
    Free();
    return &text_;
  }
  BSTR Get() const { return text_; }
  void Free() {
    SysFreeString(text_);
    text_ = nullptr;
  }

 private:
  BSTR text_ = nullptr;
};
