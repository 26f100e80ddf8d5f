// Which keyboard layout the session uses, as the names (rules, model, layout, variant,
// options) that libxkbcommon compiles a keymap from. A program cannot ask a Wayland compositor
// or the console for them, so they are read where both take theirs from: the XKB_DEFAULT_*
// variables first (which libxkbcommon itself honours), then the system's keyboard settings
// (/etc/default/keyboard, as the installer and `dpkg-reconfigure keyboard-configuration` write
// it), and for what neither names, evdev rules, pc105 and the us layout.
#pragma once

#include <functional>
#include <string>

struct LayoutNames {
  std::string rules = "evdev";
  std::string model = "pc105";
  std::string layout = "us";
  std::string variant;
  std::string options;
  // Where the layout's names came from, for messages: "XKB_DEFAULT_LAYOUT", the file's path,
  // or "the default".
  std::string source = "the default";
};

// `variable` reads the environment (null or empty: not set); `keyboardFile` is the system's
// keyboard settings file.
LayoutNames SessionLayoutNames(const std::function<const char*(const char*)>& variable,
                               const std::string& keyboardFile);
// The same from the real environment and /etc/default/keyboard.
LayoutNames SessionLayoutNames();
