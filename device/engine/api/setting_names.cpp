#include "device/engine/api/setting_names.h"

std::u16string LibrarySettingName(Setting setting, TimeoutOf timeout) {
  const std::u16string timeoutName =
      timeout == TimeoutOf::kConnecting ? u"connect_timeout" : u"blocks.timeout";
  switch (setting) {
    case Setting::ioType:
      return u"connection";
    case Setting::device:
      return u"device";
    case Setting::baud:
      return u"baud";
    case Setting::data:
      return u"data_bits";
    case Setting::stop:
      return u"stop_bits";
    case Setting::parity:
      return u"parity";
    case Setting::host:
      return u"host";
    case Setting::service:
      return u"service";
    case Setting::xonXoff:
      return u"xon_xoff";
    case Setting::rtsCts:
      return u"rts_cts";
    case Setting::dtrDefault:
      return u"dtr";
    case Setting::rtsDefault:
      return u"rts";
    case Setting::noOfBytes:
      return u"blocks.max_bytes";
    case Setting::timeout:
      return timeoutName;
    case Setting::timeoutInfinite:
      return timeoutName + u" to std::nullopt";
    case Setting::delimiter:
    case Setting::useDelimiter:
      return u"blocks.delimiter";
    case Setting::includeDelimiter:
      return u"blocks.include_delimiter";
    default:
      return {};  // not one of the library's settings: the engine's name
  }
}
