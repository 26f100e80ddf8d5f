// A kind of device the engine reaches (serial port, TCP client, network serial port): how it is
// opened from the settings, and how it is waited for and opened again after it vanished. One
// Transport is made for each Open, from the settings of that Open, and keeps what coming back
// needs of it (where a path led, the port's owner, the server's address).
//
// Every kind is one file of its own defining NewTransport for its alternative of the typed
// connection (porvane2::Settings::connection), declared once in device/engine/transports.cpp.
#pragma once

#include <memory>
#include <string>

#include "device/engine/connection.h"
#include "device/engine/engine_host.h"
#include "device/engine/errors.h"
#include "device/engine/reconnect.h"
#include "porvane2/settings.h"

class Transport {
 public:
  virtual ~Transport() = default;
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // Opens the device; `early` gets what it sent while being opened.
  virtual EngineError Open(std::unique_ptr<Connection>& conn, std::string& early) = 0;
  // Opens it again after it vanished: only what the first Open opened (a serial port's owner).
  virtual EngineError Reopen(std::unique_ptr<Connection>& conn, std::string& early) = 0;
  // Waits for the device to come back; `reopen` is Reopen as the engine calls it.
  virtual std::unique_ptr<DeviceWaiter> WaitForReturn(EngineHost* host, int firstTry,
                                                      DeviceWaiter::Opener reopen,
                                                      DeviceWaiter::Back back) = 0;
  // The device is open again (by the wait): what a next wait needs is taken anew.
  virtual void Reopened() {}
  // The open device may be waited for (reconnecting is on): what a wait needs of the device
  // first opened is noted, once. A first open without reconnecting spends nothing on it.
  virtual void NoteOpenNode(const Connection&) {}

 protected:
  Transport() = default;
};

using TypedConnection = decltype(porvane2::Settings::connection);

// The transport of the connection's kind.
std::unique_ptr<Transport> NewTransport(const TypedConnection& connection);
