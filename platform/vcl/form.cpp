#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Image.H>

#include <algorithm>
#include <climits>

#include "platform/vcl/dispatch.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/stored_values.h"
#include "platform/vcl/tab_order.h"
#include "platform/vcl/toolkit_style.h"
#include "platform/vcl/toolkit_text.h"
#include "platform/vcl/toolkit_widget.h"
#include "platform/vcl/window_icon.h"

class FormWindow;

namespace {

// The frame the stored layouts were made with: a sizeable border of 4 pixels, a fixed one of 3,
// and a caption bar of 19 (18 and its dividing line).
struct Frame {
  int border;
  int caption;
};

Frame FrameOf(TFormBorderStyle style) {
  switch (style) {
    case TFormBorderStyle::bsNone:
      return {0, 0};
    case TFormBorderStyle::bsSizeable:
      return {4, 19};
    default:
      return {3, 19};
  }
}

// The smallest whole window a sizeable form can be made.
constexpr int kMinTrackWidth = 112;
constexpr int kMinTrackHeight = 27;

}  // namespace

struct TForm::Impl {
  FormWindow* window = nullptr;
  TWinControl* active = nullptr;
  std::vector<std::pair<std::string, std::function<bool(TComponent*)>>> fields;
  std::map<std::string, TComponentFactory> classes;  // of the published fields
  std::map<std::string, TPublishedMethod> methods;
  bool inModalLoop = false;
  // Set while the form's bounds and the window's geometry are brought in line, either way.
  bool syncing = false;
  // Where the window was last placed: later size changes leave where the user moved it alone.
  int placedLeft = INT_MIN, placedTop = INT_MIN;
  std::unique_ptr<Fl_Widget_Tracker> drawnActiveButton;  // the one drawn emphasised
};

// The form's window: Tab order, the arrow keys, the active button on Enter and Escape are
// handled here rather than by the toolkit's own navigation. Children keep their place when the
// window is resized.
class FormWindow : public Fl_Double_Window {
 public:
  explicit FormWindow(TForm& form) : Fl_Double_Window(0, 0, 100, 100), form_(&form) {
    end();
    resizable(nullptr);  // children keep their place; the form sets the size range
    callback(CloseRequested);
  }

  void Detach() { form_ = nullptr; }

  int handle(int event) override {
    if (!form_) return Fl_Double_Window::handle(event);
    if (event == FL_PUSH && Application) Application->FormActivated(form_);
    if (event == FL_KEYBOARD || event == FL_SHORTCUT) {
      if (const int handled = Key(event)) return handled > 0;
    }
    const int result = Fl_Double_Window::handle(event);
    if (form_ && (event == FL_PUSH || event == FL_FOCUS)) RememberFocus();
    // The window hears of every focus change inside it (FL_UNFOCUS goes to the old focus's
    // parents too).
    if (form_ && (event == FL_PUSH || event == FL_FOCUS || event == FL_UNFOCUS)) {
      ActiveButtonMayHaveChanged();
    }
    return result;
  }

  void resize(int x, int y, int w, int h) override {
    const bool sized = w != this->w() || h != this->h();
    Fl_Double_Window::resize(x, y, w, h);
    if (form_ && sized) form_->WindowResized(w, h);
  }

  void RememberFocus();
  void ActiveButtonMayHaveChanged();

