// x_typing_recorder FILE: another application for the typing tests, in a process of its own. A
// window that takes the keyboard focus and appends the text of every key press to FILE (UTF-8,
// through an input context as applications read keys, '\r' for Return), flushed key by key.
// Prints "ready" once it has the focus; runs until it is killed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: x_typing_recorder FILE (uses DISPLAY)\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  if (!std::setlocale(LC_ALL, "C.UTF-8")) std::setlocale(LC_ALL, "");
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "x_typing_recorder: cannot open the display\n");
    return 1;
  }
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 600, 500, 200, 100, 0, 0, 0xFFFFFF);
  XStoreName(display, window, "key recorder");
  XSelectInput(display, window, KeyPressMask | StructureNotifyMask);
  XMapWindow(display, window);
  XSetLocaleModifiers("@im=none");
  XIM im = XOpenIM(display, nullptr, nullptr, nullptr);
  XIC ic = im ? XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                          window, XNFocusWindow, window, nullptr)
              : nullptr;
  if (!ic) {
    std::fprintf(stderr, "x_typing_recorder: no input context\n");
    return 1;
  }
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (XFilterEvent(&event, None)) continue;
    if (event.type == MapNotify) {
      XSetInputFocus(display, window, RevertToParent, CurrentTime);
      XSync(display, False);
      std::printf("ready\n");
      std::fflush(stdout);
    } else if (event.type == KeyPress) {
      char buffer[64];
      KeySym keysym = NoSymbol;
      Status status = 0;
      const int n = Xutf8LookupString(ic, &event.xkey, buffer, sizeof buffer, &keysym, &status);
      if (n > 0 && (status == XLookupChars || status == XLookupBoth)) {
        std::fwrite(buffer, 1, static_cast<std::size_t>(n), out);
        std::fflush(out);
      }
    }
  }
}
