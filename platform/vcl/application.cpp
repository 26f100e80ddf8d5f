#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "platform/vcl/dispatch.h"
#include "platform/vcl/font_fallback.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/key_typer.h"
#include "platform/vcl/message_box_window.h"

namespace {
// The toolkit's text when it cannot open the display: the program adds what to do about it.
constexpr std::string_view kNoDisplayFatal = "Can't open display";

void ExplainNoDisplay() {
  const std::string program = TApplication::ProgramName();
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display)
    std::fprintf(stderr,
                 "%s needs an X display and DISPLAY is not set: start it from a desktop session, "
                 "or on a virtual display (xvfb-run %s).\n",
                 program.c_str(), program.c_str());
  else
    std::fprintf(stderr,
                 "%s needs an X display: DISPLAY=%s names none that lets it in (no X server "
                 "there, or no access through XAUTHORITY).\n",
                 program.c_str(), display);
}

// The toolkit's fatal errors (no display, the display lost) come from deep inside a call, with
// forms still on the stack that the application owns: the program ends with the message and
// exit code 1 without running destructors over them.
void EndOnToolkitFatalError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  if (std::string_view(format).starts_with(kNoDisplayFatal)) ExplainNoDisplay();
  std::fflush(nullptr);
  std::_Exit(1);
}

TApplication theApplication;
// What the window system shows over a message box that has no caption of its own.
constexpr const char* kDefaultMessageBoxCaption = "Error";
}  // namespace

TApplication* Application = &theApplication;

TApplication::TApplication()
    : TComponent(nullptr), keys_(std::make_unique<KeyTyper>([this]() -> Fl_Window* {
        return activeForm_ && activeForm_->Widget() ? activeForm_->Widget()->as_window() : nullptr;
      })) {
  Fl::fatal = EndOnToolkitFatalError;
}

TApplication::~TApplication() {
  DestroyComponents();
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
  if (initialized_) return;
  initialized_ = true;
  // Texts are in the user's code page; the C locale counts as UTF-8.
  std::setlocale(LC_CTYPE, "");
  // Enables the toolkit's wake-up messages (WakeLoop); the program has one thread.
  Fl::lock();
  InstallEventDispatch();
  Fl::visible_focus(1);
  InstallFontFallback();
  // The desktop tells the program's windows apart from other programs' by their class.
  Fl_Window::default_xclass(ProgramName().c_str());  // copied
  Fl::background(0xD4, 0xD0, 0xC8);
  Fl::set_color(FL_SELECTION_COLOR, 0x0A, 0x24, 0x6A);
}

void TApplication::FormCreated(TForm* form) {
  if (!mainForm_) mainForm_ = form;
}

void TApplication::Run() {
  Initialize();
  terminated_ = false;
  if (!mainForm_) return;
  mainForm_->Show();
  while (!terminated_ && mainForm_ && mainForm_->Showing()) WaitForEvents();
}

void TApplication::Terminate() {
  terminated_ = true;
  WakeLoop();
}

std::string TApplication::ProgramName() {
  return program_invocation_short_name ? program_invocation_short_name : "";
}

std::string TApplication::Title() const {
  if (!title_.empty()) return title_;
  return ProgramName();
}

void TApplication::ShowException(const std::exception& e) {
  MessageBox(e.what(), Title(), MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, int flags) {
  Initialize();
  if (!presenter_ && !defaultPresenter_) defaultPresenter_ = NewToolkitMessageBoxPresenter();
  TMessageBoxPresenter* presenter = presenter_ ? presenter_ : defaultPresenter_.get();
  Fl_Widget_Tracker focus(Fl::focus());
  struct Open {
    TApplication& app;
    explicit Open(TApplication& a) : app(a) {
      ++app.openBoxes_;
      app.ModalLoopBegan();
    }
    ~Open() {
      --app.openBoxes_;
      app.ModalLoopEnded();
    }
  } open(*this);
  const int result =
      presenter->Present(text, caption.empty() ? kDefaultMessageBoxCaption : caption, flags);
  // As a form's active control does, the control that had the focus gets it back.
  if (focus.widget() && Fl::focus() != focus.widget()) Fl::focus(focus.widget());
  return result;
}

void TApplication::ModalLoopBegan() {
  keys_->ModalLoopBegan();
}

void TApplication::ModalLoopEnded() {
  keys_->ModalLoopEnded();
}

void TApplication::ProcessMessages() {
  WaitForEvents(0.0);
}

bool TApplication::WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return done();
    // In slices: the toolkit runs timers before it waits, so a timer that makes `done` true
    // would otherwise leave the wait running to its end.
    WaitForEvents(std::min(0.05, std::chrono::duration<double>(left).count()));
  }
  return true;
}

TMessageBoxPresenter* TApplication::SetMessageBoxPresenter(TMessageBoxPresenter* presenter) {
  return std::exchange(presenter_, presenter);
}

void TApplication::FormActivated(TForm* form) {
  if (!form || form == activeForm_ || form->ModalDialog() || !form->Showing()) return;
  activeForm_ = form;
  if (form->OnActivate) Guarded([form] { form->OnActivate(form); });
}

void TApplication::FormClosed(TForm* form) {
  if (form != activeForm_) return;
  activeForm_ = nullptr;
  // The activation goes back to the form shown most recently.
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
    auto* other = dynamic_cast<TForm*>(TControl::ControlOf(w));
    if (other && other != form && other->Showing() && !other->ModalDialog()) {
      FormActivated(other);
      return;
    }
  }
}

void TApplication::FormDestroyed(TForm* form) {
  if (activeForm_ == form) activeForm_ = nullptr;
  if (mainForm_ == form) mainForm_ = nullptr;
}
