#include "tools/sim/port_link.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace sim {
namespace {

std::string ReadOwnerPid(int fd) {
  char buf[32] = {};
  ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
  std::string pid = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
  return pid;
}

void WriteOwnerPid(int fd) {
  std::string pid = std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) == 0) {
    ssize_t ignored = pwrite(fd, pid.data(), pid.size(), 0);
    (void)ignored;  // the pid only makes the refusal message friendlier
  }
}

// True when `fd` is the file `path` names now: a holder that exits unlinks its lock file while
// still holding it, so a lock taken on a file opened before that guards a name nobody else sees.
bool IsStillAt(int fd, const std::string& path) {
  struct stat byFd {
  }, byPath{};
  return fstat(fd, &byFd) == 0 && stat(path.c_str(), &byPath) == 0 &&
         byFd.st_dev == byPath.st_dev && byFd.st_ino == byPath.st_ino;
}

// Each retry follows an exit of another holder; more in a row than this is not a race.
constexpr int kLockAttempts = 100;

}  // namespace

PortLink::~PortLink() {
  Remove();
  if (lockFd_ >= 0) {
    // Unlinked while still held: a starter that opened it meanwhile finds it gone once it has
    // the lock, and opens the path again (see Lock).
    unlink(lockPath_.c_str());
    close(lockFd_);
  }
}

PortLink::Claim PortLink::Lock(const std::string& linkPath, std::string* error,
                               const std::function<void()>& afterOpen) {
  linkPath_ = linkPath;
  const std::string lockPath = linkPath + ".lock";
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      *error = "cannot open the lock file " + lockPath + ": " + std::strerror(errno);
      return Claim::kFailed;
    }
    if (afterOpen) afterOpen();
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int lockErrno = errno;
      std::string pid = ReadOwnerPid(fd);
      close(fd);
      if (lockErrno != EWOULDBLOCK) {
        *error = "cannot lock " + lockPath + ": " + std::strerror(lockErrno);
        return Claim::kFailed;
      }
      *error = "a simulated device is already running at " + linkPath +
               (pid.empty() ? std::string() : " (process " + pid + ")") +
               "; stop it first or choose another path with --link";
      return Claim::kBusy;
    }
    if (!IsStillAt(fd, lockPath)) {
      close(fd);  // its holder exited in between: the path has (or gets) a file of its own
      continue;
    }
    lockFd_ = fd;
    lockPath_ = lockPath;
    WriteOwnerPid(lockFd_);
    return Claim::kOk;
  }
  *error = "cannot lock " + lockPath + ": it was replaced " + std::to_string(kLockAttempts) +
           " times in a row while locking";
  return Claim::kFailed;
}

bool PortLink::Link(const std::string& target, std::string* error) {
  struct stat st {};
  if (lstat(linkPath_.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      *error =
          linkPath_ + " exists and is not a link; remove it or choose another path with --link";
      return false;
    }
    // We hold the lock, so the link is left from a run that did not stop cleanly.
    if (unlink(linkPath_.c_str()) != 0 && errno != ENOENT) {
      *error = "cannot replace the old link " + linkPath_ + ": " + std::strerror(errno);
      return false;
    }
  }
  if (symlink(target.c_str(), linkPath_.c_str()) != 0) {
    *error = "cannot create the link " + linkPath_ + ": " + std::strerror(errno);
    return false;
  }
  target_ = target;
  linked_ = true;
  return true;
}

void PortLink::Remove() {
  if (!linked_) return;
  linked_ = false;
  char buf[PATH_MAX];
  ssize_t n = readlink(linkPath_.c_str(), buf, sizeof buf - 1);
  if (n >= 0 && std::string(buf, static_cast<size_t>(n)) == target_) unlink(linkPath_.c_str());
}

}  // namespace sim
