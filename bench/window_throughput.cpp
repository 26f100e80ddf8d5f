// Listen in the window: the sample's own TForm1, shown under X, with PorvaneOnData appending
// each 30-byte block to lbData while 64 MiB of lines come through a pty pair. Meanwhile another
// X connection checks that the list is redrawn and clicks lbTimeout to see the window answer.
#include <algorithm>
#include <atomic>
#include <clocale>
#include <vector>

#include "common/figures.h"
#include "common/listen_runs.h"
#include "common/percentiles.h"
#include "common/pty_link.h"
#include "common/stream.h"
#include "device/porvane2.h"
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
  return {form.Left() + x, form.Top() + y, c.Width(), c.Height()};
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "C.UTF-8");
  const std::string stream = MakeLines(64u << 20);
  const double plainSeconds = PlainLoopPass(stream);

  Application->Initialize();
  Application->CreateForm(Form1);
  TForm1& form = *Form1;
  form.Show();
  Application->WaitUntil([] { return false; }, 300);  // mapped and activated

  PtyLink link;
  form.PV2->SetIOType(3);
  form.PV2->SetDevice(link.Device());
  form.PV2->SetBaud(u"115200");
  form.btnOpenClick(&form);
  form.btnStartListenClick(&form);
  if (!form.PV2->IsOpen() || form.btnStartListen->Enabled())
    Die("the window did not start listening");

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
  auto seeAnswer = [&] {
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
    if (list.Items().Count() != 0) Die("data arrived before the stream was sent");
  }

  const std::size_t whole = stream.size() / 30;
  const long long start = NowNs();
  StreamWriter writer(link.master, stream);
  ScreenProbe probe(OnScreen(form, list), 50, 5, click);
  Application->WaitUntil(
      [&] {
        seeAnswer();
        return static_cast<std::size_t>(list.Items().Count()) >= whole;
      },
      120000);
  form.btnStopListenClick(&form);  // delivers the last partial block
  const double seconds = SecondsSince(start);
  probe.Stop();
  writer.Join();

  StreamChecker check(stream);
  for (int i = 0; i < list.Items().Count(); ++i) check.Take(list.Items().View(i));
  check.Require("window listen");

  const double mbs = stream.size() / 1e6 / seconds;
  const double blocks = list.Items().Count() / seconds;
  const double plainMBs = stream.size() / 1e6 / plainSeconds;
  Figure("window.plain_loop", plainMBs, "MB/s");
  Figure("window.listen_30", mbs, "MB/s");
  Figure("window.blocks", blocks, "blocks/s");
  Figure("window.entries", list.Items().Count(), "entries");
  Figure("window.redraws_seen", probe.Changes(),
         "of_" + std::to_string(probe.Samples() - 1) + "_samples");
  Figure("window.clicks_answered", static_cast<double>(answerMs.size()), "clicks");
  if (!idleMs.empty()) Figure("window.click_answer_idle_p50", Percentile(idleMs, 50), "ms");
  if (!answerMs.empty()) {
    Figure("window.click_answer_p50", Percentile(answerMs, 50), "ms");
    Figure("window.click_answer_max", Percentile(answerMs, 100), "ms");
  }
  Ratio("window.blocks_vs_goal", "window.blocks", blocks, "goal_blocks", 1e6, ">= 1");
  Ratio("window.listen_30_vs_plain", "window.listen_30", mbs, "window.plain_loop", plainMBs,
        "none (for reference)");
  form.btnCloseClick(&form);
  return 0;
}
