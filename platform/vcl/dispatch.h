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

// Installs the toolkit's event dispatch hook (activation tracking, last-resort exception catch).
void InstallEventDispatch();
