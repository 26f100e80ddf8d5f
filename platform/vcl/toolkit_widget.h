// Creating toolkit widgets for controls.
#pragma once

#include <FL/Fl_Group.H>

#include <utility>

// A new widget outside every group, which also leaves no group open behind it: the toolkit puts
// each new widget into the group being built and makes a new group the one being built, while a
// control is placed by its Parent alone.
template <class W, class... Args>
W* NewWidget(Args&&... args) {
  Fl_Group::current(nullptr);
  W* widget = new W(std::forward<Args>(args)...);
  Fl_Group::current(nullptr);
  return widget;
}
