// Visual controls over the toolkit. Texts are 8-bit ANSI code page text; the layer converts at
// the toolkit's edge.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/classes.h"

class Fl_Widget;
class TWinControl;
class TForm;

using TColor = std::int32_t;
inline constexpr TColor clBtnFace = -16777201;   // 0xFF00000F
inline constexpr TColor clWindowText = -16777208;
inline constexpr TColor clWindow = -16777211;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clBlack = 0x000000;

struct TFont {
  std::string Name = "MS Sans Serif";
  int Height = -11;  // negative: pixel height of the characters
  TColor Color = clWindowText;
  bool Bold = false;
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

  // Caption for buttons, labels, boxes and forms; Text for edits.
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  const std::string& Text() const { return Caption(); }
  void SetText(const std::string& text) { SetCaption(text); }

  TFont& Font() { return font_; }
  void SetFont(const TFont& font);
  bool ParentFont() const { return parentFont_; }
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  bool ParentColor() const { return parentColor_; }

  TForm* ParentForm() const;  // the form this control lies on, null when none

  TNotifyEvent OnClick;

  // The toolkit widget, for the layer's own use.
  Fl_Widget* Widget() const { return widget_; }

  void SetStoredProperty(const std::string& name, const TStoredValue& value) override;
  void BindEvent(const std::string& event, const TPublishedMethod& method) override;

 protected:
  // Subclasses create their widget in their constructor and hand it over here.
  void AttachWidget(Fl_Widget* widget);
  virtual void CaptionChanged();
  virtual void FontOrColorChanged();
  void PlaceWidget();  // applies bounds relative to the parent form

 private:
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

 private:
  std::vector<TControl*> controls_;
  int tabOrder_ = -1;
  bool tabStop_ = true;
};
