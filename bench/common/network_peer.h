// A device on 127.0.0.1 for the network benchmarks: it takes one connection, for a network
// serial port answers the setup as a serial port server would, then sends its bytes, on a
// thread of its own.
#pragma once

#include <string>
#include <thread>

class NetworkPeer {
 public:
  // `networkSerial`: speak the Telnet COM-PORT-OPTION before the data (which is then sent as
  // given: the caller escapes it).
  NetworkPeer(bool networkSerial, std::string wire);
  ~NetworkPeer();  // joins, closes

  std::u16string Service() const;

 private:
  void Serve(bool networkSerial);

  int listener_ = -1, port_ = 0;
  std::string wire_;
  std::thread thread_;
};
