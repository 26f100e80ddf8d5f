// Reads a terminal's settings with TCGETS2, which shows a custom baud rate (BOTHER); kept apart
// because the kernel's termios2 header clashes with <termios.h>.
#pragma once

struct Termios2View {
  unsigned cflag = 0, iflag = 0, oflag = 0, lflag = 0;
  unsigned ispeed = 0, ospeed = 0;
  bool customRate = false;  // BOTHER
};

bool ProbeTermios2(int fd, Termios2View& view);
