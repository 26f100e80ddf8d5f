// Reading stored property values of the kind a property expects; EReadError otherwise.
#pragma once

#include <string>
#include <vector>

#include "platform/vcl/classes.h"
#include "platform/vcl/controls.h"

std::string ClassNameOf(const TObject& object);  // "TButton", "TForm1", ...

// Being [[noreturn]], this and the next one leave only by exception, so a call can end a branch of
// a value-returning function without a return after it.
[[noreturn]] void ThrowUnknownProperty(const TObject& object, const std::string& name);
[[noreturn]] void ThrowUnknownEvent(const TObject& object, const std::string& name);

// TWinControl::SetStoredProperty calls this before the setter, so a value of the wrong kind throws
// and leaves the control unchanged.
int StoredInteger(const TStoredValue& value, const std::string& name);
bool StoredBoolean(const TStoredValue& value, const std::string& name);
std::string StoredString(const TStoredValue& value, const std::string& name);
std::string StoredIdentifier(const TStoredValue& value, const std::string& name);
std::vector<std::string> StoredStrings(const TStoredValue& value, const std::string& name);
std::vector<std::string> StoredSet(const TStoredValue& value, const std::string& name);
// Gives a reference rather than a copy, unlike its neighbours: copy the bytes to keep them
// independently of `value`.
const std::vector<std::uint8_t>& StoredBinary(const TStoredValue& value, const std::string& name);
TColor StoredColor(const TStoredValue& value, const std::string& name);
