/*
 * Keeps a windowed control's list of children in step with the FLTK group that holds their
 * widgets, and decides which control gets the keyboard focus. Inserting a child gives it a tab
 * position and restacks the widgets; removing it takes its widget out of the group. The focus
 * functions build a list of candidates in tab order and walk round it from the current control,
 * passing over those that cannot take the focus.
 */
#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Widget.H>

#include <algorithm>

#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stored_values.h"
#include "platform/vcl/tab_order.h"

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  // Children that outlive this control are left without a parent.
  Fl_Group* container = ChildContainer();
  // An FLTK group deletes the widgets still in it when it is destroyed, so a surviving child's
  // widget is taken out first. Clearing parent_ keeps the child from reaching this control
  // afterwards.
  for (TControl* child : controls_) {
    if (container && child->widget_ && child->widget_->parent() == container) {
      container->remove(child->widget_);
    }
    child->parent_ = nullptr;
  }
  controls_.clear();
}

// A control without a container of its own puts its children's widgets into that of its nearest
// ancestor that has one; null when no ancestor has.
Fl_Group* TWinControl::ChildContainer() const {
  for (const TWinControl* c = this; c; c = c->Parent()) {
    if (c->container_) return c->container_;
  }
  return nullptr;
}

void TWinControl::InsertControl(TControl* control) {
  controls_.push_back(control);
  if (auto* windowed = dynamic_cast<TWinControl*>(control); windowed && windowed->tabOrder_ < 0) {
    // The new control is already in the list, hence the minus one: after two windowed siblings it
    // gets 2. A tab order set beforehand is kept.
    int count = 0;
    for (TControl* c : controls_) count += dynamic_cast<TWinControl*>(c) != nullptr;
    windowed->tabOrder_ = count - 1;
  }
  RestackChildren();
}

void TWinControl::RemoveControl(TControl* control) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
  Fl_Widget* widget = control->Widget();
  if (widget && widget->parent()) {
    // Must come before the removal, while the widget can still be traced through its parent to the
    // window it is shown in.
    control->Repaint();
    widget->parent()->remove(widget);
  }
}

void TWinControl::RestackChildren() {
  Fl_Group* container = ChildContainer();
  if (!container) return;
  // FLTK draws later children over earlier ones, and adding a widget again moves it to the end.
  // Two passes thus put windowed controls above the others: a button inserted before a label still
  // ends up over it.
  for (bool windowed : {false, true}) {
    for (TControl* c : controls_) {
      if ((dynamic_cast<TWinControl*>(c) != nullptr) == windowed && c->Widget()) {
        container->add(c->Widget());
      }
    }
  }
  Repaint();
}

void TWinControl::SetTabOrder(int order) {
  // Every negative order becomes -1, which InsertControl takes as not set and replaces with the
  // next position.
  tabOrder_ = order < 0 ? -1 : order;
}

bool TWinControl::CanFocus() const {
  if (!ParentForm() || !Widget()) return false;
  // One hidden or disabled ancestor is enough to refuse the focus; the form counts too, unlike in
  // SetFocus.
  for (const TControl* c = this; c; c = c->Parent()) {
    if (!c->Visible() || !c->Enabled()) return false;
  }
  return true;
}

bool TWinControl::Focused() const {
  return Fl::focus() && Widget() && TControl::ControlOf(Fl::focus()) == this;
}

void TWinControl::SetFocus() {
  TForm* form = ParentForm();
  if (!form) throw EComponentError("cannot focus " + Name() + ": it lies on no form");
  // The walk stops short of the form, so a control can be made the active one while its form is
  // hidden or disabled.
  for (const TControl* c = this; c && c != form; c = c->Parent()) {
    if (!c->Visible() || !c->Enabled()) {
      throw EComponentError("cannot focus a disabled or invisible control (" + Name() + ")");
    }
  }
  form->SetActiveControl(this);
}

void TWinControl::SetStoredProperty(const std::string& name, const TStoredValue& value) {
  if (name == "TabOrder") {
    SetTabOrder(StoredInteger(value, name));
  } else if (name == "TabStop") {
    SetTabStop(StoredBoolean(value, name));
  } else {
    TControl::SetStoredProperty(name, value);
  }
}

// Tab order.

namespace {

std::vector<TWinControl*> ChildrenInTabOrder(const TWinControl& parent) {
  std::vector<TWinControl*> children;
  for (int i = 0; i < parent.ControlCount(); ++i) {
    if (auto* w = dynamic_cast<TWinControl*>(parent.Controls(i))) children.push_back(w);
  }
  // A stable sort keeps siblings with equal TabOrder in the order of the parent's list.
  std::stable_sort(children.begin(), children.end(),
                   [](TWinControl* a, TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
  return children;
}

void CollectTabList(const TWinControl& parent, std::vector<TWinControl*>& out) {
  for (TWinControl* child : ChildrenInTabOrder(parent)) {
    // The control goes in ahead of its own children, so Tab reaches a container before its
    // contents. The root itself is not listed.
    out.push_back(child);
    CollectTabList(*child, out);
  }
}

TWinControl* NextIn(const std::vector<TWinControl*>& list, const TWinControl* current, bool forward,
                    bool tabStopsOnly) {
  const int n = static_cast<int>(list.size());
  if (n == 0) return nullptr;
  int at = -1;
  for (int i = 0; i < n; ++i) {
    if (list[i] == current) at = i;
  }
  // When `current` is not in the list, start so that the first step lands on the first control
  // going forward, or on the last going back.
  if (at < 0) at = forward ? n - 1 : 0;
  for (int step = 1; step <= n; ++step) {
    // Adding n keeps the index from going negative: from 0 backward in a list of 3, -1 % 3 + 3
    // gives 2. The last step, n, comes back to the start, so the current control is returned when
    // it is the only one that qualifies.
    const int i = ((at + (forward ? step : -step)) % n + n) % n;
    if ((!tabStopsOnly || list[i]->TabStop()) && TakesFocus(*list[i])) return list[i];
  }
  return nullptr;
}

}  // namespace

std::vector<TWinControl*> TabList(const TWinControl& root) {
  std::vector<TWinControl*> out;
  CollectTabList(root, out);
  return out;
}

bool TakesFocus(const TWinControl& control) {
  Fl_Widget* w = control.Widget();
  return w && w->visible_focus() && control.CanFocus();
}

TWinControl* NextTabStop(const TWinControl& root, const TWinControl* current, bool forward) {
  return NextIn(TabList(root), current, forward, true);
}

TWinControl* NextSibling(const TWinControl& current, bool forward) {
  if (!current.Parent()) return nullptr;
  return NextIn(ChildrenInTabOrder(*current.Parent()), &current, forward, false);
}
