#include "device/engine/byte_log.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "device/engine/locale_text.h"
#include "device/engine/trusted_folder.h"

namespace {

constexpr std::size_t kLineBytes = 16;
constexpr std::size_t kFlushAt = 64 * 1024;   // kept bytes that are handed over at once
constexpr std::size_t kMostHanded = 8 << 20;  // the writer may be this far behind
constexpr std::size_t kWriteAt = 256 * 1024;  // lines written in pieces of about this
constexpr char kHex[] = "0123456789abcdef";

std::string Shown(const std::string& path) {
  return QuotedLocaleText(path);
}

constexpr const char* kGoesOn = " The data goes on without a log.";
constexpr const char* kNotRegular = " is not a regular file. Give the path of a regular file.";

constexpr const char* kLinkNotFollowed =
    ", which is never followed. Give the path of the file itself.";

// What is at `last` in `folder` that the log cannot go to; empty when nothing there is refused.
std::string RefusedThing(int folder, const std::string& last) {
  struct stat st {};
  if (fstatat(folder, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
  if (S_ISLNK(st.st_mode)) return std::string(" is a symbolic link") + kLinkNotFollowed;
  if (S_ISDIR(st.st_mode)) return " is a folder. Give the path of a file in it.";
  if (!S_ISREG(st.st_mode)) return kNotRegular;
  return {};
}

EngineError Refusal(const std::string& path, const std::string& why) {
  return MakeError(engine_error::kLogOpenFailed, "The byte log " + Shown(path) + why + kGoesOn);
}

EngineError OpenError(const std::string& path, const TrustedFolder& folder, int err) {
  std::string why;
  if (!folder.untrusted.empty()) {
    why = " goes through the symbolic link " + Shown(folder.untrusted) +
          " in a folder that others can write" + kLinkNotFollowed;
  } else if (folder.fd >= 0) {
    why = RefusedThing(folder.fd, folder.last);
  }
  if (why.empty() && err == ENOENT) {
    why = " cannot be created: its folder does not exist (" + SystemReason(err) +
          "). Create the folder or choose another LogFile.";
  } else if (why.empty()) {
    why = " cannot be opened (" + SystemReason(err) + "). Choose another LogFile.";
  }
  return Refusal(path, why);
}

// A record as kept: its time, direction and size, then its bytes.
struct RecordHead {
  std::int64_t seconds;
  std::int32_t micros;
  std::uint32_t size;
  std::uint8_t received;
};

// Turns records into lines; keeps the date part of the time stamp for the second it is of.
class Lines {
 public:
  void Add(const RecordHead& head, const unsigned char* bytes, std::vector<char>& out,
           std::size_t& used) {
    Stamp(head.seconds, head.micros);
    const char* dir = head.received ? " RX " : " TX ";
    // Each line: stamp, direction, offset (up to 8 digits), 16 hex columns, text between bars.
    const std::size_t lineMax = stamp_.size() + 4 + 8 + kLineBytes * 3 + 3 + kLineBytes + 2;
    const std::size_t most = used + (head.size + kLineBytes - 1) / kLineBytes * lineMax;
    if (out.size() < most) out.resize(most);  // grows only: no clearing of every line
    char* p = out.data() + used;
    for (std::size_t at = 0; at < head.size; at += kLineBytes) {
      const std::size_t n = std::min<std::size_t>(kLineBytes, head.size - at);
      const unsigned char* line = bytes + at;
      p += stamp_.copy(p, stamp_.size());
      for (const char* d = dir; *d; ++d) *p++ = *d;
      int digits = 4;
      while (digits < 8 && (at >> (4 * digits)) != 0) ++digits;
      for (int i = digits - 1; i >= 0; --i) *p++ = kHex[(at >> (4 * i)) & 0xF];
      for (std::size_t i = 0; i < kLineBytes; ++i) {
        p[0] = ' ';
        p[1] = i < n ? kHex[line[i] >> 4] : ' ';
        p[2] = i < n ? kHex[line[i] & 0xF] : ' ';
        p += 3;
      }
      *p++ = ' ';
      *p++ = ' ';
      *p++ = '|';
      for (std::size_t i = 0; i < n; ++i) {
        *p++ = line[i] >= 0x20 && line[i] <= 0x7e ? static_cast<char>(line[i]) : '.';
      }
      *p++ = '|';
      *p++ = '\n';
    }
    used = static_cast<std::size_t>(p - out.data());
  }

 private:
  void Stamp(std::int64_t seconds, long micros) {
    if (seconds != second_) {
      second_ = seconds;
      const time_t t = static_cast<time_t>(seconds);
      tm local{};
      localtime_r(&t, &local);
      char date[32], zone[8];
      strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S.", &local);
      strftime(zone, sizeof zone, "%z", &local);  // +0100
      const std::string z(zone);
      stamp_ = date;
      microsAt_ = stamp_.size();
      stamp_ += "000000";
      stamp_ += z.size() == 5 ? z.substr(0, 3) + ":" + z.substr(3) : z;
    }
    for (int i = 5; i >= 0; --i) {
      stamp_[microsAt_ + i] = static_cast<char>('0' + micros % 10);
      micros /= 10;
    }
  }

  std::int64_t second_ = -1;
  std::string stamp_;  // "2025-03-14T09:26:53.589793+01:00"
  std::size_t microsAt_ = 0;
};

// Writes all of `text` (whole lines); 0 or the errno of the failure. A write that stops part
// way takes back the line it cut, so that the file holds whole lines only.
int WriteLines(int fd, const char* text, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, text + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const int err = n < 0 ? errno : ENOSPC;
    std::size_t whole = done;
    while (whole > 0 && text[whole - 1] != '\n') --whole;
    const off_t end = lseek(fd, 0, SEEK_END);
    const auto cut = static_cast<off_t>(done - whole);
    if (cut > 0 && end >= cut) (void)!ftruncate(fd, end - cut);
    return err;
  }
  return 0;
}

}  // namespace

ByteLog::~ByteLog() {
  Close();
}

EngineError ByteLog::Open(const std::string& path) {
  Close();
  const TrustedFolder folder = OpenTrustedFolder(path);
  if (folder.fd < 0) return OpenError(path, folder, folder.error);
  // O_NONBLOCK: a FIFO put in the file's place must not hang the open; it is refused below.
  const int fd =
      openat(folder.fd, folder.last.c_str(),
             O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600);
  if (fd < 0) {
    const EngineError e = OpenError(path, folder, errno);
    ::close(folder.fd);
    return e;
  }
  ::close(folder.fd);
  struct stat st {};
  std::string refused;
  if (fstat(fd, &st) != 0) {
    refused = " cannot be examined (" + SystemReason(errno) + ").";
  } else if (!S_ISREG(st.st_mode)) {
    refused = kNotRegular;  // a device, socket or FIFO (one with a reader opens)
  } else if (st.st_uid != geteuid()) {
    refused = " belongs to another user. Give the path of a file of your own.";
  } else if ((st.st_mode & 07777) != 0600 && fchmod(fd, 0600) != 0) {
    // A log made readable by others before is made the user's only, as a new one is.
    refused = " cannot be made readable by you only (" + SystemReason(errno) + ").";
  }
  const int failureFd = refused.empty() ? eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1;
  if (refused.empty() && failureFd < 0)
    refused = " cannot be written (" + SystemReason(errno) + ").";
  if (!refused.empty()) {
    ::close(fd);
    return Refusal(path, refused);
  }
  fcntl(fd, F_SETFL, O_APPEND);  // writes to a regular file wait for the disk, not EAGAIN
  fd_ = fd;
  failureFd_ = failureFd;
  path_ = path;
  stop_ = false;
  failure_ = Ok();
  writer_ = std::thread([this] { Write(); });
  return Ok();
}

EngineError ByteLog::Close() {
  if (fd_ < 0) return Ok();
  Flush();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  work_.notify_one();
  writer_.join();
  EngineError e = TakeFailure();
  ::close(fd_);
  ::close(failureFd_);
  fd_ = failureFd_ = -1;
  return e;
}

bool ByteLog::Record(Direction direction, std::string_view bytes) {
  if (fd_ < 0 || bytes.empty()) return false;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const RecordHead head{static_cast<std::int64_t>(ts.tv_sec),
                        static_cast<std::int32_t>(ts.tv_nsec / 1000),
                        static_cast<std::uint32_t>(bytes.size()),
                        direction == Direction::kReceived ? std::uint8_t{1} : std::uint8_t{0}};
  const std::size_t at = kept_.size();
  kept_.resize(at + sizeof head + bytes.size());
  std::memcpy(kept_.data() + at, &head, sizeof head);
  std::memcpy(kept_.data() + at + sizeof head, bytes.data(), bytes.size());
  return kept_.size() >= kFlushAt;
}

EngineError ByteLog::Flush() {
  if (fd_ < 0) return Ok();
  if (!kept_.empty()) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      room_.wait(lock, [this] { return handed_.size() < kMostHanded; });
      if (handed_.empty()) {
        handed_.swap(kept_);
      } else {
        handed_.insert(handed_.end(), kept_.begin(), kept_.end());
      }
    }
    kept_.clear();
    work_.notify_one();
  }
  return TakeFailure();
}

