/*
 * Holds a control's bounds, style, caption and state, and passes them to the toolkit widget once
 * one is attached. Setters store the value first and then call a method that applies it, which
 * derived classes can extend. Bounds are relative to the parent control but the toolkit counts
 * from the window, so a move is worked out again for the children; fonts and colours flow down to
 * children that inherit them. One shared map leads from widgets back to controls, and one shared
 * record remembers a focus lost to disabling.
 */
#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>

#include <cmath>
#include <memory>
#include <unordered_map>
#include <utility>

#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stored_values.h"
#include "platform/vcl/toolkit_style.h"
#include "platform/vcl/toolkit_text.h"

namespace {

// AttachWidget adds an entry and the destructor removes it, so a lookup does not lead to a
// destroyed control.
std::unordered_map<const Fl_Widget*, TControl*>& WidgetControls() {
  static std::unordered_map<const Fl_Widget*, TControl*> map;
  return map;
}

void DamageArea(Fl_Widget* widget, int x, int y, int w, int h) {
  if (!widget) return;
  if (Fl_Window* own = widget->as_window()) {
    own->redraw();
    return;
  }
  Fl_Window* window = widget->window();
  // The area is marked on the window, not on the widget, so that whatever lies beneath is painted
  // too, including a place the widget is leaving. A window not yet shown needs no mark.
  if (window && window->shown()) window->damage(FL_DAMAGE_ALL, x, y, w, h);
}

// The toolkit moves the focus off a widget it deactivates to the next one; the window system
// this layer stands in for leaves no control focused. The widget that lost the focus that way
// gets it back when enabled again, unless the focus has moved on since.
struct FocusLostToDisable {
  // Trackers rather than plain pointers, as their widget() turns null once the widget is deleted.
  std::unique_ptr<Fl_Widget_Tracker> from;
  std::unique_ptr<Fl_Widget_Tracker> landedOn;
};

// One record is enough for the one focus; a later loss replaces an earlier one.
FocusLostToDisable& LostFocus() {
  static FocusLostToDisable lost;
  return lost;
}

}  // namespace

// Climbs to the nearest ancestor that has a control, so the input inside a combo box's widget
// answers with the TComboBox. Null when no ancestor has one.
TControl* TControl::ControlOf(const Fl_Widget* widget) {
  const auto& map = WidgetControls();
  for (const Fl_Widget* w = widget; w; w = w->parent()) {
    if (auto it = map.find(w); it != map.end()) return it->second;
  }
  return nullptr;
}

TControl::TControl(TComponent* owner) : TComponent(owner) {}

TControl::~TControl() {
  if (parent_) parent_->RemoveControl(this);
  if (widget_) {
    WidgetControls().erase(widget_);
    Fl_Widget* widget = std::exchange(widget_, nullptr);
    if (Fl_Group* holder = widget->parent()) holder->remove(widget);
    // The widget outlives this control for a while, so the callback and the user data, which
    // points here, are cleared.
    widget->callback(static_cast<Fl_Callback*>(nullptr), nullptr);
    // Deferred: the widget may be running the handler that destroys this control.
    Fl::delete_widget(widget);
  }
}

void TControl::AttachWidget(Fl_Widget* widget) {
  // Stored first, because the style and caption calls below do nothing without a widget. Bounds
  // are not applied here; they reach the widget with the next PlaceWidget.
  widget_ = widget;
  WidgetControls()[widget] = this;
  widget->user_data(this);
  if (!visible_) widget->hide();
  if (!enabled_) widget->deactivate();
  FontOrColorChanged();
  CaptionChanged();
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  // Checked before anything changes, so a refused parent leaves the control where it was. A ring
  // of parents would keep WindowOrigin and ParentForm looping forever.
  for (const TControl* p = parent; p; p = p->parent_) {
    if (p == this)
      throw EComponentError("a control cannot be placed inside itself (" + Name() + ")");
  }
  if (parent_) parent_->RemoveControl(this);
  parent_ = parent;
  if (parent_) {
    parent_->InsertControl(this);
    InheritStyle();
    PlaceWidget();
  }
}

void TControl::SetBounds(int left, int top, int width, int height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  PlaceWidget();
}

// Adds the offsets of the parents up to the first whose widget is a window, where toolkit
// coordinates start. A control at (10, 20) in a plain group at (5, 40) on a form's window comes
// out at (15, 60).
void TControl::WindowOrigin(int& x, int& y) const {
  x = left_;
  y = top_;
  for (const TControl* p = parent_; p; p = p->parent_) {
    if (p->widget_ && p->widget_->as_window()) break;
    x += p->left_;
    y += p->top_;
  }
}

