/*
 * Walks a path folder by folder, holding a descriptor of the folder reached, and returns that
 * folder with the name of the last part, which is not opened here. Links are resolved by hand: the
 * target's parts are put in front of those still to walk. The walk ends with a descriptor, with an
 * errno, or with the link it would not follow.
 */
#include "device/engine/trusted_folder.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <utility>

namespace {

constexpr int kMostLinks = 40;  // as the kernel's own limit (ELOOP)

void Split(const std::string& path, std::deque<std::string>& parts, bool atFront) {
  std::deque<std::string> found;
  std::size_t at = 0;
  while (at <= path.size()) {
    // find gives npos after the last slash, which min turns into the path's end. Empty pieces are
    // dropped, so "/a//b/" yields "a" and "b".
    const std::size_t end = std::min(path.find('/', at), path.size());
    if (end > at) found.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  if (atFront) {
    parts.insert(parts.begin(), found.begin(), found.end());
  } else {
    parts.insert(parts.end(), found.begin(), found.end());
  }
}

bool OnlyRootAndUserWrite(int folder) {
  struct stat st {};
  if (fstat(folder, &st) != 0) return false;
  return (st.st_uid == 0 || st.st_uid == geteuid()) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

int OpenRoot(bool absolute) {
  return ::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

TrustedFolder OpenTrustedFolder(const std::string& path) {
  TrustedFolder r;
  std::deque<std::string> parts;
  Split(path, parts, false);
  if (!path.empty() && path.back() != '/' && !parts.empty()) {
    r.last = std::move(parts.back());
    parts.pop_back();
  }

  int dir = OpenRoot(!path.empty() && path.front() == '/');
  std::string walked = path.empty() || path.front() != '/' ? "" : "/";
  int links = 0;
  while (dir >= 0 && !parts.empty()) {
    const std::string part = parts.front();
    parts.pop_front();
    std::string here = walked;
    if (!here.empty() && here.back() != '/') here += '/';
    here += part;
    // With these flags a symbolic link fails with ENOTDIR, as a plain file does, so fstatat below
    // has to tell them apart.
    const int next = openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next >= 0) {
      ::close(dir);
      dir = next;
      walked = here;
      continue;
    }
    const int err = errno;
    struct stat st {};
    if (err != ENOTDIR || fstatat(dir, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(st.st_mode)) {
      r.error = err;
      break;
    }
    // The check and readlinkat both go through `dir`, so they concern the same folder even if its
    // path is renamed meanwhile.
    if (!OnlyRootAndUserWrite(dir)) {
      r.untrusted = here;
      break;
    }
    char target[PATH_MAX];
    const ssize_t n = readlinkat(dir, part.c_str(), target, sizeof target - 1);
    // 40 links are followed; the 41st ends the walk with ELOOP, which also stops links that form a
    // circle.
    if (n <= 0 || ++links > kMostLinks) {
      r.error = n <= 0 ? errno : ELOOP;
      break;
    }
    const std::string to(target, static_cast<std::size_t>(n));
    Split(to, parts, true);
    // A relative target goes on from the folder that holds the link, so `dir` changes only for an
    // absolute one.
    if (to.front() == '/') {
      ::close(dir);
      dir = OpenRoot(true);
    }
    walked = here;
  }
  if (dir >= 0 && (r.error || !r.untrusted.empty())) {
    ::close(dir);
    dir = -1;
  } else if (dir < 0 && !r.error && r.untrusted.empty()) {
    // Only a failed OpenRoot leads here, at the start or after an absolute link.
    r.error = errno;
  }
  r.fd = dir;
  return r;
}
