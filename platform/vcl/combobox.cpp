#include "platform/vcl/combobox.h"

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input_Choice.H>
#include <FL/Fl_Menu_Item.H>

#include <cstring>
#include <vector>

#include "platform/vcl/dispatch.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stored_values.h"
#include "platform/vcl/toolkit_style.h"
#include "platform/vcl/toolkit_text.h"
#include "platform/vcl/toolkit_widget.h"

// The toolkit's input with a menu button; the Down key opens the list as well.
class ComboBoxWidget : public Fl_Input_Choice {
 public:
  explicit ComboBoxWidget(TComboBox* owner) : Fl_Input_Choice(0, 0, 100, 21), owner_(owner) {
    input()->callback(InputCallback, this);
    input()->when(FL_WHEN_CHANGED);
    menubutton()->callback(MenuCallback, this);
  }

  void Detach() { owner_ = nullptr; }

  int handle(int event) override {
    if (!owner_) return Fl_Input_Choice::handle(event);
    if (event == FL_KEYBOARD && Fl::event_key() == FL_Down && active_r()) {
      Guarded([this] { owner_->DropDown(); });
      return 1;
    }
    // A click into a pick-only field opens the list, as the field cannot be typed into; a click
    // on the arrow button opens it too, below the whole field rather than below the button.
    const bool pickOnly = owner_->Style() == TComboBoxStyle::csDropDownList;
    if (event == FL_PUSH && Fl::event_button() == FL_LEFT_MOUSE &&
        (Fl::event_inside(menubutton()) || (pickOnly && Fl::event_inside(input())))) {
      input()->take_focus();
      Guarded([this] { owner_->DropDown(); });
      return 1;
    }
    return Fl_Input_Choice::handle(event);
  }

 private:
  static void InputCallback(Fl_Widget*, void* data) {
    auto* self = static_cast<ComboBoxWidget*>(data);
    if (self->owner_) Guarded([self] { self->owner_->Typed(); });
  }
  static void MenuCallback(Fl_Widget*, void* data) {
    auto* self = static_cast<ComboBoxWidget*>(data);
    if (self->owner_) Guarded([self] { self->owner_->Pick(self->menubutton()->value()); });
  }

  TComboBox* owner_;
};

struct TComboBox::Impl {
  ComboBoxWidget* widget = nullptr;
  // The list's entries in UTF-8, and the menu pointing at them. The menu is not copied by the
  // toolkit, so both live as long as the list is unchanged.
  std::vector<std::string> labels;
  std::vector<Fl_Menu_Item> menu;
};

TComboBox::TComboBox(TComponent* owner) : TWinControl(owner), impl_(std::make_unique<Impl>()) {
  impl_->widget = NewWidget<ComboBoxWidget>(this);
  items_.OnChange = [this] { RebuildList(); };
  AttachWidget(impl_->widget);
  SetParentColor(false);
  SetColor(clWindow);
  SetBounds(0, 0, 145, 21);
}

TComboBox::~TComboBox() {
  // The widget is deleted later by the toolkit: it must not reach back here nor keep the menu.
  impl_->widget->menubutton()->menu(nullptr);
  impl_->widget->Detach();
}

const std::string& TComboBox::Text() const {
  text_ = Utf8ToAnsi(impl_->widget->value());
  return text_;
}

void TComboBox::SetText(const std::string& text) {
  text_ = text;
  impl_->widget->input()->value(AnsiToUtf8(text).c_str());
}

int TComboBox::ItemIndex() const {
  const std::string& text = Text();
  for (int i = 0; i < items_.Count(); ++i) {
    if (items_.View(i) == text) return i;
  }
  return -1;
}

void TComboBox::SetItemIndex(int index) {
  SetText(index >= 0 && index < items_.Count() ? items_.Strings(index) : std::string());
}

void TComboBox::SetStyle(TComboBoxStyle style) {
  style_ = style;
  impl_->widget->input()->readonly(style == TComboBoxStyle::csDropDownList ? 1 : 0);
}

