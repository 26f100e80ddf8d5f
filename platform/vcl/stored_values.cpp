/*
 * Converts values read from a stored form into the types that properties need. Each Stored
 * function checks the value's kind first and throws EReadError naming the property when it does
 * not fit, so a setter never sees a wrongly typed value. The class name helpers supply the wording
 * for unknown properties and events.
 */
#include "platform/vcl/stored_values.h"

#include <cxxabi.h>
#include <strings.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {

[[noreturn]] void Expected(const std::string& name, const std::string& what,
                           const TStoredValue& value) {
  // Indexed by the numeric value of the kind, so the order must match TStoredValue::Kind; a new
  // kind needs an entry here. A string given for TabOrder reads "property TabOrder expects an
  // integer, not a string".
  static const char* const kKinds[] = {"an integer",        "a string",    "an identifier",
                                       "a list of strings", "binary data", "a set"};
  throw EReadError("property " + name + " expects " + what + ", not " +
                   kKinds[static_cast<int>(value.kind)]);
}

// Ignores case, so "true" and "CLRED" are accepted as True and clRed.
bool Same(const std::string& a, const char* b) {
  return strcasecmp(a.c_str(), b) == 0;
}

struct NamedColor {
  const char* name;
  TColor color;
};
// The literal values hold red in the lowest byte and blue in the third: clRed is 0x0000FF and
// clNavy, a dark blue, is 0x800000.
constexpr NamedColor kColors[] = {
    {"clBtnFace", clBtnFace},   {"clWindow", clWindow},       {"clWindowText", clWindowText},
    {"clBtnText", clBtnText},   {"clHighlight", clHighlight}, {"clHighlightText", clHighlightText},
    {"clGrayText", clGrayText}, {"clBlack", 0x000000},        {"clMaroon", 0x000080},
    {"clGreen", 0x008000},      {"clOlive", 0x008080},        {"clNavy", 0x800000},
    {"clPurple", 0x800080},     {"clTeal", 0x808000},         {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},     {"clRed", 0x0000FF},          {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},     {"clBlue", 0xFF0000},         {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},       {"clWhite", 0xFFFFFF},
};

}  // namespace

std::string ClassNameOf(const TObject& object) {
  return ClassNameOf(typeid(object));
}

std::string ClassNameOf(const std::type_info& type) {
  const char* mangled = type.name();
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence std::free as the deleter. If it fails,
  // the mangled name is used instead.
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : mangled;
  // Keeps what follows the last "::", so "app::TMainForm" becomes "TMainForm".
  if (const auto colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
  return name;
}

void ThrowUnknownProperty(const TObject& object, const std::string& name) {
  throw EReadError("unknown property " + name + " of class " + ClassNameOf(object));
}

void ThrowUnknownEvent(const TObject& object, const std::string& name) {
  throw EReadError("unknown event " + name + " of class " + ClassNameOf(object));
}

int StoredInteger(const TStoredValue& value, const std::string& name) {
  if (value.kind != TStoredValue::Kind::Integer) Expected(name, "an integer", value);
  // The stored integer is wider than int: 2147483648 is rejected here, where a plain cast would
  // change its value.
  if (value.integer < INT_MIN || value.integer > INT_MAX) {
    throw EReadError("property " + name + " is out of range: " + std::to_string(value.integer));
  }
  return static_cast<int>(value.integer);
}

bool StoredBoolean(const TStoredValue& value, const std::string& name) {
  if (value.kind == TStoredValue::Kind::Identifier) {
    if (Same(value.text, "True")) return true;
    if (Same(value.text, "False")) return false;
  }
  // Reached by other kinds and by identifiers other than the two words; the integer 1 is not taken
  // for True. Expected does not return, so no value is needed after it.
  Expected(name, "True or False", value);
}

std::string StoredString(const TStoredValue& value, const std::string& name) {
  if (value.kind != TStoredValue::Kind::String) Expected(name, "a string", value);
  return value.text;
}

// Only the kind is checked; whether the word is one the property knows is left to the caller.
std::string StoredIdentifier(const TStoredValue& value, const std::string& name) {
  if (value.kind != TStoredValue::Kind::Identifier) Expected(name, "an identifier", value);
  return value.text;
}

std::vector<std::string> StoredStrings(const TStoredValue& value, const std::string& name) {
  if (value.kind != TStoredValue::Kind::StringList) Expected(name, "a list of strings", value);
  return value.items;
}

std::vector<std::string> StoredSet(const TStoredValue& value, const std::string& name) {
  if (value.kind != TStoredValue::Kind::Set) Expected(name, "a set such as [fsBold]", value);
  return value.items;
}

// Returns a reference into `value` rather than a copy, so the bytes are valid only as long as
// `value` lives unchanged.
const std::vector<std::uint8_t>& StoredBinary(const TStoredValue& value, const std::string& name) {
  if (value.kind != TStoredValue::Kind::Binary) Expected(name, "binary data", value);
  return value.bytes;
}

TColor StoredColor(const TStoredValue& value, const std::string& name) {
  if (value.kind == TStoredValue::Kind::Integer) {
    // Both signed and unsigned spellings of a 32-bit colour are accepted: -16777211 and 4278190085
    // both become 0xFF000005. Anything that needs more than 32 bits is refused.
    if (value.integer < INT32_MIN || value.integer > UINT32_MAX) {
      throw EReadError("property " + name + " is not a colour: " + std::to_string(value.integer));
    }
    return static_cast<TColor>(static_cast<std::uint32_t>(value.integer));
  }
  if (value.kind == TStoredValue::Kind::Identifier) {
    for (const NamedColor& c : kColors) {
      if (Same(value.text, c.name)) return c.color;
    }
    throw EReadError("property " + name + ": unknown colour " + value.text +
                     " (use clBtnFace, clWindow, clWindowText, clWhite, ... or a number)");
  }
  Expected(name, "a colour", value);
}
