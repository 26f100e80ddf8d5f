// A kind of device the engine reaches (serial port, TCP client, network serial port): how it is
// opened from the settings, and how it is waited for and opened again after it vanished. One
// Transport is made for each Open, from the settings of that Open, and keeps what coming back
// needs of it (where a path led, the port's owner, the server's address).
//
// Every kind is one file of its own defining its TransportKind, listed once in
// PORVANE_TRANSPORTS (device/engine/transports.cpp).
#pragma once

#include <memory>
#include <string>

#include "device/engine/connection.h"
#include "device/engine/engine_host.h"
#include "device/engine/engine_settings.h"
#include "device/engine/errors.h"
#include "device/engine/reconnect.h"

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

 protected:
  Transport() = default;
};

struct TransportKind {
  int ioType;       // the IOType setting's number
  const char* use;  // how the IOType message offers it: "a TCP client"
  std::unique_ptr<Transport> (*make)(const EngineSettings& s);
};

template <class T>
std::unique_ptr<Transport> MakeTransport(const EngineSettings& s) {
  return std::make_unique<T>(s);
}

// The transport of `s.ioType`, or kBadIOType naming the kinds there are.
EngineError NewTransport(const EngineSettings& s, std::unique_ptr<Transport>& transport);