void TComboBox::DropDown() {
  if (!Enabled() || items_.Count() == 0) return;
  Fl_Menu_Button* button = impl_->widget->menubutton();
  const int index = ItemIndex();
  if (index >= 0) button->value(index);
  // Below the field, as wide as it. Given the current entry, the toolkit would rather put that
  // entry over the field, so that the list opens above or around the click.
  const Fl_Menu_Item* item =
      button->menu()->pulldown(impl_->widget->x(), impl_->widget->y(), impl_->widget->w(),
                               impl_->widget->h(), nullptr, button);
  if (item) {
    button->value(item);
    Pick(button->value());
  }
}

void TComboBox::RebuildList() {
  Impl& d = *impl_;
  d.labels.clear();
  for (int i = 0; i < items_.Count(); ++i) d.labels.push_back(AnsiToUtf8(items_.View(i)));
  Fl_Menu_Button* button = d.widget->menubutton();
  d.menu.assign(d.labels.size() + 1, Fl_Menu_Item{});
  for (std::size_t i = 0; i < d.labels.size(); ++i) {
    std::memset(&d.menu[i], 0, sizeof(Fl_Menu_Item));
    d.menu[i].text = d.labels[i].c_str();
    d.menu[i].labeltype_ = FL_NORMAL_LABEL;
    d.menu[i].labelfont_ = button->textfont();
    d.menu[i].labelsize_ = button->textsize();
    d.menu[i].labelcolor_ = button->textcolor();
  }
  std::memset(&d.menu.back(), 0, sizeof(Fl_Menu_Item));
  button->menu(d.labels.empty() ? nullptr : d.menu.data());
}

void TComboBox::Pick(int index) {
  if (index < 0 || index >= items_.Count()) return;
  SetText(items_.Strings(index));
  impl_->widget->input()->take_focus();
  if (OnSelect) OnSelect(this);
  if (OnChange) OnChange(this);
}

void TComboBox::Typed() {
  if (OnChange) OnChange(this);
}

void TComboBox::FontOrColorChanged() {
  TWinControl::FontOrColorChanged();
  Fl_Input* input = impl_->widget->input();
  Fl_Menu_Button* button = impl_->widget->menubutton();
  input->textfont(ToolkitFont(Font()));
  input->textsize(ToolkitFontSize(Font()));
  input->textcolor(ToolkitColor(Font().Color));
  input->color(ToolkitColor(Color()));
  button->textfont(ToolkitFont(Font()));
  button->textsize(ToolkitFontSize(Font()));
  RebuildList();
}

// The field shows no label of its own; labels are separate controls.
void TComboBox::CaptionChanged() {
  impl_->widget->label(nullptr);
}

void TComboBox::SetStoredProperty(const std::string& name, const TStoredValue& value) {
  if (name == "Text") {
    SetText(StoredString(value, name));
  } else if (name == "Items.Strings") {
    items_.Assign(StoredStrings(value, name));
  } else if (name == "ItemIndex") {
    SetItemIndex(StoredInteger(value, name));
  } else if (name == "Style") {
    const std::string style = StoredIdentifier(value, name);
    if (style != "csDropDown" && style != "csDropDownList") {
      throw EReadError("Style " + style +
                       " is not a combo box style; use csDropDown or "
                       "csDropDownList");
    }
    SetStyle(style == "csDropDown" ? TComboBoxStyle::csDropDown : TComboBoxStyle::csDropDownList);
  } else {
    TWinControl::SetStoredProperty(name, value);
  }
}

void TComboBox::BindEvent(const std::string& event, const TPublishedMethod& method) {
  if (event == "OnChange") {
    OnChange = MethodAs<TNotifyEvent>(method, event);
  } else if (event == "OnSelect") {
    OnSelect = MethodAs<TNotifyEvent>(method, event);
  } else {
    TWinControl::BindEvent(event, method);
  }
}
