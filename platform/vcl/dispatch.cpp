#include "platform/vcl/dispatch.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <cstdio>

#include "platform/vcl/forms.h"

void ShowEscapedException(std::exception_ptr error) {
  try {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      if (Application) Application->ShowException(e);
    } catch (...) {
      if (Application) Application->ShowException(Exception("An unknown error escaped a handler"));
    }
  } catch (const std::exception& e) {
    // Showing failed too; the loop must still go on.
    std::fprintf(stderr, "error while showing an error: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "error while showing an error\n");
  }
}

namespace {
bool wakePending = false;
void Woken(void*) {
  wakePending = false;
}
}  // namespace

// A zero timer is not enough: one added from a timer that fired late is run in the same turn,
// before the wait blocks. The toolkit's wake-up message makes the blocked wait itself return.
// At most one message is in flight, so the toolkit's pipe never fills.
void WakeLoop() {
  if (wakePending) return;
  wakePending = true;
  Fl::awake(Woken, nullptr);
}

void WaitForEvents(double seconds) {
  try {
    if (seconds < 0) {
      Fl::wait();
    } else {
      Fl::wait(seconds);
    }
  } catch (...) {
    ShowEscapedException(std::current_exception());
  }
}

namespace {

int Dispatch(int event, Fl_Window* window) {
  try {
    // The window manager gave a form the focus: it becomes the active form (not while a box or
    // a modal dialog holds the application).
    if (event == FL_FOCUS && window && Application && !Fl::modal()) {
      if (auto* form = dynamic_cast<TForm*>(TControl::ControlOf(window))) {
        Application->FormActivated(form);
      }
    }
    return Fl::handle_(event, window);
  } catch (...) {
    ShowEscapedException(std::current_exception());
    return 1;
  }
}

}  // namespace

void InstallEventDispatch() {
  Fl::event_dispatch(Dispatch);
}
