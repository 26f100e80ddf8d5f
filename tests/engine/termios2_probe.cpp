/*
 * Fills view from a single TCGETS2 call; when the ioctl fails, it returns false before any field
 * is written.
 */
#include "termios2_probe.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

bool ProbeTermios2(int fd, Termios2View& view) {
  struct termios2 t {};
  if (ioctl(fd, TCGETS2, &t) != 0) return false;
  view.cflag = t.c_cflag;
  view.iflag = t.c_iflag;
  view.oflag = t.c_oflag;
  view.lflag = t.c_lflag;
  view.ispeed = t.c_ispeed;
  view.ospeed = t.c_ospeed;
  view.customRate = (t.c_cflag & CBAUD) == BOTHER;
  return true;
}
