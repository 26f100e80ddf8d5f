/*
 * Keeps a message as a list of parts, each either literal text or a setting, and joins them into
 * one string only in Text. Empty text adds no part and neighbouring texts are merged, so empty()
 * is true only while nothing has been added.
 */
#include "device/engine/message.h"

std::string FieldName(Setting setting) {
  switch (setting) {
    case Setting::kNone:
      break;
#define PORVANE_SETTING_NAME(field) \
  case Setting::field:              \
    return "" #field;
      PORVANE_SETTINGS(PORVANE_SETTING_NAME)
#undef PORVANE_SETTING_NAME
  }
  return {};
}

Message::Message(std::string text) {
  if (!text.empty()) parts_.push_back({Setting::kNone, std::move(text)});
}

Message::Message(Setting setting) {
  *this += setting;
}

Message& Message::operator+=(std::string_view text) {
  if (text.empty()) return *this;
  if (!parts_.empty() && parts_.back().setting == Setting::kNone) {
    parts_.back().text += text;
  } else {
    parts_.push_back({Setting::kNone, std::string(text)});
  }
  return *this;
}

Message& Message::operator+=(Setting setting) {
  parts_.push_back({setting, {}});
  return *this;
}

Message& Message::Append(const Message& other) {
  for (const Part& p : other.parts_) {
    // Going through += lets the first text of the other message merge with the last text here.
    if (p.setting == Setting::kNone) {
      *this += p.text;
    } else {
      *this += p.setting;
    }
  }
  return *this;
}

std::string Message::Text(const SettingNames& names) const {
  std::string out;
  for (const Part& p : parts_) {
    if (p.setting == Setting::kNone) {
      out += p.text;
      continue;
    }
    std::string name = names ? names(p.setting) : std::string();
    // A missing naming function and an empty name both end in the field's own name, such as
    // "noOfBytes".
    out += name.empty() ? FieldName(p.setting) : name;
  }
  return out;
}
