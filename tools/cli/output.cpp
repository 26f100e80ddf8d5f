/*
 * Writes a whole buffer to a descriptor, carrying on after partial writes and waiting with poll
 * while a non-blocking descriptor is full.
 */
#include "tools/cli/output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace cli {

bool WriteAll(int fd, std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
    if (n > 0) {
      at += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, -1);
    } else if (!(n < 0 && errno == EINTR)) {
      // The unwritten rest is dropped, so the buffer is empty after a failure too.
      bytes.clear();
      return false;
    }
  }
  bytes.clear();
  return true;
}

}  // namespace cli
