// Every property of the control, once. Each row gives the property's name (also the name of its
// dispatch id constant and of the TPorvane2 getter and setter), its dispatch id, whether it is
// kept in the stored settings (ControlData, in the order of the rows), and the field of
// ControlSettings it goes to, whose type is the property's type and whose initial value is its
// default. A new property is one row here and its field in ControlSettings.
//
// IsOpen is not a setting but the device's state; it is read-only and lives in dispids.h.
#pragma once

// P(name, dispatch id, Stored or NotStored, ControlSettings field)
#define PORVANE_PROPERTIES(P)                       \
  P(IOType, 1, Stored, ioType)                      \
  P(Device, 2, Stored, device)                      \
  P(Baud, 3, Stored, baud)                          \
  P(Data, 4, Stored, data)                          \
  P(Stop, 5, Stored, stop)                          \
  P(Parity, 6, Stored, parity)                      \
  P(Host, 8, Stored, host)                          \
  P(Service, 9, Stored, service)                    \
  P(XOnXOff, 17, Stored, xonXoff)                   \
  P(RTSCTS, 18, Stored, rtsCts)                     \
  P(DTRDSR, 19, Stored, dtrDsr)                     \
  P(NoOfBytes, 20, Stored, noOfBytes)               \
  P(Timeout, 21, Stored, timeout)                   \
  P(Timeout_Infinite, 22, Stored, timeoutInfinite)  \
  P(Delimiter, 23, Stored, delimiter)               \
  P(UseDelimiter, 24, Stored, useDelimiter)         \
  P(IncludeDelimiter, 26, Stored, includeDelimiter) \
  P(SendKeyStrokes, 28, Stored, sendKeyStrokes)     \
  P(Prefix, 31, Stored, prefix)                     \
  P(Postfix, 32, Stored, postfix)                   \
  P(RTSDefault, 43, Stored, rtsDefault)             \
  P(DTRDefault, 42, NotStored, dtrDefault)          \
  P(AutoReconnect, 50, NotStored, autoReconnect)    \
  P(LogFile, 51, NotStored, logFile)
