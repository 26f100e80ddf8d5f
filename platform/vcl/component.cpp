/*
 * Keeps the ownership tree: a component joins its owner's list when constructed and leaves it when
 * destroyed, so deleting an owner deletes what it owns. Names are unique within one owner,
 * ignoring case. A stored property or event that no derived class has taken ends here as an error.
 */
#include <strings.h>

#include <algorithm>
#include <cctype>

#include "platform/vcl/classes.h"
#include "platform/vcl/stored_values.h"

namespace {

// "Edit1" and "_x" pass, "1Edit" and the empty name do not. The casts matter because isalpha and
// isalnum are undefined for negative char values.
bool IsIdentifier(const std::string& name) {
  if (name.empty()) return false;
  if (!std::isalpha(static_cast<unsigned char>(name[0])) && name[0] != '_') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

}  // namespace

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  DestroyComponents();
  if (owner_) {
    auto& list = owner_->components_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

void TComponent::DestroyComponents() {
  // Last created first; each one takes itself off the list.
  while (!components_.empty()) {
    TComponent* last = components_.back();
    delete last;
    // The destructor has normally erased the entry already; this keeps the loop from meeting the
    // same pointer twice.
    if (!components_.empty() && components_.back() == last) components_.pop_back();
  }
}

void TComponent::SetName(const std::string& name) {
  if (name == name_) return;
  if (!name.empty() && !IsIdentifier(name)) {
    throw EComponentError("component name \"" + name + "\" is not a valid identifier");
  }
  if (!name.empty() && owner_) {
    // A change of case only, "edit1" to "Edit1", finds the component itself and is let through.
    TComponent* other = owner_->FindComponent(name);
    if (other && other != this) {
      throw EComponentError("a component named " + name + " already exists");
    }
  }
  name_ = name;
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_) {
    if (strcasecmp(c->name_.c_str(), name.c_str()) == 0) return c;
  }
  return nullptr;
}

void TComponent::SetStoredProperty(const std::string& name, const TStoredValue& /*value*/) {
  ThrowUnknownProperty(*this, name);
}

void TComponent::BindEvent(const std::string& event, const TPublishedMethod& /*method*/) {
  ThrowUnknownEvent(*this, event);
}
