/*
 * Finds a virtio port's device node through sysfs and exchanges single-line requests and answers
 * with the host over it. One descriptor, opened at the first request, serves the later ones too.
 */
#include "host_control.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <fstream>

std::string VirtioPort(const std::string& name) {
  const std::string base = "/sys/class/virtio-ports/";
  DIR* dir = opendir(base.c_str());
  if (!dir) return {};
  std::string found;
  while (dirent* e = readdir(dir)) {
    // The entries "." and ".." have no name file, so getline fails and they are passed over.
    std::ifstream in(base + e->d_name + "/name");
    std::string portName;
    if (std::getline(in, portName) && portName == name) found = std::string("/dev/") + e->d_name;
  }
  closedir(dir);
  return found;
}

std::string AskHost(const std::string& request) {
  // A failed open is kept as well: later calls do not retry it.
  static const int fd = [] {
    const std::string path = VirtioPort("porvane.control");
    return path.empty() ? -1 : open(path.c_str(), O_RDWR | O_CLOEXEC);
  }();
  if (fd < 0) return "error no control port";
  const std::string line = request + "\n";
  if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    return "error write to the control port failed";
  }
  std::string answer;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) return "error the host did not answer " + request;
    // Reading single bytes leaves whatever follows the newline for the next call.
    char c;
    if (read(fd, &c, 1) != 1) return "error the control port closed";
    if (c == '\n') return answer;
    answer += c;
  }
}
