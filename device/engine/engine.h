// The device engine: one device (serial port, TCP client or network serial port), synchronous
// Read and Write, and listen mode that cuts received bytes into blocks and hands them to the host
// as OnData, all of it bytes. Knows no toolkit and no code page: it reaches the event loop
// only through its EngineHost. Every call is made on the host's event-loop thread.
//
// Its settings are typed (porvane2::Settings, include/porvane2/settings.h): the connection's
// alternative (serial port, TCP client, network serial port) chooses its Transport
// (device/engine/transport.h) in the one list in device/engine/transports.cpp; the engine itself
// knows none of them. The typed values are checked when used (Open, StartListen, Read with a
// delimiter), each refusal naming its setting by its Setting id; the control's property strings
// are parsed into them by the control (device/typed_settings.h).
//
// Every call that can fail returns a std::error_code in the porvane2 category
// (include/porvane2/error.h), whose values are the numbers of device/engine/errors.h; the empty
// code is success. The message of the last error of each code (what failed, the device, the
// system's reason, a hint) is kept beside it: ErrorText, in UTF-8, and RefusedSetting, the
// setting a refused value belongs to.
//
// Events (through the host):
//   OnData  (the block)          for each block while listening
//   OnListenEnd (the last block) when listening ends (the block being cut then, maybe empty)
//   OnError (the error's code)   when the device fails while open
//   OnClose                      whenever an open device closes
//   OnReconnect                  when a device that vanished is open again
// Event handlers may call back into the engine (Close inside OnData, StopListen inside OnError);
// they must not destroy it. Events never fire inside Read or Write: what comes up during a call
// (blocks, a device failure's OnError and OnClose) is fired from the loop after it returns.
// Blocks are bytes as received; the control decodes them in its code page and its key-stroke
// mode types them (device/control_engine.h).
//
// A device that fails while open (unplugged, other side closed, peer reset) is closed at once:
// its partial block is delivered, then OnError (errc::disconnected, 52), then OnClose; a call
// in progress returns that code.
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

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "device/engine/connection.h"
#include "device/engine/engine_host.h"
#include "device/engine/errors.h"
#include "device/engine/message.h"
#include "porvane2/settings.h"

class Engine {
 public:
  explicit Engine(EngineHost* host = nullptr);
  ~Engine();  // closes without firing events
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  void SetHost(EngineHost* host);  // null detaches (closes the device first, silently)
  // The connection and the log file apply at the next Open, the block settings from the next
  // block on (a bad new value keeps the old one until StartListen reports it).
  void Configure(const porvane2::Settings& s);

  std::error_code Open();
  std::error_code Close();  // closing a closed engine is no error
  bool IsOpen() const;

  // Where a Read's bytes go as they settle.
  struct ReadOutput {
    virtual void Take(std::string_view bytes) = 0;
    virtual void Finish() {}                        // the Read ends before its count or delimiter
    virtual std::size_t Held() const { return 0; }  // bytes taken but not yet given out
    virtual bool Empty() const { return true; }     // nothing given out beyond Take's bytes

   protected:
    ~ReadOutput() = default;
  };
  // Up to `count` bytes within `timeout` (0: only what is already there; a negative one is
  // refused with errc::bad_argument, as by Write), to `out`; ends
  // early at the delimiter when there is one. With `some` it returns as soon as something
  // was received (at least one byte unless the timeout passes first), the delimiter playing no
  // part. BytesRead: the bytes taken, less what `out` holds at the end.
  std::error_code Read(std::size_t count, std::chrono::milliseconds timeout, bool some,
                       ReadOutput& out);
  // Where a Write's bytes come from, a piece at a time.
  struct WriteSource {
    virtual bool Next(std::string_view& piece) = 0;  // false once all of it was taken
    virtual bool AtEnd() const = 0;                  // nothing left to take

   protected:
    ~WriteSource() = default;
  };
  // Sends the first `count` bytes of what `source` gives (no more than it has); `written` is
  // set on every outcome.
  std::error_code Write(std::size_t count, std::chrono::milliseconds timeout, WriteSource& source,
                        std::size_t& written);
  // Bytes a caller's Read took but did not give out: the next Read or listen block starts with
  // them.
  void PutBack(std::string_view bytes);

  std::error_code StartListen();
  std::error_code StopListen();  // delivers a partial block first
  bool Listening() const;

  std::size_t BytesRead() const;  // of the last Read
  // The message of the last error of the code (UTF-8; the general text before one happened),
  // the settings named as the front end names them (without names, by the names of the
  // Setting ids).
  std::string ErrorText(std::error_code error, const SettingNames& names = {}) const;
  // Which setting the last error of the code refused; Setting::kNone for other errors.
  Setting RefusedSetting(std::error_code error) const;

  // Read, each piece in order to `take` (a view valid during the call).
  std::error_code ReadBytes(std::size_t count, std::chrono::milliseconds timeout, bool some,
                            const std::function<void(std::string_view)>& take);
  // Write of the first `count` of `bytes`.
  std::error_code WriteBytes(std::size_t count, std::chrono::milliseconds timeout,
                             std::string_view bytes, std::size_t& written);
  // The open device (null when closed), for calls made on its descriptor directly.
  Connection* OpenDevice() const;
  // Drops what Reads took beyond their end; with `readable`, also reads what the descriptor
  // has now and drops it (received, so it is logged). A listen block being cut keeps its bytes.
  void DropUnread(bool readable);
  // Keeps the message of an error found outside the engine, for ErrorText; returns its code.
  std::error_code RecordError(const EngineError& e);
  // The same, and fires its OnError from the loop after the events already waiting.
  std::error_code RaiseError(const EngineError& e);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
