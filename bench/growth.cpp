// Growth: PorvaneOnData appending 1,000,000 blocks of 30 bytes to lbData in the shown window,
// with the window's events handled after every 136 blocks (one 4 KiB read's worth). Resident
// memory per entry, and the time of the last 1,000 appends beside the first 1,000. Each fill
// runs in a fresh process; the medians of five are kept.
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <vector>

#include "common/figures.h"
#include "common/percentiles.h"
#include "common/pty_link.h"
#include "common/stream.h"
#include "device/porvane2.h"
#include "platform/win/codepage.h"
#include "platform/win/oleauto.h"
#include "ui/PorvaneSample.h"

namespace {

constexpr int kEntries = 1000000;
constexpr int kBatch = 1000;
constexpr int kBlock = 30;
constexpr int kPerRead = 4096 / kBlock;

struct Fill {
  double bytesPerEntry;
  double firstMs, lastMs, worstMs;
};

Fill FillOnce() {
  const std::string stream = MakeLines(static_cast<std::size_t>(kEntries) * kBlock);
  const std::u16string wide = AnsiToWide(stream);
  Application->Initialize();
  Application->CreateForm(Form1);
  TForm1& form = *Form1;
  form.Show();
  Application->WaitUntil([] { return false; }, 300);
  TListBox& list = *form.lbData;
  const long before = ResidentKiB();
  Fill f{};
  long long batchStart = NowNs();
  for (int i = 0; i < kEntries; ++i) {
    BSTR block = SysAllocStringLen(wide.data() + static_cast<std::size_t>(i) * kBlock, kBlock);
    form.PorvaneOnData(form.PV2, block);
    SysFreeString(block);
    if (i % kPerRead == kPerRead - 1) Application->ProcessMessages();
    if (i % kBatch == kBatch - 1) {
      const long long now = NowNs();
      const double ms = (now - batchStart) / 1e6;
      if (i == kBatch - 1) f.firstMs = ms;
      if (i == kEntries - 1) f.lastMs = ms;
      f.worstMs = std::max(f.worstMs, ms);
      batchStart = NowNs();
    }
  }
  Application->ProcessMessages();
  const long after = ResidentKiB();
  f.bytesPerEntry = (after - before) * 1024.0 / kEntries;
  if (list.Items().Count() != kEntries || list.ItemIndex() != kEntries - 1) {
    Die("lbData does not hold every block with the newest selected");
  }
  StreamChecker check(stream);
  for (int i = 0; i < list.Items().Count(); ++i) check.Take(list.Items().View(i));
  check.Require("growth");
  return f;
}

// Runs FillOnce in a child process, so that each fill starts from a fresh heap.
Fill FillInChild() {
  int fds[2];
  if (pipe(fds) != 0) Die("pipe failed");
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const Fill f = FillOnce();
    const bool ok = write(fds[1], &f, sizeof f) == static_cast<ssize_t>(sizeof f);
    _exit(ok ? 0 : 1);
  }
  close(fds[1]);
  Fill f{};
  const bool got = read(fds[0], &f, sizeof f) == static_cast<ssize_t>(sizeof f);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) Die("a growth fill failed");
  return f;
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "C.UTF-8");
  std::vector<double> perEntry, first, last, worst;
  for (int run = 0; run < 5; ++run) {
    const Fill f = FillInChild();
    perEntry.push_back(f.bytesPerEntry);
    first.push_back(f.firstMs);
    last.push_back(f.lastMs);
    worst.push_back(f.worstMs);
  }
  const double bpe = Percentile(perEntry, 50);
  const double f1 = Percentile(first, 50), fl = Percentile(last, 50);
  Figure("growth.rss_per_entry", bpe, "bytes");
  Figure("growth.first_1000_appends", f1, "ms");
  Figure("growth.last_1000_appends", fl, "ms");
  Figure("growth.worst_1000_appends", Percentile(worst, 50), "ms");
  Ratio("growth.rss_per_entry_vs_limit", "growth.rss_per_entry", bpe, "limit_bytes", 128, "<= 1");
  Ratio("growth.last_vs_first_1000", "growth.last_1000_appends", fl, "growth.first_1000_appends",
        f1, "<= 1.2");
  return 0;
}
