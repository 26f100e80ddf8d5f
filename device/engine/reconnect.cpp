#include "device/engine/reconnect.h"

#include <limits.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "device/engine/tcp_client.h"

namespace {

constexpr int kFirstDelayMs = 500;
constexpr int kLastDelayMs = 8000;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder itself or, when it is gone (as /dev/serial/by-id is once its last link goes),
// the nearest folder above it that exists: its coming back shows there.
std::string NearestExisting(std::string folder) {
  while (!IsFolder(folder) && folder != "/" && folder != ".") folder = FolderOf(folder);
  return folder;
}

// Tries again at the back-off; the part common to both kinds of device.
class BackOff {
 public:
  BackOff(EngineHost* host, int firstTry, std::function<void()> attempt)
      : host_(host), attempt_(std::move(attempt)), attempts_(firstTry) {}
  ~BackOff() { Cancel(); }
  void Schedule() {
    Cancel();
    timerId_ = host_->StartTimer(DeviceWaiter::DelayMs(attempts_++), [this] {
      timerId_ = 0;
      const std::function<void()> attempt = attempt_;  // the attempt may end the waiter
      attempt();
    });
  }
  void Cancel() {
    if (timerId_) host_->CancelTimer(timerId_);
    timerId_ = 0;
  }
  int Tries() const { return attempts_; }

 private:
  EngineHost* host_;
  std::function<void()> attempt_;
  int attempts_;
  int timerId_ = 0;
};

// A device found by its path (an empty path: one tried at the back-off only).
class SerialWaiter final : public DeviceWaiter {
 public:
  SerialWaiter(EngineHost* host, int firstTry, std::string path, std::string realPath, Opener open,
               Back back)
      : host_(host),
        path_(std::move(path)),
        realPath_(std::move(realPath)),
        open_(std::move(open)),
        back_(std::move(back)),
        backOff_(host, firstTry, [this] { Attempt(); }) {
    if (!path_.empty()) inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ >= 0) {
      Arm();
      watchId_ = host_->WatchReadable(inotify_, [this] { OnChange(); });
    }
    backOff_.Schedule();
  }
  ~SerialWaiter() override { Stop(); }
  int Tries() const override { return backOff_.Tries(); }

 private:
  void Stop() {
    backOff_.Cancel();
    if (settleTimerId_) host_->CancelTimer(settleTimerId_);
    settleTimerId_ = 0;
    if (watchId_) host_->Unwatch(watchId_);
    watchId_ = 0;
    if (inotify_ >= 0) close(inotify_);
    inotify_ = -1;
  }

  // Watches the folders the path leads through now; one may have been created since. A folder
  // watched already keeps its watch (removing one would itself be an event), and the system
  // drops the watch of a folder that goes.
  void Arm() {
    constexpr uint32_t kMask =
        IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    for (const std::string& folder : FoldersToWatch(path_, realPath_)) {
      inotify_add_watch(inotify_, folder.c_str(), kMask);
    }
  }

  // A change is tried a moment later, once for all changes meanwhile: a folder such as /dev/pts
  // changes whenever any program opens a terminal, and trying at each change would keep the
  // loop busy while such a program runs.
  void OnChange() {
    Drain();
    host_->Unwatch(watchId_);
    watchId_ = 0;
    settleTimerId_ = host_->StartTimer(kSettleMs, [this] {
      settleTimerId_ = 0;
      Drain();
      if (Attempt()) return;
      Arm();
      watchId_ = host_->WatchReadable(inotify_, [this] { OnChange(); });
    });
  }

  void Drain() {
    alignas(inotify_event) char buf[4096];
    while (read(inotify_, buf, sizeof buf) > 0) {
    }
  }

  // True when the device is open again and handed over (`this` may be gone then).
  bool Attempt() {
    std::unique_ptr<Connection> conn;
    std::string early;
    if (open_(conn, early) || !conn) {
      backOff_.Schedule();
      return false;
    }
    Stop();
    Back back = std::move(back_);
    back(std::move(conn), std::move(early));
    return true;
  }

  EngineHost* host_;
  std::string path_, realPath_;
  Opener open_;
  Back back_;
  BackOff backOff_;
  static constexpr int kSettleMs = 50;
  int inotify_ = -1;
  int watchId_ = 0;
  int settleTimerId_ = 0;
};

