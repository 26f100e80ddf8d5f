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