void TControl::PlaceWidget() {
  if (widget_) {
    if (widget_->as_window() && !parent_) {
      widget_->resize(left_, top_, width_, height_);
    } else {
      int x = 0, y = 0;
      WindowOrigin(x, y);
      if (x != widget_->x() || y != widget_->y() || width_ != widget_->w() ||
          height_ != widget_->h()) {
        // The old area is marked before the resize and the new one after it; without the first,
        // the old picture would stay on screen.
        DamageArea(widget_, widget_->x(), widget_->y(), widget_->w(), widget_->h());
        widget_->resize(x, y, width_, height_);
        Repaint();
      }
    }
  }
  // The children's toolkit positions include this control's offset, so they are placed again after
  // it. Inside a window they come out unchanged by its move and are skipped above.
  if (auto* self = dynamic_cast<TWinControl*>(this)) {
    for (int i = 0; i < self->ControlCount(); ++i) self->Controls(i)->PlaceWidget();
  }
}

void TControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  EnabledChanged();
}

// Disabling a control that holds the focus parks the focus on the window; enabling it returns the
// focus if it is still there. If the user has clicked into another field meanwhile, that field
// keeps it.
void TControl::EnabledChanged() {
  if (!widget_) return;
  FocusLostToDisable& lost = LostFocus();
  // Null for a control that is itself a window: there is then nowhere outside it to park the
  // focus.
  Fl_Window* window = widget_->as_window() ? nullptr : widget_->top_window();
  Fl_Widget* focus = Fl::focus();
  if (enabled_) {
    widget_->activate();
    // The toolkit hands a focus that rests on the window itself to the first control it finds.
    if (window && focus == window && Fl::focus() != window) Fl::focus(window);
    Fl_Widget* from = lost.from ? lost.from->widget() : nullptr;
    if (from && widget_->contains(from)) {
      // Compares the focus as it was before activate(), which may itself move it. The widget must
      // also be active through all its parents to take the focus.
      if (focus == lost.landedOn->widget() && from->active_r()) from->take_focus();
      lost = {};
    }
  } else {
    // A widget contains itself, so this covers both a focused control and a group with the focus
    // somewhere inside.
    const bool hadFocus = focus && widget_->contains(focus);
    if (hadFocus) {
      lost.from = std::make_unique<Fl_Widget_Tracker>(focus);
      // First to the window itself, so that the toolkit does not move it on to the next
      // control: the next Space or Enter would press some other button.
      if (window) Fl::focus(window);
    }
    widget_->deactivate();
    // Read back after deactivate(), which may have moved the focus again.
    if (hadFocus) lost.landedOn = std::make_unique<Fl_Widget_Tracker>(Fl::focus());
  }
  Repaint();
}

void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  VisibleChanged();
}

void TControl::VisibleChanged() {
  if (!widget_) return;
  Repaint();
  if (visible_) {
    widget_->show();
  } else {
    widget_->hide();
  }
  Repaint();
}

void TControl::SetCaption(const std::string& caption) {
  caption_ = caption;
  CaptionChanged();
}

void TControl::CaptionChanged() {
  if (!widget_) return;
  // The converted text is a temporary, so the widget has to keep its own copy.
  widget_->copy_label(AnsiToLabel(caption_).c_str());
  Repaint();
}

void TControl::SetFont(const TFont& font) {
  font_ = font;
  // A font set explicitly stops following the parent until SetParentFont(true).
  parentFont_ = false;
  StyleChanged();
}

void TControl::SetColor(TColor color) {
  color_ = color;
  parentColor_ = false;
  StyleChanged();
}

void TControl::SetParentFont(bool parentFont) {
  parentFont_ = parentFont;
  InheritStyle();
}

void TControl::SetParentColor(bool parentColor) {
  parentColor_ = parentColor;
  InheritStyle();
}

// Without a parent the flags have no effect yet; SetParent calls this again once there is one to
// copy from.
void TControl::InheritStyle() {
  if (parent_) {
    if (parentFont_) font_ = parent_->font_;
    if (parentColor_) color_ = parent_->color_;
  }
  StyleChanged();
}

