// What the library does on an open device's descriptor itself, beside the engine: the modem
// lines, DTR and RTS, break, flushing the queues and waiting until output is sent. The lines
// and break need a serial port of this machine, or for DTR, RTS and break a network serial
// port (asked of its server); a pseudo-terminal is refused by name, since the kernel takes a
// break on one silently and has no lines to show.
#pragma once

#include <chrono>
#include <string_view>

#include "device/engine/connection.h"
#include "device/engine/errors.h"

// Whether `fd` is a pseudo-terminal (either side): the kernel's table of tty drivers
// (/proc/tty/drivers) gives each driver's device numbers and type, and a pty's type is
// "pty:slave" or "pty:master"; a master opened through /dev/ptmx answers TIOCGPTN. Without
// /proc, the numbers the kernel gives Unix98 ptys (majors 128 to 143).
bool IsPseudoTerminal(int fd);

// Whether `device` is a serial port of this machine whose lines can be used; `what` names the
// call in the message ("Reading the modem lines").
EngineError CheckSerialLines(const Connection& device, std::string_view what);

// TIOCM_* bits of the lines.
EngineError ReadModemLines(const Connection& device, int& bits);
// `bit` TIOCM_DTR or TIOCM_RTS.
EngineError SetModemLine(Connection& device, int bit, bool on);
// Holds the line in break for `duration`, blocking the caller meanwhile.
EngineError SendBreak(Connection& device, std::chrono::milliseconds duration);

enum class Queues { kInput, kOutput, kBoth };
// A serial port's queues in the system, or a network serial port's server's (asked of it). A
// network connection's own input is the caller's to drop (Engine::DropUnread); a TCP
// connection's output cannot be taken back.
EngineError FlushQueues(Connection& device, Queues which);
// Until the system holds no more output of `device`: a serial port's output queue and, where
// its driver tells (TIOCSERGETLSR), its transmitter are empty; a TCP connection's every byte is
// acknowledged by the other side's system. A pseudo-terminal's output is with the other side
// as soon as it is written.
EngineError DrainOutput(const Connection& device, std::chrono::milliseconds timeout);

bool IsSerialPort(const Connection& device);
