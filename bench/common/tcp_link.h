// A TCP connection over the loopback interface standing in for a networked device: the
// benchmark plays the device on `server`, the code under test connects to `port`.
#pragma once

#include <string>

struct TcpLink {
  TcpLink();  // listens on 127.0.0.1 on a port the system picks; exits the process on failure
  ~TcpLink();
  TcpLink(const TcpLink&) = delete;
  TcpLink& operator=(const TcpLink&) = delete;

  void Accept();             // waits for the connection; it becomes `server`
  int ConnectPlain() const;  // a non-blocking client socket, as a plain program would have it

  int listener = -1, server = -1, port = 0;
};
