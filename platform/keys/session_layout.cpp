/*
 * Takes the layout names from the first source that sets at least one: the environment, then the
 * keyboard file, else the defaults in LayoutNames. One table of fields drives both passes. The
 * winning source overwrites only the names it gives, so the rest keep their defaults and never
 * come from the other source.
 */
#include "platform/keys/session_layout.h"

#include <cstdlib>
#include <fstream>
#include <map>

namespace {

// KEY="value" lines of a shell-style settings file; quotes and comments dropped.
std::map<std::string, std::string> ReadSettings(const std::string& path) {
  // A file that cannot be opened gives an empty map, the same as one without settings. When a key
  // appears twice, the later line wins.
  std::map<std::string, std::string> settings;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    const auto equals = line.find('=', start);
    if (equals == std::string::npos) continue;
    std::string value = line.substr(equals + 1);
    // Trimming has to come before the quote check: in "de" followed by a carriage return, the
    // closing quote would not be the last character and both quotes would stay.
    while (!value.empty() &&
           (value.back() == '\r' || value.back() == ' ' || value.back() == '\t')) {
      value.pop_back();
    }
    // A lone quote is front and back at once; the size check keeps it from passing as a pair.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    settings[line.substr(start, equals - start)] = value;
  }
  return settings;
}

}  // namespace

LayoutNames SessionLayoutNames(const std::function<const char*(const char*)>& variable,
                               const std::string& keyboardFile) {
  LayoutNames names;
  const auto file = ReadSettings(keyboardFile);
  struct Field {
    std::string LayoutNames::*name;
    const char* environment;
    const char* setting;  // null: the file does not name it
  };
  const Field fields[] = {
      {&LayoutNames::rules, "XKB_DEFAULT_RULES", nullptr},
      {&LayoutNames::model, "XKB_DEFAULT_MODEL", "XKBMODEL"},
      {&LayoutNames::layout, "XKB_DEFAULT_LAYOUT", "XKBLAYOUT"},
      {&LayoutNames::variant, "XKB_DEFAULT_VARIANT", "XKBVARIANT"},
      {&LayoutNames::options, "XKB_DEFAULT_OPTIONS", "XKBOPTIONS"},
  };
  // The variables and the file are each taken whole: a variant belongs to its own layout.
  bool fromEnvironment = false;
  // One variable that is not empty is enough to set the file aside: with only XKB_DEFAULT_OPTIONS
  // set, the layout is us even if the file says de.
  for (const Field& f : fields) {
    const char* value = variable(f.environment);
    if (value && *value) fromEnvironment = true;
  }
  if (fromEnvironment) {
    for (const Field& f : fields) {
      const char* value = variable(f.environment);
      if (value && *value) names.*f.name = value;
    }
    names.source = "the XKB_DEFAULT_* variables";
    return names;
  }
  bool fromFile = false;
  for (const Field& f : fields) {
    if (!f.setting) continue;
    const auto it = file.find(f.setting);
    // An empty entry such as XKBVARIANT="" counts as absent: it keeps the default and does not by
    // itself make the file the source.
    if (it == file.end() || it->second.empty()) continue;
    names.*f.name = it->second;
    fromFile = true;
  }
  if (fromFile) names.source = keyboardFile;
  return names;
}

LayoutNames SessionLayoutNames() {
  return SessionLayoutNames([](const char* name) { return std::getenv(name); },
                            "/etc/default/keyboard");
}
