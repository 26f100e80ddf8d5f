// The control's engine: the device engine (device/engine/engine.h), which moves bytes, with the
// control's own part: text in a code page, and key-stroke mode as a consumer of the blocks it
// receives.
//
// Bytes are decoded in the code page (CP_LATIN1 passes them through unchanged, one character
// each) by stream decoders that keep a character cut between two blocks, or two Reads, whole:
// one for the listen blocks, whose character held back when listening ends comes at the end of
// the last block (each of its bytes as its lone surrogate), and one for Reads, whose character
// held back goes on in the next Read or, when listening starts, in the first block. Write
// encodes its text in the code page; BytesRead counts bytes.
//
// With SendKeyStrokes set, each block is typed with host->TypeKeys(Prefix + block + Postfix)
// just before its OnData, while the device is open. StartListen in that mode fails with 60 when
// the host cannot type keys (turning the mode on while listening, or listening going on after
// the device came back, fires OnError 60); a block the host's queue has no room for is not
// typed and fires OnError 61 after its OnData; characters the keyboard left out fire OnError 62
// with its text. Turning the mode off or closing the device (also by detaching the host) drops
// the keys still waiting (CancelTypedKeys). Everything else is the engine's, as it describes.
//
// The control's property values (ControlSettings) are parsed into the engine's typed settings
// when they are used (device/typed_settings.h): the connection at Open, the block settings at
// StartListen, the delimiter at Read; a value that is bad until then keeps the one before.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "device/control_host.h"
#include "device/control_settings.h"
#include "device/engine/engine.h"
#include "platform/win/codepage.h"

class ControlEngine {
 public:
  explicit ControlEngine(ControlHost* host = nullptr, UINT codePage = CP_ACP);
  ~ControlEngine();  // closes without firing events
  ControlEngine(const ControlEngine&) = delete;
  ControlEngine& operator=(const ControlEngine&) = delete;

  // As the Engine's calls of the same names.
  void SetHost(ControlHost* host);
  // Called on every property change.
  void Configure(const ControlSettings& s);
  const ControlSettings& Settings() const;
  LONG Open();
  LONG Close();
  bool IsOpen() const;
  LONG Read(LONG count, LONG timeoutMs, std::u16string& data);
  LONG Write(LONG count, LONG timeoutMs, const WCHAR* data, LONG& written);
  LONG Write(LONG count, LONG timeoutMs, std::u16string_view data, LONG& written);
  LONG StartListen();
  LONG StopListen();
  bool Listening() const;
  LONG BytesRead() const;
  std::u16string TranslateErrorNo(LONG errorNo, const SettingNames& names = {}) const;
  Setting RefusedSetting(LONG errorNo) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
