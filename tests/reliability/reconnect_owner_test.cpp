// AutoReconnect run as the user nobody: the link of the port it opened swapped while waiting to a
// terminal of root's that anyone may open (mode 0666). The permissions let it in; the owner rule
// does not (neither the owner of the port first opened nor the user). The real replug comes back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <clocale>
#include <string>

#include "child_process.h"
#include "device/control_engine.h"
#include "device/engine/errors.h"
#include "support/poll_loop.h"
#include "support/pty_pair.h"
#include "support/replug_pty.h"

namespace {

using std::chrono::milliseconds;

// What the engine did, as "swapped:<open> <errors> back:<open>".
std::string ReconnectAsNobody(const std::string& rootsTerminal) {
  std::setlocale(LC_ALL, "C.UTF-8");
  ReplugPty device;
  PollLoop loop;
  ControlEngine engine(&loop);
  EngineSettings s;
  s.device = device.Device();
  s.autoReconnect = true;
  engine.Configure(s);
  if (engine.Open() != engine_error::kOk) return "not opened";
  engine.StartListen();
  device.Unplug();
  loop.RunUntil([&] { return !loop.Events(EventKind::kClose).empty(); });
  device.PointAt(rootsTerminal);
  loop.RunFor(milliseconds(700));  // the folder's change and the try at 0.5 s
  std::string report = std::string("swapped:") + (engine.IsOpen() ? "open" : "closed");
  for (const PollLoop::Event& e : loop.Events(EventKind::kError)) {
    report += " " + std::to_string(e.number);
  }
  device.Plug();
  loop.RunUntil([&] { return !loop.Events(EventKind::kReconnect).empty(); });
  return report + " back:" + (engine.IsOpen() ? "open" : "closed");
}

TEST(ReconnectOwner, AsAUserALinkSwappedToRootsTerminalIsNotFollowedIn) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to drop to the user nobody for this case";
  PtyPair roots;
  ASSERT_EQ(chmod(roots.slavePath.c_str(), 0666), 0);
  const ChildOutcome out = RunAsNobody([&] { return ReconnectAsNobody(roots.slavePath); });
  if (!out.ran) GTEST_SKIP() << "could not run as nobody: " << out.report;
  EXPECT_EQ(out.report,
            "swapped:closed 52 " + std::to_string(engine_error::kNotThePort) + " back:open");
}

}  // namespace
