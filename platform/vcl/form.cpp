#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include <algorithm>

#include "platform/vcl/dispatch.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/stored_values.h"
#include "platform/vcl/tab_order.h"
#include "platform/vcl/toolkit_style.h"
#include "platform/vcl/toolkit_text.h"
#include "platform/vcl/toolkit_widget.h"

class FormWindow;

struct TForm::Impl {
  FormWindow* window = nullptr;
  TWinControl* active = nullptr;
  std::vector<std::pair<std::string, std::function<bool(TComponent*)>>> fields;
  std::map<std::string, TComponentFactory> classes;  // of the published fields
  std::map<std::string, TPublishedMethod> methods;
  bool inModalLoop = false;
};

// The form's window: Tab order, the default button on Enter and Escape are handled here
// rather than by the toolkit's own navigation.
class FormWindow : public Fl_Double_Window {
 public:
  explicit FormWindow(TForm& form) : Fl_Double_Window(0, 0, 100, 100), form_(&form) {
    end();
    resizable(nullptr);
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
    return result;
  }

  void RememberFocus();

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
      TButton* button = form_->DefaultButton();
      if (button && button->Enabled() && button->Visible()) {
        Guarded([button] { button->Click(); });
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
  if (!control || !Showing() || !control->Widget()) return;
  Fl_Widget* widget = control->Widget();
  if (!widget->take_focus()) Fl::focus(widget);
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

void TForm::SetStoredProperty(const std::string& name, const TStoredValue& value) {
  if (name == "ClientWidth") {
    SetBounds(Left(), Top(), StoredInteger(value, name), Height());
  } else if (name == "ClientHeight") {
    SetBounds(Left(), Top(), Width(), StoredInteger(value, name));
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