EngineError ByteLog::TakeFailure() {
  std::uint64_t count = 0;
  if (read(failureFd_, &count, sizeof count) <= 0) return Ok();
  std::lock_guard<std::mutex> lock(mutex_);
  EngineError e = std::move(failure_);
  failure_ = Ok();
  return e;
}

void ByteLog::Write() {
  Lines lines;
  std::vector<char> records, text;
  bool failing = false;  // reported; quiet until a write works again
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_.wait(lock, [this] { return !handed_.empty() || stop_; });
      if (handed_.empty()) return;  // stopped with everything written
      records.swap(handed_);
    }
    room_.notify_one();
    std::size_t used = 0, at = 0;
    while (at < records.size()) {
      RecordHead head;
      std::memcpy(&head, records.data() + at, sizeof head);
      at += sizeof head;
      lines.Add(head, reinterpret_cast<const unsigned char*>(records.data() + at), text, used);
      at += head.size;
      if (used < kWriteAt && at < records.size()) continue;
      const int err = WriteLines(fd_, text.data(), used);
      used = 0;
      if (err == 0) {
        failing = false;
      } else if (!failing) {
        failing = true;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          failure_ =
              MakeError(engine_error::kLogWriteFailed,
                        "Writing the byte log " + Shown(path_) + " failed (" + SystemReason(err) +
                            "); what came meanwhile is missing from it. The data goes "
                            "on; free space or choose another LogFile.");
        }
        const std::uint64_t one = 1;
        (void)!::write(failureFd_, &one, sizeof one);
      }
    }
    records.clear();
  }
}
