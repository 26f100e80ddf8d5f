// Every handler the toolkit calls runs through here: an exception escaping it is shown and the
// event loop goes on.
#pragma once

#include <exception>
#include <functional>

void ShowEscapedException(std::exception_ptr error);

template <class F>
void Guarded(F&& f) noexcept {
  try {
    f();
  } catch (...) {
    ShowEscapedException(std::current_exception());
  }
}

// One turn of the toolkit's loop (waiting at most `seconds`; negative: until an event). An
// exception from a callback that did not go through Guarded is shown here.
void WaitForEvents(double seconds = -1.0);

// A timer callback that changed what a loop waits for calls this, so that the toolkit's wait
// returns now rather than at the next event (it runs timers before it waits).
void WakeLoop();

// Installs the toolkit's event dispatch hook (activation tracking, last-resort exception catch).
void InstallEventDispatch();