void TControl::StyleChanged() {
  FontOrColorChanged();
  if (auto* self = dynamic_cast<TWinControl*>(this)) {
    for (int i = 0; i < self->ControlCount(); ++i) {
      TControl* child = self->Controls(i);
      // A child with its own font and colour ends the descent: what lies below it inherits from
      // that child, which has not changed.
      if (child->parentFont_ || child->parentColor_) child->InheritStyle();
    }
  }
}

void TControl::FontOrColorChanged() {
  if (!widget_) return;
  widget_->labelfont(ToolkitFont(font_));
  widget_->labelsize(ToolkitFontSize(font_));
  widget_->labelcolor(ToolkitColor(font_.Color));
  widget_->color(ToolkitColor(color_));
  Repaint();
}

void TControl::Repaint() {
  if (widget_) DamageArea(widget_, widget_->x(), widget_->y(), widget_->w(), widget_->h());
}

// A form returns itself; a control whose topmost parent is not a form gives null.
TForm* TControl::ParentForm() const {
  const TControl* top = this;
  while (top->parent_) top = top->parent_;
  return dynamic_cast<TForm*>(const_cast<TControl*>(top));
}

void TControl::SetStoredProperty(const std::string& name, const TStoredValue& value) {
  if (name == "Left") {
    SetBounds(StoredInteger(value, name), top_, width_, height_);
  } else if (name == "Top") {
    SetBounds(left_, StoredInteger(value, name), width_, height_);
  } else if (name == "Width") {
    SetBounds(left_, top_, StoredInteger(value, name), height_);
  } else if (name == "Height") {
    SetBounds(left_, top_, width_, StoredInteger(value, name));
  } else if (name == "Caption") {
    SetCaption(StoredString(value, name));
  } else if (name == "Enabled") {
    SetEnabled(StoredBoolean(value, name));
  } else if (name == "Visible") {
    SetVisible(StoredBoolean(value, name));
  } else if (name == "Color") {
    SetColor(StoredColor(value, name));
  } else if (name == "ParentColor") {
    SetParentColor(StoredBoolean(value, name));
  } else if (name == "ParentFont") {
    SetParentFont(StoredBoolean(value, name));
  } else if (name.starts_with("Font.")) {
    // Edits a copy, so a bad value throws with the font untouched. The SetFont at the end also
    // turns ParentFont off.
    TFont font = font_;
    if (name == "Font.Charset") {
      if (value.kind == TStoredValue::Kind::Identifier) {
        static const std::pair<const char*, int> kCharsets[] = {
            {"ANSI_CHARSET", 0},    {"DEFAULT_CHARSET", 1},      {"SYMBOL_CHARSET", 2},
            {"OEM_CHARSET", 255},   {"EASTEUROPE_CHARSET", 238}, {"RUSSIAN_CHARSET", 204},
            {"GREEK_CHARSET", 161}, {"TURKISH_CHARSET", 162},    {"BALTIC_CHARSET", 186}};
        bool found = false;
        for (const auto& [id, number] : kCharsets) {
          if (value.text == id) {
            font.Charset = number;
            found = true;
          }
        }
        if (!found) throw EReadError("property Font.Charset: unknown character set " + value.text);
      } else {
        font.Charset = StoredInteger(value, name);
      }
    } else if (name == "Font.Color") {
      font.Color = StoredColor(value, name);
    } else if (name == "Font.Height") {
      font.Height = StoredInteger(value, name);
    } else if (name == "Font.Size") {
      // Points to pixels at 96 per inch, stored as a negative height: size 8 gives 10.67, rounded
      // to 11, so Height is -11.
      font.Height = -static_cast<int>(std::lround(StoredInteger(value, name) * 96.0 / 72.0));
    } else if (name == "Font.Name") {
      font.Name = StoredString(value, name);
    } else if (name == "Font.Style") {
      // The set names all styles that apply, so [fsBold] on an italic font leaves it bold only.
      font.Bold = font.Italic = false;
      for (const std::string& style : StoredSet(value, name)) {
        if (style == "fsBold") {
          font.Bold = true;
        } else if (style == "fsItalic") {
          font.Italic = true;
        } else {
          throw EReadError("property Font.Style: style " + style +
                           " is not supported (fsBold and fsItalic are)");
        }
      }
    } else {
      ThrowUnknownProperty(*this, name);
    }
    SetFont(font);
  } else {
    TComponent::SetStoredProperty(name, value);
  }
}

void TControl::BindEvent(const std::string& event, const TPublishedMethod& method) {
  if (event == "OnClick") {
    OnClick = MethodAs<TNotifyEvent>(method, event);
  } else {
    TComponent::BindEvent(event, method);
  }
}
