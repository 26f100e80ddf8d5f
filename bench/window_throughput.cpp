// Listen in the window: the sample's own TForm1, shown under X, with PorvaneOnData appending
// each 30-byte block to lbData while 64 MiB of lines come through a pty pair, in five passes
// interleaved with the engine alone listening in 30-byte blocks. During the first pass another
// X connection checks that the list is redrawn and clicks lbTimeout to see the window answer.
#include <FL/Fl_Widget.H>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "common/figures.h"
#include "common/listen_runs.h"
#include "common/percentiles.h"
#include "common/pty_link.h"
#include "common/stream.h"
#include "device/porvane2.h"
#include "platform/win/text_passes.h"
#include "ui/PorvaneSample.h"
#include "x11/screen_probe.h"

namespace {

// Where a control of `form` is on the screen.
ScreenRect OnScreen(const TForm& form, const TControl& c) {
  int x = c.Left(), y = c.Top();
  for (const TWinControl* p = c.Parent(); p && p != &form; p = p->Parent()) {
    x += p->Left();
    y += p->Top();
  }
  return {form.Widget()->x() + x, form.Widget()->y() + y, c.Width(), c.Height()};
}

// One pass of the stream through the window; returns its seconds. The list is emptied first.
// `passes` is set to the text passes over the stream on the window's thread (decoding, strings
// made, conversions; see platform/win/text_passes.h) over its length: the copies of a block
// from the read buffer to the list (the list's drawing of its visible rows adds a trace).
double WindowPass(TForm1& form, const std::string& stream, ScreenProbe* probe,
                  const std::function<void()>& seeAnswer, double& passes) {
  TListBox& list = *form.lbData;
  list.Items().Clear();
  PtyLink link;
  form.PV2->SetIOType(3);
  form.PV2->SetDevice(link.Device());
  form.PV2->SetBaud(u"115200");
  form.btnOpenClick(&form);
  form.btnStartListenClick(&form);
  if (!form.PV2->IsOpen() || form.btnStartListen->Enabled())
    Die("the window did not start listening");
  const std::size_t whole = stream.size() / 30;
  const long long start = NowNs();
  const std::uint64_t passedBefore = TextPassUnits();
  StreamWriter writer(link.master, stream);
  Application->WaitUntil(
      [&] {
        seeAnswer();
        return static_cast<std::size_t>(list.Items().Count()) >= whole;
      },
      120000);
  const double seconds = SecondsSince(start);
  if (probe) probe->Stop();
  writer.Join();
  Application->WaitUntil([] { return false; }, 50);  // the tail into the last block
  form.btnStopListenClick(&form);                    // delivers it
  form.btnCloseClick(&form);
  passes = static_cast<double>(TextPassUnits() - passedBefore) / static_cast<double>(stream.size());
  StreamChecker check(stream);
  for (int i = 0; i < list.Items().Count(); ++i) check.Take(list.Items().View(i));
  check.Require("window listen");
  return seconds;
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "C.UTF-8");
  // BENCH_MIB and BENCH_PASSES shrink the run, to count instructions under callgrind.
  const char* mib = std::getenv("BENCH_MIB");
  const char* passes = std::getenv("BENCH_PASSES");
  const std::string stream = MakeLines(static_cast<std::size_t>(mib ? std::atoi(mib) : 64) << 20);
  const int kPasses = passes ? std::max(1, std::atoi(passes)) : 5;
  const double mb = stream.size() / 1e6;
  const double blocksPerStream = static_cast<double>(stream.size()) / 30;

  Application->Initialize();
  Application->CreateForm(Form1);
  TForm1& form = *Form1;
  form.Show();
  Application->WaitUntil([] { return false; }, 300);  // mapped and activated

  // Clicks alternate between the first two lbTimeout entries; the window's answer is the
  // selection following the click. The same clicks on the idle window first give the time
  // xdotool itself takes.
  TListBox& timeouts = *form.lbTimeout;
  const ScreenRect t = OnScreen(form, timeouts);
  std::atomic<long long> clickedAt{0};
  std::atomic<int> wanted{-1};
  std::vector<double> answerMs;
  auto click = [&](int n) {
    const int entry = n % 2 == 0 ? 0 : 1;
    wanted = -1;
    clickedAt = NowNs();
    ClickAt(t.x + 20, t.y + 2 + entry * timeouts.ItemHeight() + timeouts.ItemHeight() / 2);
    wanted = entry;
  };
  std::function<void()> seeAnswer = [&] {
    const int w = wanted;
    if (w >= 0 && timeouts.ItemIndex() == w) {
      answerMs.push_back((NowNs() - clickedAt) / 1e6);
      wanted = -1;
    }
  };
  TListBox& list = *form.lbData;
  std::vector<double> idleMs;
  {
    ScreenProbe idle(OnScreen(form, list), 50, 5, click);
    Application->WaitUntil(
        [&] {
          seeAnswer();
          return answerMs.size() >= 4;
        },
        10000);
    idle.Stop();
    Application->WaitUntil(
        [&] {
          seeAnswer();
          return false;
        },
        300);
    idleMs.swap(answerMs);
  }

  std::vector<double> windowBlocks, engineBlocks, windowMBs, copies;
  int redrawsSeen = 0, redrawSamples = 0;
  double entries = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    // Interleaved, so that a noisy neighbour hits both alike.
    engineBlocks.push_back(blocksPerStream / EngineListenPass(stream, 30));
    std::optional<ScreenProbe> probe;
    if (pass == 0) probe.emplace(OnScreen(form, list), 50, 5, click);
    double passes = 0;
    const double seconds = WindowPass(form, stream, probe ? &*probe : nullptr, seeAnswer, passes);
    copies.push_back(passes);
    if (probe) {
      redrawsSeen = probe->Changes();
      redrawSamples = probe->Samples() - 1;
    }
    entries = list.Items().Count();
    windowBlocks.push_back(entries / seconds);
    windowMBs.push_back(mb / seconds);
  }
  const double plainMBs = mb / PlainLoopPass(stream);

  Figure("window.plain_loop", plainMBs, "MB/s");
  Passes("window.listen_30", windowMBs, "MB/s");
  Passes("window.blocks", windowBlocks, "blocks/s");
  Passes("window.engine_30_blocks", engineBlocks, "blocks/s");
  Passes("window.block_copies", copies, "passes_per_byte");
  Figure("window.entries", entries, "entries");
  Figure("window.redraws_seen", redrawsSeen, "of_" + std::to_string(redrawSamples) + "_samples");
  Figure("window.clicks_answered", static_cast<double>(answerMs.size()), "clicks");
  if (!idleMs.empty()) Figure("window.click_answer_idle_p50", Percentile(idleMs, 50), "ms");
  if (!answerMs.empty()) {
    Figure("window.click_answer_p50", Percentile(answerMs, 50), "ms");
    Figure("window.click_answer_max", Percentile(answerMs, 100), "ms");
  }
  RatioOfPasses("window.blocks_vs_goal", "window.blocks", windowBlocks, "goal_blocks",
                std::vector<double>(kPasses, 1e6), ">= 1");
  RatioOfPasses("window.blocks_vs_engine", "window.blocks", windowBlocks, "window.engine_30_blocks",
                engineBlocks, ">= 0.5");
  Ratio("window.listen_30_vs_plain", "window.listen_30", Percentile(windowMBs, 50),
        "window.plain_loop", plainMBs, "none (for reference)");
  return 0;
}
