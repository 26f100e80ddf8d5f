// Turns a stored form description into the form's components.
#include <set>

#include "platform/vcl/form_text.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stored_values.h"

namespace {

[[noreturn]] void Fail(int line, const std::string& what) {
  throw EReadError("line " + std::to_string(line) + ": " + what);
}

// The size test leaves a property named just "On" to the ordinary path; "OnClick" is an event. The
// match is case-sensitive and looks at the start of the whole dotted name.
bool IsEventName(const std::string& name) {
  return name.size() > 2 && name.starts_with("On");
}

// Walks the parsed tree once for one form, noting which published fields have received a
// component. Calls to Fail stay outside the callables given to Guard, so a message gets its line
// prefix once.
class Reader {
 public:
  explicit Reader(TForm& form) : form_(form) {}

  void Read(const TStoredObject& top) {
    const std::string formClass = ClassNameOf(form_);
    if (top.className != formClass) {
      Fail(top.line,
           "the description is of class " + top.className + ", the form is a " + formClass);
    }
    Guard(top.line, [&] { form_.SetName(top.name); });
    ApplyProperties(form_, top);
    const std::vector<std::string> fields = form_.PublishedFieldNames();
    fields_.insert(fields.begin(), fields.end());
    for (const TStoredObject& child : top.children) ReadChild(child, &form_, top.name);

    // Checked after the whole tree, because a field's component may stand at any depth. Walking
    // the vector instead of the set reports the first gap in publishing order.
    for (const std::string& field : fields) {
      if (!assigned_.contains(field)) {
        throw EReadError("field " + field + " of " + formClass +
                         " has no component in the description (add object " + field + ")");
      }
    }
    // Loaded waits until every property, event and field is set. created_ holds a component before
    // its children, and the form comes last.
    for (TComponent* component : created_) component->Loaded();
    form_.Loaded();
  }

 private:
  // Errors from a component come without the line; this adds it.
  template <class F>
  static void Guard(int line, F&& f) {
    try {
      f();
    } catch (const Exception& e) {
      Fail(line, e.what());
    }
  }

  void ApplyProperties(TComponent& component, const TStoredObject& object) {
    for (const TStoredProperty& p : object.properties) {
      const int line = p.value.line;
      if (!IsEventName(p.name)) {
        Guard(line, [&] { component.SetStoredProperty(p.name, p.value); });
        continue;
      }
      if (p.value.kind != TStoredValue::Kind::Identifier) {
        Fail(line, "event " + p.name + " needs the name of a method");
      }
      // The handler is looked up on the form even when the event belongs to a child component.
      const TPublishedMethod* method = form_.FindMethod(p.value.text);
      if (!method) Fail(line, "unknown method " + p.value.text);
      Guard(line, [&] { component.BindEvent(p.name, *method); });
    }
  }

  // A null parent means that the enclosing component is not a TWinControl. It may still have
  // non-visual children; only a TControl inside it is an error.
  void ReadChild(const TStoredObject& object, TWinControl* parent, const std::string& parentName) {
    TComponent* component = nullptr;
    Guard(object.line, [&] { component = form_.CreateComponent(object.className); });
    if (!component) {
      Fail(object.line, "unknown class " + object.className + " (give " + ClassNameOf(form_) +
                            " a published field of that class, or register it with "
                            "RegisterComponentClass)");
    }
    created_.push_back(component);
    Guard(object.line, [&] { component->SetName(object.name); });

    if (auto* control = dynamic_cast<TControl*>(component)) {
      if (!parent) {
        Fail(object.line, parentName + " cannot hold controls such as " + object.name);
      }
      // The parent is set before the stored properties, so their setters run on a control that
      // already has its place in the tree.
      Guard(object.line, [&] { control->SetParent(parent); });
    }
    ApplyProperties(*component, object);

    // A name the form has not published is fine: the component is created but fills no field.
    if (fields_.contains(object.name)) {
      if (!form_.AssignField(object.name, component)) {
        Fail(object.line,
             "field " + object.name + " does not take a component of class " + object.className);
      }
      assigned_.insert(object.name);
    }

    auto* container = dynamic_cast<TWinControl*>(component);
    for (const TStoredObject& child : object.children) ReadChild(child, container, object.name);
  }

  TForm& form_;
  // Not owning: the form owns the components, also when reading stops halfway with an error.
  std::vector<TComponent*> created_;
  std::set<std::string> fields_;
  std::set<std::string> assigned_;
};

}  // namespace

void TForm::ReadDescription(std::string_view description) {
  // The text is parsed completely before Read starts, so a syntax error leaves the form untouched.
  Reader(*this).Read(ParseFormText(description));
}
