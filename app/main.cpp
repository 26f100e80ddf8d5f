// Program entry: the application object, the main window, the message loop.
#include <cstdio>

#include "app/command_line.h"
#include "platform/vcl/forms.h"
#include "ui/PorvaneSample.h"

int main(int argc, char** argv) {
  if (auto answer = CommandLineAnswer(std::vector<std::string>(argv + 1, argv + argc))) {
    std::fputs(answer->c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  try {
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->Run();
  } catch (const Exception& e) {
    Application->ShowException(e);
  }
  return 0;
}