 private:
  // 1 handled, -1 not handled and not for the toolkit either, 0 let the toolkit see it.
  int Key(int event) {
    const int key = Fl::event_key();
    const int mods = Fl::event_state() & (FL_CTRL | FL_ALT | FL_META);
    if (key == FL_Tab && !mods) {
      if (event != FL_KEYBOARD) return 0;
      TWinControl* next = NextTabStop(*form_, form_->ActiveControl(), !Fl::event_shift());
      if (next) Guarded([next] { next->SetFocus(); });
      return 1;
    }
    if ((key == FL_Enter || key == FL_KP_Enter) && !mods) {
      TButton* button = form_->ActiveButton();
      if (button && button->CanFocus()) {
        Guarded([button] { button->Click(); });
        return 1;
      }
      return -1;
    }
    if ((key == FL_Left || key == FL_Right || key == FL_Up || key == FL_Down) && !mods &&
        event == FL_KEYBOARD) {
      // Reaches the form only from controls that do not use the arrows themselves.
      auto* control = dynamic_cast<TWinControl*>(TControl::ControlOf(Fl::focus()));
      if (control && control->ParentForm() == form_ &&
          (dynamic_cast<TButton*>(control) || dynamic_cast<TCheckBox*>(control))) {
        // Group boxes are passed over: they never hold the focus themselves here.
        TWinControl* next = control;
        do {
          next = NextSibling(*next, key == FL_Right || key == FL_Down);
        } while (next && next != control && dynamic_cast<TGroupBox*>(next));
        if (next && next != control) Guarded([next] { next->SetFocus(); });
        return 1;
      }
      return -1;
    }
    if (key == FL_Escape) {
      // Never the toolkit's default of closing the window.
      if (form_->OnKeyEscape) Guarded([f = form_->OnKeyEscape] { f(); });
      return 1;
    }
    // The toolkit's arrow-key navigation is not this platform's.
    if (event == FL_KEYBOARD) return -1;
    return 0;
  }

  static void CloseRequested(Fl_Widget* widget, void*) {
    auto* self = static_cast<FormWindow*>(widget);
    if (self->form_) {
      TForm* form = self->form_;
      Guarded([form] { form->Close(); });
    }
  }

  TForm* form_;
};

void FormWindow::RememberFocus() {
  auto* control = dynamic_cast<TWinControl*>(TControl::ControlOf(Fl::focus()));
  if (control && control != form_ && control->ParentForm() == form_) {
    form_->impl_->active = control;
  }
}

void FormWindow::ActiveButtonMayHaveChanged() {
  TButton* button = form_->ActiveButton();
  Fl_Widget* now = button ? button->Widget() : nullptr;
  std::unique_ptr<Fl_Widget_Tracker>& drawn = form_->impl_->drawnActiveButton;
  Fl_Widget* before = drawn ? drawn->widget() : nullptr;
  if (now == before) return;
  if (before) before->redraw();
  if (now) now->redraw();
  drawn = std::make_unique<Fl_Widget_Tracker>(now);
}

TForm::TForm(TComponent* owner) : TWinControl(owner), impl_(std::make_unique<Impl>()) {
  if (Application) Application->Initialize();
  impl_->window = NewWidget<FormWindow>(*this);
  SetVisible(false);
  AttachWidget(impl_->window);
  SetChildContainer(impl_->window);
  SetParentFont(false);
  SetParentColor(false);
  SetBounds(0, 0, 320, 240);
}

TForm::~TForm() {
  if (Application) Application->FormDestroyed(this);
  impl_->active = nullptr;
  DestroyComponents();
  impl_->window->Detach();
  impl_->window->hide();
}

bool TForm::Showing() const {
  return Visible() && impl_->window->shown();
}

void TForm::VisibleChanged() {
  if (Visible()) {
    impl_->window->show();
  } else {
    impl_->window->hide();
  }
}

void TForm::CaptionChanged() {
  impl_->window->copy_label(AnsiToUtf8(Caption()).c_str());
}

void TForm::FontOrColorChanged() {
  impl_->window->color(ToolkitColor(Color()));
  impl_->window->redraw();
}

void TForm::Show() {
  const bool wasShowing = Showing();
  SetVisible(true);
  impl_->window->show();  // raises it when shown already
  if (!wasShowing) FocusFirstControl();
  if (Application) Application->FormActivated(this);
}

void TForm::FocusFirstControl() {
  TWinControl* control = ActiveControl();
  if (!control || !TakesFocus(*control)) control = NextTabStop(*this, nullptr, true);
  if (control) SetActiveControl(control);
}

void TForm::SetFocus() {
  if (!Showing()) throw EComponentError("cannot focus the form " + Name() + ": it is not shown");
  impl_->window->show();
  FocusFirstControl();
}

void TForm::Close() {
  if (impl_->inModalLoop && modalResult_ == mrNone) modalResult_ = mrCancel;
  WakeLoop();
  if (!Visible()) return;
  SetVisible(false);
  if (Application) Application->FormClosed(this);
}

