/*
 * Turns an engine setting into the name a user of the library sets, such as blocks.max_bytes for
 * noOfBytes. The mapping is not one to one: both delimiter settings share a name, and the two
 * timeout settings take theirs from the second argument.
 */
#include "device/engine/api/setting_names.h"

std::string LibrarySettingName(Setting setting, TimeoutOf timeout) {
  // Shared by two cases below: with kConnecting, timeoutInfinite gives "connect_timeout to
  // std::nullopt".
  const std::string timeoutName =
      timeout == TimeoutOf::kConnecting ? "connect_timeout" : "blocks.timeout";
  switch (setting) {
    case Setting::ioType:
      return "connection";
    case Setting::device:
      return "device";
    case Setting::baud:
      return "baud";
    case Setting::data:
      return "data_bits";
    case Setting::stop:
      return "stop_bits";
    case Setting::parity:
      return "parity";
    case Setting::host:
      return "host";
    case Setting::service:
      return "service";
    case Setting::xonXoff:
      return "xon_xoff";
    case Setting::rtsCts:
      return "rts_cts";
    case Setting::dtrDefault:
      return "dtr";
    case Setting::rtsDefault:
      return "rts";
    case Setting::noOfBytes:
      return "blocks.max_bytes";
    case Setting::timeout:
      return timeoutName;
    case Setting::timeoutInfinite:
      return timeoutName + " to std::nullopt";
    case Setting::delimiter:
    case Setting::useDelimiter:
      return "blocks.delimiter";
    case Setting::includeDelimiter:
      return "blocks.include_delimiter";
    default:
      return {};  // not one of the library's settings: the engine's name
  }
}
