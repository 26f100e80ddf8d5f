// The byte log's disk fills up while data streams in: a tmpfs of 64 KiB, mounted in a mount
// namespace of the test's own (root only), holds the LogFile.
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "child_process.h"
#include "control_fixture.h"
#include "device/io_type.h"

namespace {

using std::chrono::milliseconds;

// Reads errno, so call it straight after the failing call, before another one can overwrite it.
std::string Failed(const std::string& what) {
  return "!" + what + " (" + std::strerror(errno) + ")";
}

// In the child: `at` becomes a tmpfs of 64 KiB that only this child sees.
std::string MountSmallDisk(const std::string& at) {
  if (unshare(CLONE_NEWNS) != 0) return Failed("no mount namespace of its own");
  // A new mount namespace starts as a copy that keeps the propagation of its mounts. Where the
  // root is shared, the tmpfs mounted below would spread back to the parent's namespace unless
  // everything is made private first.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return Failed("mounts not private");
  }
  if (mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0) {
    return Failed("no tmpfs");
  }
  // An empty string stands for success; failures start with '!'.
  return {};
}

// The bytes of the RX lines, read as the README's awk line reads them: the hex fields after
// the third up to the one that starts with '|'. False at a line that is not whole.
bool ReceivedBytes(const std::string& log, std::string& bytes, std::string& bad) {
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string stamp, dir, offset, field;
    fields >> stamp >> dir >> offset;
    // The order of the tests matters: an empty line already fails on the stamp's length, so back()
    // is not reached on an empty string.
    if (stamp.size() != 32 || (dir != "RX" && dir != "TX") || line.back() != '|') {
      bad = line;
      return false;
    }
    // TX lines must have the same shape, but their bytes are not collected. A field "41" in an RX
    // line becomes the byte 0x41, 'A'.
    while (fields >> field && field[0] != '|') {
      if (dir == "RX") bytes.push_back(static_cast<char>(std::stoi(field, nullptr, 16)));
    }
  }
  // getline drops the newline, so a last line that lacks only its newline passes the loop; the raw
  // text shows the difference. The getline that ended the loop left `line` untouched, so it still
  // holds that last line.
  if (!log.empty() && log.back() != '\n') {
    bad = line;
    return false;
  }
  return true;
}

class FullDisk : public ControlOnPty {};

TEST_F(FullDisk, TheByteLogKeepsWholeLinesAndTheDataGoesOn) {
  if (!IsRoot()) GTEST_SKIP() << "a mount namespace with a tmpfs of its own needs root";
  // A writable array, since mkdtemp replaces the X's in place.
  char folder[] = "/tmp/porvane2-full-disk-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string logPath = std::string(folder) + "/bytes.log";
  std::string stream(256 * 1024, '\0');
  // Cycles through the 90 characters from '!' to 'z', so the stream holds no NUL, space or
  // newline. At 256 KiB it is four times the size of the disk, even before the log's hex form adds
  // to it.
  for (std::size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<char>('!' + i % 90);

  // The results come back as text, one "key value" line each, and the parent parses them and does
  // the checks.
  const ChildOutcome out = RunInChild(
      [&] { return MountSmallDisk(folder); },
      [&] {
        std::ostringstream r;
        SetText(dispid::LogFile, std::u16string(logPath.begin(), logPath.end()));
        // The stream is exactly 64 blocks of 4096 bytes, so no partial block is left over at the
        // end.
        SetInt(dispid::NoOfBytes, 4096);
        SetInt(dispid::IOType, kIOTypeSerial);
        SetText(dispid::Device, pty.Device());
        if (control->Open() != 0 || control->StartListen() != 0) return std::string("!no open");
        // The sender needs its own thread: the stream is more than a pty queues, so this thread
        // has to drain it through the loop meanwhile.
        std::thread device([&] { pty.Send(stream); });
        loop.RunUntil([&] { return loop.AllData().size() >= stream.size(); }, milliseconds(20000));
        device.join();
        loop.RunFor(milliseconds(200));  // the log's last lines
        control->Close();
        r << "received " << BlockBytes(loop.AllData()).size() << "\n";
        const auto errors = loop.Events(EventKind::kError);
        r << "errors " << errors.size() << "\n";
        r << "first " << (errors.empty() ? 0 : errors[0].number) << "\n";
        r << "says " << (errors.empty() ? "" : Narrow(ErrorText(errors[0].number))) << "\n";
        std::ifstream in(logPath, std::ios::binary);
        std::stringstream log;
        log << in.rdbuf();
        std::string bytes, bad;
        const bool whole = ReceivedBytes(log.str(), bytes, bad);
        r << "size " << log.str().size() << "\n";
        r << "whole " << whole << "\n";
        r << "logged " << bytes.size() << "\n";
        // Compares only as many bytes as were logged, since the log is expected to stop early. An
        // empty log would match too, which is why the parent also requires "logged" to be above 0.
        r << "prefix " << (stream.compare(0, bytes.size(), bytes) == 0) << "\n";
        r << "bad " << bad << "\n";
        return r.str();
      },
      milliseconds(30000));
  // rmdir removes only an empty directory. The log was written to the tmpfs in the child's
  // namespace, so the folder seen from here has nothing in it.
  rmdir(folder);
  ASSERT_TRUE(out.ran) << out.report;

  std::map<std::string, std::string> r;
  std::istringstream in(out.report);
  for (std::string line; std::getline(in, line);) {
    // Splits at the first space only, so the error text under "says" keeps its own spaces.
    const std::size_t space = line.find(' ');
    r[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
  }
  RecordProperty("log_bytes", r["size"]);
  EXPECT_EQ(r["received"], std::to_string(stream.size())) << "every byte still arrives";
  EXPECT_GE(std::stoi(r["errors"]), 1);
  EXPECT_EQ(r["first"], std::to_string(engine_error::kLogWriteFailed));
  EXPECT_NE(r["says"].find("No space left on device"), std::string::npos) << r["says"];
  EXPECT_GT(std::stoul(r["size"]), 32u * 1024) << "the disk was filled";
  EXPECT_EQ(r["whole"], "1") << "a line cut short: " << r["bad"];
  EXPECT_GT(std::stoul(r["logged"]), 0u);
  EXPECT_EQ(r["prefix"], "1") << "the logged bytes are the start of the stream";
}

}  // namespace
