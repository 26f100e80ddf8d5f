// Program entry: the application object, the main window, the message loop.
#include "platform/vcl/forms.h"
#include "ui/PorvaneSample.h"

int main() {
  try {
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->Run();
  } catch (const Exception& e) {
    Application->ShowException(e);
  }
  return 0;
}
