// Messages that name settings: each front end names a setting its own way (the control by its
// property's name, the settings dialog by its field's label, the library by its own setting's
// name), so a message keeps which setting it names and gets the name once it is shown. Texts
// and names are UTF-8; the control converts them to its UTF-16 at its edge.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The settings, named as the fields of the control's properties (ControlSettings).
#define PORVANE_SETTINGS(S) \
  S(ioType)                 \
  S(device)                 \
  S(baud)                   \
  S(data)                   \
  S(stop)                   \
  S(parity)                 \
  S(host)                   \
  S(service)                \
  S(xonXoff)                \
  S(rtsCts)                 \
  S(dtrDsr)                 \
  S(noOfBytes)              \
  S(timeout)                \
  S(timeoutInfinite)        \
  S(delimiter)              \
  S(useDelimiter)           \
  S(includeDelimiter)       \
  S(sendKeyStrokes)         \
  S(prefix)                 \
  S(postfix)                \
  S(rtsDefault)             \
  S(dtrDefault)             \
  S(autoReconnect)          \
  S(logFile)

enum class Setting {
  kNone,  // the message names no setting
#define PORVANE_SETTING_ENUMERATOR(field) field,
  PORVANE_SETTINGS(PORVANE_SETTING_ENUMERATOR)
#undef PORVANE_SETTING_ENUMERATOR
};

// The field's name ("noOfBytes"); the names front ends give fall back to it.
std::string FieldName(Setting setting);

using SettingNames = std::function<std::string(Setting)>;

class Message {
 public:
  Message() = default;
  Message(std::string text);  // NOLINT: a message that names no setting
  Message(const char* text) : Message(std::string(text)) {}  // NOLINT
  Message(Setting setting);                                  // NOLINT: the name alone

  Message& operator+=(std::string_view text);
  Message& operator+=(Setting setting);
  Message& Append(const Message& other);
  template <typename T>
  friend Message operator+(Message m, const T& more) {
    m += more;
    return m;
  }

  bool empty() const { return parts_.empty(); }
  std::string Text(const SettingNames& names) const;

 private:
  struct Part {
    Setting setting;  // kNone: the text
    std::string text;
  };
  std::vector<Part> parts_;
};
