// The text form of a stored form description: nested `object Name: TClass` ... `end` blocks
// with `Name = value` properties. Parsed into a tree; the reader turns the tree into components.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/classes.h"

struct TStoredProperty {
  std::string name;  // may be dotted: Font.Height, Items.Strings
  TStoredValue value;
};

struct TStoredObject {
  std::string name;
  std::string className;
  int line = 0;  // of the `object` keyword
  std::vector<TStoredProperty> properties;
  std::vector<TStoredObject> children;  // in stored (creation) order
};

// Parses one top object and nothing after it. Throws EReadError "line N: <what is wrong>".
TStoredObject ParseFormText(std::string_view text);
