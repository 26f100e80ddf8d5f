// A file that gets every chunk received from and sent to the device, for people and scripts.
// One line per 16 bytes of a chunk:
//
// clang-format off
//   2025-03-14T09:26:53.589793+01:00 RX 0000 53 43 41 4e 20 30 30 30 30 30 31 0d              |SCAN 000001.|
// clang-format on
//
// local time with microseconds and offset from UTC (ISO 8601); RX received or TX sent; the
// offset in hex of the line's first byte in its chunk (0000 starts a chunk); the bytes in hex,
// padded to 16 columns; between bars the same bytes as text, '.' for a byte outside 0x20-0x7e.
//
// Record only stamps the chunk and keeps it; Flush hands what was kept to a thread of the log's
// own, which turns it into lines and writes them, so that a flood of data is not slowed by the
// disk. Records are written in order; Close waits until all are written.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "device/engine/errors.h"

class ByteLog {
 public:
  enum class Direction { kReceived, kSent };

  ByteLog() = default;
  ~ByteLog();  // writes what is kept, silently
  ByteLog(const ByteLog&) = delete;
  ByteLog& operator=(const ByteLog&) = delete;

  // Opens `path` for appending, creating it readable and writable by the user only (and making
  // an existing one so). Refuses a symbolic link (also one pointing at a good file), a path
  // through a link in a folder others can write (device/engine/trusted_folder.h), anything but
  // a regular file, and a file of another user. Closes a log that was open first.
  EngineError Open(const std::string& path);
  // Writes what is kept and closes; the error is a write failure not reported yet.
  EngineError Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Keeps a chunk with the current time; true when enough is kept to Flush at once.
  bool Record(Direction direction, std::string_view bytes);
  // Hands what is kept to the writer (waiting only while it is far behind). Returns a write
  // failure the writer met since the last call: the lines it could not write are lost (a line
  // cut short is taken back out of the file), and it goes on with the next ones, quiet until a
  // write works again.
  EngineError Flush();
  // Readable when the writer met a failure that Flush has not returned yet.
  int FailureFd() const { return failureFd_; }

 private:
  void Write();  // the writer thread
  EngineError TakeFailure();

  int fd_ = -1;
  int failureFd_ = -1;  // an eventfd
  std::string path_;
  std::vector<char> kept_;  // records: time, direction, size, bytes

  std::thread writer_;
  std::mutex mutex_;
  std::condition_variable work_, room_;
  std::vector<char> handed_;  // guarded by mutex_, as the rest below
  bool stop_ = false;
  EngineError failure_;
};
