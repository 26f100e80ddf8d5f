/*
 * Copies the control's properties one by one from the bag into a new EngineSettings, which is
 * returned by value. No value is checked or combined with another here.
 */
#include "device/engine_settings_from_bag.h"

#include "device/dispids.h"

EngineSettings EngineSettingsFromBag(const PropertyBag& bag) {
  EngineSettings s;
  s.ioType = bag.GetInt(dispid::IOType);
  s.device = bag.GetText(dispid::Device);
  // Baud, Data, Stop and Parity are read as text, while NoOfBytes and Timeout are read as
  // integers.
  s.baud = bag.GetText(dispid::Baud);
  s.data = bag.GetText(dispid::Data);
  s.stop = bag.GetText(dispid::Stop);
  s.parity = bag.GetText(dispid::Parity);
  s.host = bag.GetText(dispid::Host);
  s.service = bag.GetText(dispid::Service);
  s.xonXoff = bag.GetBool(dispid::XOnXOff);
  s.rtsCts = bag.GetBool(dispid::RTSCTS);
  s.dtrDsr = bag.GetBool(dispid::DTRDSR);
  s.dtrDefault = bag.GetBool(dispid::DTRDefault);
  s.rtsDefault = bag.GetBool(dispid::RTSDefault);
  s.noOfBytes = bag.GetInt(dispid::NoOfBytes);
  // Timeout is copied even when Timeout_Infinite is set, so both reach the engine as they stand.
  s.timeout = bag.GetInt(dispid::Timeout);
  s.timeoutInfinite = bag.GetBool(dispid::Timeout_Infinite);
  s.delimiter = bag.GetText(dispid::Delimiter);
  s.prefix = bag.GetText(dispid::Prefix);
  s.postfix = bag.GetText(dispid::Postfix);
  s.useDelimiter = bag.GetBool(dispid::UseDelimiter);
  s.includeDelimiter = bag.GetBool(dispid::IncludeDelimiter);
  s.sendKeyStrokes = bag.GetBool(dispid::SendKeyStrokes);
  return s;
}
