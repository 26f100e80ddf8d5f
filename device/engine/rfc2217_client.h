// A serial port behind a TCP server that speaks the Telnet COM-PORT-OPTION (RFC 2217): the TCP
// client's connection, with Telnet framing on the data and the port's settings made remotely.
//
// Opening, within the timeout: connect; ask for binary mode both ways and the COM-PORT-OPTION;
// once the server agrees, set baud rate, data size, parity, stop size, flow control and the DTR
// and RTS lines. The server must confirm the first five with the values asked for; the two
// lines are set but not waited for (a port without modem lines, such as a pseudo-terminal behind
// the server, may never answer them).
//
// Data the server sends during the setup is kept for the first Read up to a bound; beyond it the
// Open fails (a serial line gives that much only over many seconds). The deadline counts on
// every turn, so a server that never pauses cannot hold the Open.
//
// Afterwards the data path is that of the TCP client: 0xFF goes out as IAC IAC and comes in
// undone; negotiation is answered, and commands and the server's line and modem state
// notifications are dropped, so only the device's bytes reach the reader.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device/engine/connection.h"
#include "device/engine/errors.h"
#include "device/engine/settings.h"
#include "device/engine/telnet.h"

class Rfc2217Client : public Connection {
 public:
  // `timeoutMs` < 0 leaves the connect to the system and gives the setup kUnlimitedSetupMs.
  // Data the server sent before the setup was done is appended to `early`.
  static EngineError Connect(std::string_view host, std::string_view service,
                             const porvane2::SerialLine& serial, int timeoutMs,
                             std::unique_ptr<Connection>& connection, std::string& early);
  static constexpr int kUnlimitedSetupMs = 10000;

  ssize_t Send(const char* bytes, std::size_t size) override;
  // Reads no more while the answers waiting for the server have reached their bound; waits up
  // to the Open's Timeout for it to take them, and otherwise fails with the write timeout.
  ssize_t Receive(char* bytes, std::size_t size) override;
  EngineError Failure() const override;

  enum class Line { kDtr, kRts, kBreak };
  // Asks the server to set a line of its port on or off (SET-CONTROL), ahead of any more data;
  // not waited for, as at opening. False, with errno, when the connection failed.
  bool SetLine(Line line, bool on);
  // Asks the server to drop what it holds of the port's input (received, not sent on yet),
  // its output (not written to the port yet), or both (PURGE-DATA); as SetLine.
  bool Purge(bool input, bool output);

 private:
  explicit Rfc2217Client(std::unique_ptr<Connection> tcp);
  class Setup;

  // Sends what waits in out_ without blocking: 1 all sent, 0 the socket is full, -1 failed.
  int Flush();
  // Waits for the server to take the answers until half their bound is free; false when it
  // failed (errno) or did not within answerTimeoutMs_ (failure_).
  bool DrainAnswers();
  // Sends a COM-PORT-OPTION command ahead of any more data; false, with errno, when the
  // connection failed (what the socket has no room for goes before the next data).
  bool Ask(std::uint8_t command, std::uint8_t value);
  // Takes what the parser found: answers negotiation, drops the rest.
  void Answer(const std::vector<telnet::Command>& commands);

  std::unique_ptr<Connection> tcp_;
  telnet::Parser parser_;
  telnet::Options options_;
  std::vector<telnet::Command> commands_;
  // Answers to the server and the second IAC of a pair a short send cut: they go out before
  // any more data.
  std::string out_;
  std::string escaped_;
  int answerTimeoutMs_ = kUnlimitedSetupMs;
  EngineError failure_;
};
