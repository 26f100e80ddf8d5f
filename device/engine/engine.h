// The control's engine: one device (serial port, TCP client or network serial port), synchronous
// Read and Write, and listen mode that cuts received bytes into blocks and hands them to the host
// as OnData. Knows no toolkit: it reaches the event loop
// only through its EngineHost. Every call is made on the host's event-loop thread.
//
// Its settings are typed (porvane2::Settings, include/porvane2/settings.h): the connection's
// alternative (serial port, TCP client, network serial port) chooses its Transport
// (device/engine/transport.h) in the one list in device/engine/transports.cpp; the engine itself
// knows none of them. The typed values are checked when used (Open, StartListen, Read with a
// delimiter), each refusal naming its setting by its Setting id; the control's property strings
// are parsed into them by the control (device/typed_settings.h).
//
// Error numbers are those of device/engine/errors.h; 0 is success.
//
// Events (through the host):
//   OnData  (the block)          for each block while listening
//   OnError (the error number)   when the device fails while open
//   OnClose                      whenever an open device closes
//   OnReconnect                  when a device that vanished is open again
// Event handlers may call back into the engine (Close inside OnData, StopListen inside OnError);
// they must not destroy it. Events never fire inside Read or Write: what comes up during a call
// (blocks, a device failure's OnError and OnClose) is fired from the loop after it returns.
// Received blocks are the host's to use: the control's key-stroke mode types them
// (device/control_engine.h).
//
// A device that fails while open (unplugged, other side closed, peer reset) is closed at once:
// its partial block is delivered, then OnError (number 52 when disconnected), then OnClose; a
// call in progress returns that number.
//
// With auto_reconnect set, a device opened with Open that is disconnected so (52) is then
// waited for (device/engine/reconnect.h) and opened again with the settings of that Open:
// IsOpen is false while waiting; once it is back, listening goes on if it was on, then
// OnReconnect fires. Close, Open, or auto_reconnect switched off end the waiting. A serial port
// is opened again only where its path leads to a terminal owned by the owner of the port first
// opened or the user (SerialPort::Reopen); anything else is left alone and fires OnError 36, once
// a wait. A device that vanishes within 2 s of coming back, before a byte came, is a failed try:
// the next wait goes on with the back-off where it was.
//
// With log_file set, every chunk received and sent from Open to Close (across reconnects) goes
// to that file (device/engine/byte_log.h), handed to its writer within 50 ms or as soon as much
// is kept. A log that cannot be opened or written is reported through OnError (70, 71),
// once until it works again; the data goes on.
//
// Read while listening: bytes the system had already received when Read starts belong to the
// listen blocks (they are taken into the framer first and their blocks delivered once Read has
// returned); bytes that arrive while Read waits go to Read. No byte goes to both or is lost.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "device/engine/connection.h"
#include "device/engine/engine_host.h"
#include "device/engine/errors.h"
#include "device/engine/message.h"
#include "platform/win/codepage.h"
#include "platform/win/types.h"
#include "porvane2/settings.h"

class Engine {
 public:
  // `codePage` is that of the device's bytes in the wide texts; CP_LATIN1 passes bytes through
  // unchanged, one character each.
  explicit Engine(EngineHost* host = nullptr, UINT codePage = CP_ACP);
  ~Engine();  // closes without firing events
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  void SetHost(EngineHost* host);  // null detaches (closes the device first, silently)
  // The connection and the log file apply at the next Open, the block settings from the next
  // block on (a bad new value keeps the old one until StartListen reports it).
  void Configure(const porvane2::Settings& s);
  const porvane2::Settings& Settings() const;

  LONG Open();
  LONG Close();  // closing a closed engine is no error
  bool IsOpen() const;

  // Up to `count` bytes within `timeoutMs` (0: only what is already there), decoded in the
  // code page; ends early at the delimiter when there is one.
  LONG Read(LONG count, LONG timeoutMs, std::u16string& data);
  // Sends the first `count` bytes of `data` (up to its first NUL) encoded in the ANSI code page
  // (no more than it has); `written` is set on every outcome.
  LONG Write(LONG count, LONG timeoutMs, const WCHAR* data, LONG& written);
  // The same for the whole of `data`, NULs included.
  LONG Write(LONG count, LONG timeoutMs, std::u16string_view data, LONG& written);

  LONG StartListen();
  LONG StopListen();  // delivers a partial block first
  bool Listening() const;

  LONG BytesRead() const;  // of the last Read, in bytes
  // The last error of the number, the settings named as the front end names them (without
  // names, by the names of the Setting ids).
  std::u16string TranslateErrorNo(LONG errorNo, const SettingNames& names = {}) const;
  // Which setting the last error of the number refused; Setting::kNone for other errors.
  Setting RefusedSetting(LONG errorNo) const;

  // For the library's calls beyond the control's (porvane2::Device):
  // Like Read, for bytes: up to `count` of them within `timeoutMs`, ending at the delimiter.
  // With `some` it returns as soon as something was received (at least one byte unless the
  // timeout passes first), the delimiter playing no part. The bytes as received, no code page,
  // each piece in order to `take` (a view valid during the call).
  LONG ReadBytes(LONG count, LONG timeoutMs, bool some,
                 const std::function<void(std::string_view)>& take);
  // Like Write, for bytes as they are to be sent (no code page): the first `count` of `bytes`.
  LONG WriteBytes(LONG count, LONG timeoutMs, std::string_view bytes, LONG& written);
  // The open device (null when closed), for calls made on its descriptor directly.
  Connection* OpenDevice() const;
  // Drops what Reads took beyond their end; with `readable`, also reads what the descriptor
  // has now and drops it (received, so it is logged). A listen block being cut keeps its bytes.
  void DropUnread(bool readable);
  // Keeps the message of an error found outside the engine, for TranslateErrorNo.
  LONG RecordError(const EngineError& e);
  // The same, and fires its OnError from the loop after the events already waiting.
  LONG RaiseError(const EngineError& e);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