TWinControl* TForm::ActiveControl() const {
  if (Fl::focus() && Fl::focus()->top_window() == impl_->window) {
    impl_->window->RememberFocus();
  }
  // The remembered control may have been destroyed since.
  if (impl_->active) {
    const std::vector<TWinControl*> list = TabList(*this);
    if (std::find(list.begin(), list.end(), impl_->active) == list.end()) impl_->active = nullptr;
  }
  return impl_->active;
}

void TForm::SetActiveControl(TWinControl* control) {
  impl_->active = control;
  if (control && Showing() && control->Widget()) {
    Fl_Widget* widget = control->Widget();
    if (!widget->take_focus()) Fl::focus(widget);
  }
  impl_->window->ActiveButtonMayHaveChanged();
}

TButton* TForm::ActiveButton() const {
  if (auto* button = dynamic_cast<TButton*>(ActiveControl())) return button;
  return DefaultButton();
}

TButton* TForm::DefaultButton() const {
  for (TWinControl* control : TabList(*this)) {
    auto* button = dynamic_cast<TButton*>(control);
    if (button && button->Default()) return button;
  }
  return nullptr;
}

void TForm::PublishField(const std::string& name, std::function<bool(TComponent*)> assign) {
  for (auto& [fieldName, existing] : impl_->fields) {
    if (fieldName == name) {
      existing = std::move(assign);
      return;
    }
  }
  impl_->fields.emplace_back(name, std::move(assign));
}

void TForm::PublishClass(const std::string& className, TComponentFactory factory) {
  impl_->classes[className] = std::move(factory);
}

TComponent* TForm::CreateComponent(const std::string& className) {
  auto it = impl_->classes.find(className);
  if (it != impl_->classes.end()) return it->second(this);
  return CreateComponentByClassName(className, this);
}

void TForm::PublishMethod(const std::string& name, std::any handler) {
  impl_->methods[name] = TPublishedMethod{name, std::move(handler)};
}

const TPublishedMethod* TForm::FindMethod(const std::string& name) const {
  auto it = impl_->methods.find(name);
  return it == impl_->methods.end() ? nullptr : &it->second;
}

bool TForm::AssignField(const std::string& name, TComponent* component) const {
  for (const auto& [fieldName, assign] : impl_->fields) {
    if (fieldName == name) return assign && assign(component);
  }
  return false;
}

std::vector<std::string> TForm::PublishedFieldNames() const {
  std::vector<std::string> names;
  for (const auto& field : impl_->fields) names.push_back(field.first);
  return names;
}

int TForm::ShowModal() {
  if (Showing()) throw EComponentError("cannot make a visible window modal (" + Name() + ")");
  if (impl_->inModalLoop) throw EComponentError("the form " + Name() + " is modal already");
  Fl_Widget_Tracker previousFocus(Fl::focus());
  modalResult_ = mrNone;
  impl_->inModalLoop = true;
  impl_->window->set_modal();
  Show();
  if (Application) Application->ModalLoopBegan();
  while (Showing() && modalResult_ == mrNone && !(Application && Application->Terminated())) {
    WaitForEvents();
  }
  if (Application) Application->ModalLoopEnded();
  const int result = modalResult_ == mrNone ? mrCancel : modalResult_;
  impl_->inModalLoop = false;
  if (Visible()) Close();
  impl_->window->set_non_modal();
  if (previousFocus.widget() && Fl::focus() != previousFocus.widget()) {
    Fl::focus(previousFocus.widget());
  }
  return result;
}

void TForm::SetModalResult(int result) {
  modalResult_ = result;
  WakeLoop();
}

// As on the platform this layer stands in for, the whole window keeps its size and the client
// area inside changes.
void TForm::SetBorderStyle(TFormBorderStyle style) {
  if (style == borderStyle_) return;
  borderStyle_ = style;
  impl_->placedLeft = INT_MIN;  // the client area moves within the frame
  PlaceWidget();
}

int TForm::ClientWidth() const {
  return std::max(0, Width() - 2 * FrameOf(borderStyle_).border);
}

int TForm::ClientHeight() const {
  const Frame frame = FrameOf(borderStyle_);
  return std::max(0, Height() - 2 * frame.border - frame.caption);
}

void TForm::SetClientWidth(int width) {
  SetBounds(Left(), Top(), width + 2 * FrameOf(borderStyle_).border, Height());
}

