// Forms, the application object and message boxes.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/controls.h"

class TButton;
class KeyTyper;

// Makes a component of one class, owned by `owner`.
using TComponentFactory = std::function<TComponent*(TComponent* owner)>;

// The window's border: sizeable, fixed (single line or dialog frame) or none.
enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };

// Left, Top, Width and Height of a form are those of the whole window, frame and caption
// included, as the stored layouts have them; the components lie in the client area inside.
class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;

  void Show();
  void Close();  // hides; closing the main form ends TApplication::Run
  bool Showing() const;

  TWinControl* ActiveControl() const;  // control that has (or last had) the focus
  void SetActiveControl(TWinControl* control);
  TButton* DefaultButton() const;  // the button whose Default is set, null when none
  // The button Enter presses and that is drawn emphasised: the focused button, else the default
  // button; while nothing has the focus, the button that had it last.
  TButton* ActiveButton() const;

  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle style);  // a sizeable form can be resized and maximised
  int ClientWidth() const;
  int ClientHeight() const;
  void SetClientWidth(int width);
  void SetClientHeight(int height);
  // The window's icon: the picture (XPM rows), trimmed of its transparent margins and centred
  // on a square. Throws EReadError for malformed rows.
  void SetIcon(const std::vector<std::string>& xpm);
  // The window's icon drawn for each size, each a square of 8-bit RGBA pixels row by row; the
  // desktop picks the size it shows. Throws EReadError for a picture that is no such square.
  void SetIcons(const std::vector<std::span<const unsigned char>>& squares);

  int PixelsPerInch() const { return 96; }

  // Runs when the form becomes the application's active form: first shown, and taking the
  // activation back from another form of the application (not from message boxes or the
  // control's own dialogs, which set ModalDialog).
  TNotifyEvent OnActivate;
  // Escape pressed in the form; a dialog maps it to its Cancel action. Without a handler
  // Escape does nothing (it does not close the form).
  std::function<void()> OnKeyEscape;

  // Published fields and methods, for the stored-description reader.
  void PublishField(const std::string& name, std::function<bool(TComponent*)> assign);
  // A field of class T: it takes the component of its name, which must be a T, and the reader
  // creates components of class T by name in this form's description. A form that holds a
  // control in a field needs nothing else to read it.
  template <class T>
  void PublishField(const std::string& name, T*& field) {
    PublishField(name, [&field](TComponent* component) {
      T* typed = dynamic_cast<T*>(component);
      if (typed) field = typed;
      return typed != nullptr;
    });
    PublishClass(ClassNameOf(typeid(T)), [](TComponent* owner) { return new T(owner); });
  }
  void PublishClass(const std::string& className, TComponentFactory factory);
  // A component of a class published by this form or registered with RegisterComponentClass,
  // owned by the form; null for any other class.
  TComponent* CreateComponent(const std::string& className);
  void PublishMethod(const std::string& name, std::any handler);
  const TPublishedMethod* FindMethod(const std::string& name) const;
  bool AssignField(const std::string& name, TComponent* component) const;
  // In the order published; the reader checks that each one got its component.
  std::vector<std::string> PublishedFieldNames() const;

  // Reads `description` (a stored form description text) into this form: creates each child
  // component by its class name, sets its properties, binds fields and events. Throws EReadError
  // naming the line for anything wrong.
  void ReadDescription(std::string_view description);

  // Dialogs of a control (and message boxes) are modal and do not take the activation.
  bool ModalDialog() const { return modalDialog_; }
  void SetModalDialog(bool modal) { modalDialog_ = modal; }
  // Runs a nested loop until the form is closed; returns its ModalResult.
  int ShowModal();
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int result);

  void SetFocus() override;  // raises the shown form and focuses its active control

  void SetStoredProperty(const std::string& name, const TStoredValue& value) override;
  void BindEvent(const std::string& event, const TPublishedMethod& method) override;

 protected:
  void VisibleChanged() override;
  void CaptionChanged() override;
  void FontOrColorChanged() override;
  void PlaceWidget() override;

 private:
  friend class FormWindow;
  void FocusFirstControl();
  void ApplySizeRange();
  void WindowResized(int clientWidth, int clientHeight);
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool modalDialog_ = false;
  int modalResult_ = 0;
  TFormBorderStyle borderStyle_ = TFormBorderStyle::bsSizeable;
};

inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

// Message box flags and results.
inline constexpr int MB_OK = 0x00;
inline constexpr int MB_ICONSTOP = 0x10;
inline constexpr int IDOK = 1;

// Presents message boxes. Replaceable so that tests record boxes and act while one is open.
class TMessageBoxPresenter {
 public:
  virtual ~TMessageBoxPresenter() = default;
  // Shows a modal box and returns when it is closed; returns the button id (IDOK = 1).
  virtual int Present(const std::string& text, const std::string& caption, int flags) = 0;
};

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  void Initialize();
  // The first form created becomes the main form.
  template <class T>
  void CreateForm(T*& reference) {
    reference = new T(this);
    FormCreated(reference);
  }
  void Run();  // until the main form closes
  void Terminate();
  TForm* MainForm() const { return mainForm_; }
  std::string Title() const;  // the caption of exception boxes: the program's name
  // The program's name, which is also the class of its windows on the desktop.
  static std::string ProgramName();
  void SetTitle(const std::string& title) { title_ = title; }
  bool Terminated() const { return terminated_; }

  // A message box with the exception's text under the application's title.
  void ShowException(const std::exception& e);
  // Modal, one OK button. An empty caption gives the system's default title "Error" (as the
  // platform's own message box does); ShowException uses Title(). Device events and timers go on
  // while it is open; afterwards the focus returns to the control that had it.
  int MessageBox(const std::string& text, const std::string& caption, int flags);

  // Processes pending events once without blocking.
  void ProcessMessages();
  // Handles events until `done` is true or `timeoutMs` passed; for tests and nested loops.
  bool WaitUntil(const std::function<bool()>& done, int timeoutMs);

  // The presenter in force; setting null restores the real one. Returns the previous one.
  TMessageBoxPresenter* SetMessageBoxPresenter(TMessageBoxPresenter* presenter);
  int OpenMessageBoxes() const { return openBoxes_; }

  // Types text for hosted controls into the focused control; waits while a modal loop runs.
  KeyTyper& Keys() { return *keys_; }
  // Called around every modal loop (message boxes, ShowModal).
  void ModalLoopBegan();
  void ModalLoopEnded();

  // The form that last became active; null when none.
  TForm* ActiveForm() const { return activeForm_; }

  // Called by forms.
  void FormActivated(TForm* form);
  void FormClosed(TForm* form);
  void FormDestroyed(TForm* form);

 private:
  void FormCreated(TForm* form);
  bool initialized_ = false;
  std::string title_;
  TForm* mainForm_ = nullptr;
  TMessageBoxPresenter* presenter_ = nullptr;
  std::unique_ptr<TMessageBoxPresenter> defaultPresenter_;
  int openBoxes_ = 0;
  bool terminated_ = false;
  TForm* activeForm_ = nullptr;
  std::unique_ptr<KeyTyper> keys_;
};

extern TApplication* Application;

// Component classes by name, for the stored-description reader: the standard controls from the
// start, and those registered here. A form also knows the classes of its published fields.
void RegisterComponentClass(const std::string& className, TComponentFactory factory);
TComponent* CreateComponentByClassName(const std::string& className, TComponent* owner);
