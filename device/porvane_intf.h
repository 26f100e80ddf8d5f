// The control's COM interfaces.
#pragma once

#include "platform/win/com.h"
#include "platform/win/oleauto.h"

// Default interface. Every method returns an error number, 0 meaning success
// (see device/engine/errors.h for the table).
struct IPorvane : IUnknown {
  static constexpr IID iid{0x3f7a9c21, 0x5b2e, 0x4d18, {0x8e, 0x47, 0x61, 0x0a, 0x93, 0x2c, 0x5d, 0x02}};

  virtual LONG Open() = 0;
  // `data` receives a BSTR the caller frees.
  virtual LONG Read(LONG count, LONG timeoutMs, BSTR* data) = 0;
  // `data` is a caller-owned NUL-terminated UTF-16 buffer; `count` its byte length in the ANSI
  // code page.
  virtual LONG Write(LONG count, LONG timeoutMs, const WCHAR* data, LONG* written) = 0;
  virtual LONG Close() = 0;
  virtual LONG StartListen() = 0;
  virtual LONG StopListen() = 0;
};

// The host-side methods of the control object.
struct IPorvaneHost : IUnknown {
  static constexpr IID iid{0x3f7a9c21, 0x5b2e, 0x4d18, {0x8e, 0x47, 0x61, 0x0a, 0x93, 0x2c, 0x5d, 0x03}};

  virtual HRESULT TranslateErrorNo(LONG errorNo, BSTR* text) = 0;  // caller frees text
  virtual HRESULT GetNoOfBytesRead(LONG* count) = 0;
  virtual HRESULT PropertyDialog() = 0;
};
