// The folder a path names a file in, reached without following a symbolic link that someone
// else could swap: a link is followed only where it sits in a folder that nobody but root and
// the user can write (owned by one of them, not writable by group or others).
#pragma once

#include <string>

struct TrustedFolder {
  int fd = -1;             // the folder (O_PATH), or -1
  std::string last = ".";  // the path's last part, to be opened in `fd` ("." for a folder path)
  std::string untrusted;   // when fd is -1: the link that was not followed, as far as the path goes
  int error = 0;           // when fd is -1 and `untrusted` is empty: the errno
};

// Walks every part of `path` but the last one; the caller closes `fd`.
TrustedFolder OpenTrustedFolder(const std::string& path);
