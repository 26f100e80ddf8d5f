// Places the control on a form of its own and reads its settings back; needs no display.
#include <cstdio>

#include "device/porvane2.h"
#include "platform/vcl/forms.h"

int main() {
  TForm form(nullptr);
  TPorvane2 control(&form);
  control.SetDevice(u"/dev/ttyUSB0");
  const bool ok = control.Device() == u"/dev/ttyUSB0" && control.ControlData().size() == 188 &&
                  !control.IsOpen() && control.ControlInterface();
  std::puts(ok ? "control works" : "control does not work");
  return ok ? 0 : 1;
}
