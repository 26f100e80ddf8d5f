/*
 * Maps class names to factories that build a component for a given owner. Registration and lookup
 * share one table, which already holds the standard classes at its first use, so either may come
 * first.
 */
#include <map>

#include "platform/vcl/combobox.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

namespace {

// The standard classes are in from the start; registering here keeps them linked in.
std::map<std::string, TComponentFactory>& Registry() {
  // Built on the first call, so a registration made while other static objects are still being
  // initialized finds it ready.
  static std::map<std::string, TComponentFactory> registry = [] {
    std::map<std::string, TComponentFactory> r;
    r["TButton"] = [](TComponent* owner) { return new TButton(owner); };
    r["TCheckBox"] = [](TComponent* owner) { return new TCheckBox(owner); };
    r["TEdit"] = [](TComponent* owner) { return new TEdit(owner); };
    r["TListBox"] = [](TComponent* owner) { return new TListBox(owner); };
    r["TMemo"] = [](TComponent* owner) { return new TMemo(owner); };
    r["TLabel"] = [](TComponent* owner) { return new TLabel(owner); };
    r["TGroupBox"] = [](TComponent* owner) { return new TGroupBox(owner); };
    r["TImage"] = [](TComponent* owner) { return new TImage(owner); };
    r["TComboBox"] = [](TComponent* owner) { return new TComboBox(owner); };
    return r;
  }();
  return registry;
}

}  // namespace

// Registering a name again replaces its earlier factory, standard classes included.
void RegisterComponentClass(const std::string& className, TComponentFactory factory) {
  Registry()[className] = std::move(factory);
}

TComponent* CreateComponentByClassName(const std::string& className, TComponent* owner) {
  // The match is exact, case included: "tbutton" gives null. Looking up with find keeps unknown
  // names from being added.
  auto it = Registry().find(className);
  if (it == Registry().end() || !it->second) return nullptr;
  return it->second(owner);
}
