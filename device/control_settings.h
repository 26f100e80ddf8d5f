// The raw values of the control's properties. The initial values here are the defaults of a new
// control: the property table (device/property_table.h) maps each property to its field and
// takes its default from here. The control's engine (device/control_engine.h) parses them into
// the engine's typed settings when they are used (Open, StartListen, Read with UseDelimiter;
// device/typed_settings.h), so a bad value fails with an error naming it.
#pragma once

#include <string>

#include "device/io_type.h"

struct ControlSettings {
  int ioType = kIOTypeSerial;
  std::u16string device = u"COM1";
  std::u16string baud = u"9600";
  std::u16string data = u"8";
  std::u16string stop = u"1";
  std::u16string parity = u"N";
  std::u16string host;
  std::u16string service;
  bool xonXoff = false;
  bool rtsCts = false;
  bool dtrDsr = false;
  int noOfBytes = 100;
  int timeout = 1000;
  bool timeoutInfinite = false;
  std::u16string delimiter = u"\\x0d\\x0a";  // \xHH gives one byte, also in prefix and postfix
  bool useDelimiter = false;
  bool includeDelimiter = false;
  bool sendKeyStrokes = false;
  std::u16string prefix;
  std::u16string postfix;
  bool rtsDefault = false;
  bool dtrDefault = true;      // most devices only send while DTR is raised
  bool autoReconnect = false;  // a device that vanished is opened again when it comes back
  std::u16string logFile;      // every chunk received and sent goes there; empty: no log
};