class TcpWaiter final : public DeviceWaiter {
 public:
  TcpWaiter(EngineHost* host, int firstTry, const sockaddr* address, socklen_t size,
            std::string name, int connectTimeoutMs, Back back)
      : host_(host),
        size_(size),
        name_(std::move(name)),
        timeoutMs_(connectTimeoutMs),
        back_(std::move(back)),
        backOff_(host, firstTry, [this] { Attempt(); }) {
    std::memcpy(&address_, address, std::min<std::size_t>(size, sizeof address_));
    backOff_.Schedule();
  }
  ~TcpWaiter() override { EndConnect(); }
  int Tries() const override { return backOff_.Tries(); }

 private:
  // Starts a connect; when it cannot even start, waits for the back-off.
  void Attempt() {
    const auto* a = reinterpret_cast<const sockaddr*>(&address_);
    sock_ = socket(a->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (sock_ >= 0 && connect(sock_, a, size_) == 0) {
      Connected();
      return;
    }
    if (sock_ >= 0 && errno == EINPROGRESS && WatchConnect()) return;
    Failed();
  }

  bool WatchConnect() {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLOUT;
    if (epoll_ < 0 || epoll_ctl(epoll_, EPOLL_CTL_ADD, sock_, &ev) != 0) return false;
    watchId_ = host_->WatchReadable(epoll_, [this] { OnConnectDone(); });
    if (timeoutMs_ >= 0) {
      timerId_ = host_->StartTimer(timeoutMs_, [this] {
        timerId_ = 0;
        Failed();
      });
    }
    return true;
  }

  void OnConnectDone() {
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(sock_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err == 0) {
      Connected();
    } else {
      Failed();
    }
  }

  void Failed() {
    EndConnect();
    backOff_.Schedule();
  }

  void Connected() {
    const int fd = sock_;
    sock_ = -1;
    EndConnect();
    Back back = std::move(back_);
    back(TcpClient::Adopt(fd, name_), std::string());
  }

  // Drops the connect in progress, if any.
  void EndConnect() {
    if (watchId_) host_->Unwatch(watchId_);
    if (timerId_) host_->CancelTimer(timerId_);
    watchId_ = timerId_ = 0;
    if (epoll_ >= 0) close(epoll_);
    if (sock_ >= 0) close(sock_);
    epoll_ = sock_ = -1;
  }

  EngineHost* host_;
  sockaddr_storage address_{};
  socklen_t size_;
  std::string name_;
  int timeoutMs_;
  Back back_;
  BackOff backOff_;
  int sock_ = -1, epoll_ = -1;
  int watchId_ = 0, timerId_ = 0;
};

}  // namespace

int DeviceWaiter::DelayMs(int attempt) {
  int delay = kFirstDelayMs;
  for (int i = 0; i < attempt && delay < kLastDelayMs; ++i) delay *= 2;
  return std::min(delay, kLastDelayMs);
}

std::vector<std::string> FoldersToWatch(const std::string& path, const std::string& realPath) {
  std::vector<std::string> folders;
  auto add = [&folders](const std::string& file) {
    const std::string folder = NearestExisting(FolderOf(file));
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(folder);
    }
  };
  std::string at = path;
  for (int hop = 0; hop < 16 && !at.empty(); ++hop) {
    add(at);
    char target[PATH_MAX];
    const ssize_t n = readlink(at.c_str(), target, sizeof target - 1);
    if (n <= 0) break;
    const std::string next(target, static_cast<std::size_t>(n));
    at = next[0] == '/' ? next : FolderOf(at) + "/" + next;
  }
  if (!realPath.empty()) add(realPath);
  return folders;
}

std::unique_ptr<DeviceWaiter> WaitForSerial(EngineHost* host, int firstTry, const std::string& path,
                                            const std::string& realPath, DeviceWaiter::Opener open,
                                            DeviceWaiter::Back back) {
  return std::make_unique<SerialWaiter>(host, firstTry, path, realPath, std::move(open),
                                        std::move(back));
}

std::unique_ptr<DeviceWaiter> WaitByTrying(EngineHost* host, int firstTry,
                                           DeviceWaiter::Opener open, DeviceWaiter::Back back) {
  return std::make_unique<SerialWaiter>(host, firstTry, std::string(), std::string(),
                                        std::move(open), std::move(back));
}

std::unique_ptr<DeviceWaiter> WaitForTcp(EngineHost* host, int firstTry, const sockaddr* address,
                                         socklen_t size, std::string name, int connectTimeoutMs,
                                         DeviceWaiter::Back back) {
  return std::make_unique<TcpWaiter>(host, firstTry, address, size, std::move(name),
                                     connectTimeoutMs, std::move(back));
}