void TForm::SetClientHeight(int height) {
  const Frame frame = FrameOf(borderStyle_);
  SetBounds(Left(), Top(), Width(), height + 2 * frame.border + frame.caption);
}

void TForm::PlaceWidget() {
  if (impl_->syncing) return;
  FormWindow& window = *impl_->window;
  const int w = std::max(1, ClientWidth()), h = std::max(1, ClientHeight());
  const Frame frame = FrameOf(borderStyle_);
  impl_->syncing = true;
  if (Left() != impl_->placedLeft || Top() != impl_->placedTop) {
    // The toolkit places the client area itself (static gravity); the frame goes round it.
    window.resize(Left() + frame.border, Top() + frame.border + frame.caption, w, h);
    impl_->placedLeft = Left();
    impl_->placedTop = Top();
  } else if (w != window.w() || h != window.h()) {
    window.size(w, h);
  }
  impl_->syncing = false;
  ApplySizeRange();
}

// The toolkit fixes the size of a window without a resizable child whenever the program sizes
// it; a sizeable form gets its range back each time.
void TForm::ApplySizeRange() {
  FormWindow& window = *impl_->window;
  if (borderStyle_ == TFormBorderStyle::bsSizeable) {
    const Frame frame = FrameOf(borderStyle_);
    window.size_range(std::max(1, kMinTrackWidth - 2 * frame.border),
                      std::max(1, kMinTrackHeight - 2 * frame.border - frame.caption));
  } else {
    window.size_range(window.w(), window.h(), window.w(), window.h());
  }
}

void TForm::WindowResized(int clientWidth, int clientHeight) {
  if (impl_->syncing) return;
  const Frame frame = FrameOf(borderStyle_);
  impl_->syncing = true;
  SetBounds(Left(), Top(), clientWidth + 2 * frame.border,
            clientHeight + 2 * frame.border + frame.caption);
  impl_->syncing = false;
}

void TForm::SetIcon(const std::vector<std::string>& xpm) {
  const std::unique_ptr<Fl_RGB_Image> icon = SquareIcon(xpm);
  impl_->window->icon(icon.get());  // the window keeps a copy
}

void TForm::SetIcons(const std::vector<std::span<const unsigned char>>& squares) {
  std::vector<std::unique_ptr<Fl_RGB_Image>> icons;
  std::vector<const Fl_RGB_Image*> shown;
  for (std::span<const unsigned char> square : squares) {
    icons.push_back(RgbaIcon(square));
    shown.push_back(icons.back().get());
  }
  impl_->window->icons(shown.data(), static_cast<int>(shown.size()));  // the window keeps copies
}

void TForm::SetStoredProperty(const std::string& name, const TStoredValue& value) {
  if (name == "ClientWidth") {
    SetClientWidth(StoredInteger(value, name));
  } else if (name == "ClientHeight") {
    SetClientHeight(StoredInteger(value, name));
  } else if (name == "BorderStyle") {
    static const std::pair<const char*, TFormBorderStyle> kStyles[] = {
        {"bsNone", TFormBorderStyle::bsNone},
        {"bsSingle", TFormBorderStyle::bsSingle},
        {"bsSizeable", TFormBorderStyle::bsSizeable},
        {"bsDialog", TFormBorderStyle::bsDialog}};
    const std::string style = StoredIdentifier(value, name);
    for (const auto& [id, known] : kStyles) {
      if (style == id) return SetBorderStyle(known);
    }
    throw EReadError("property BorderStyle: unknown value " + style +
                     " (bsNone, bsSingle, bsSizeable or bsDialog)");
  } else if (name == "PixelsPerInch" || name == "TextHeight") {
    StoredInteger(value, name);  // layouts are in pixels at 96 per inch
  } else if (name == "OldCreateOrder") {
    StoredBoolean(value, name);
  } else {
    TWinControl::SetStoredProperty(name, value);
  }
}

void TForm::BindEvent(const std::string& event, const TPublishedMethod& method) {
  if (event == "OnActivate") {
    OnActivate = MethodAs<TNotifyEvent>(method, event);
  } else {
    TWinControl::BindEvent(event, method);
  }
}
