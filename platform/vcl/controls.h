// Visual controls over the toolkit. Texts are 8-bit ANSI code page text; the layer converts at
// the toolkit's edge.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/classes.h"

class Fl_Widget;
class Fl_Group;
class TWinControl;
class TForm;

using TColor = std::int32_t;
inline constexpr TColor clBtnFace = -16777201;  // 0xFF00000F
inline constexpr TColor clWindowText = -16777208;
inline constexpr TColor clWindow = -16777211;
inline constexpr TColor clHighlight = -16777203;
inline constexpr TColor clHighlightText = -16777202;
inline constexpr TColor clGrayText = -16777199;
inline constexpr TColor clBtnText = -16777198;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clBlack = 0x000000;

struct TFont {
  std::string Name = "MS Sans Serif";
  int Height = -11;  // negative: pixel height of the characters
  TColor Color = clWindowText;
  bool Bold = false;
  bool Italic = false;
  int Charset = 1;  // DEFAULT_CHARSET
};

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetBounds(int left, int top, int width, int height);

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);

  // Caption for buttons, labels, boxes and forms; Text for edits, which hold what the user
  // typed (the caption elsewhere).
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  virtual const std::string& Text() const { return Caption(); }
  virtual void SetText(const std::string& text) { SetCaption(text); }

  TFont& Font() { return font_; }
  void SetFont(const TFont& font);
  bool ParentFont() const { return parentFont_; }
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  bool ParentColor() const { return parentColor_; }
  // True takes the parent's font (colour) now and whenever the parent's changes.
  void SetParentFont(bool parentFont);
  void SetParentColor(bool parentColor);

  TForm* ParentForm() const;  // the form this control lies on, null when none

  TNotifyEvent OnClick;

  // The toolkit widget, for the layer's own use.
  Fl_Widget* Widget() const { return widget_; }
  // The control whose widget is `widget` or holds it (inner parts such as scroll bars); null
  // for widgets of no control.
  static TControl* ControlOf(const Fl_Widget* widget);

  void SetStoredProperty(const std::string& name, const TStoredValue& value) override;
  void BindEvent(const std::string& event, const TPublishedMethod& method) override;

 protected:
  // Subclasses create their widget in their constructor and hand it over here.
  void AttachWidget(Fl_Widget* widget);
  virtual void CaptionChanged();
  virtual void FontOrColorChanged();
  virtual void PlaceWidget();  // applies bounds relative to the parent form
  virtual void VisibleChanged();
  virtual void EnabledChanged();
  // Redraws the control's area of its window with everything in it, in stacking order.
  void Repaint();
  // The control's position in the coordinates of the window it lies in.
  void WindowOrigin(int& x, int& y) const;
  // Font and colour: own ones, or the parent's where ParentFont / ParentColor say so.
  void StyleChanged();

 private:
  friend class TWinControl;
  void InheritStyle();
  TWinControl* parent_ = nullptr;
  Fl_Widget* widget_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool enabled_ = true, visible_ = true;
  std::string caption_;
  TFont font_;
  bool parentFont_ = true;
  TColor color_ = clBtnFace;
  bool parentColor_ = true;
};

// A control that can hold children and take the keyboard focus.
class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int index) const { return controls_.at(index); }

  int TabOrder() const { return tabOrder_; }
  void SetTabOrder(int order);
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool tabStop) { tabStop_ = tabStop; }

  bool CanFocus() const;
  bool Focused() const;
  virtual void SetFocus();

  void SetStoredProperty(const std::string& name, const TStoredValue& value) override;

 protected:
  friend class TControl;
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  // The toolkit group that holds the widgets of the children (forms and group boxes).
  void SetChildContainer(Fl_Group* container) { container_ = container; }
  Fl_Group* ChildContainer() const;  // own, or the nearest parent's
  // Graphic controls first, then windowed ones, each in creation order: the toolkit draws later
  // children on top, and windowed controls cover graphic ones.
  void RestackChildren();

 private:
  Fl_Group* container_ = nullptr;
  std::vector<TControl*> controls_;
  int tabOrder_ = -1;
  bool tabStop_ = true;
};
