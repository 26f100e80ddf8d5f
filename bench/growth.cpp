// Growth: PorvaneOnData appending 10,000,000 blocks of 30 bytes to lbData in the shown window,
// with the window's events handled after every 136 blocks (one 4 KiB read's worth). The mean
// cost per append over the first 10,000 entries, from there to 1,000,000 and from there to
// 10,000,000; resident memory per entry at 1,000,000; and, as before, the time of the last 1,000
// appends up to 1,000,000 beside the first 1,000. Each fill runs in a fresh process; the medians
// of five are kept, with min and max.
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

constexpr int kEntries = 10000000;
constexpr int kMemoryAt = 1000000;  // entries at which memory and the last 1,000 are read
constexpr int kSmall = 10000;
constexpr int kBatch = 1000;
constexpr int kBlock = 30;
constexpr int kPerRead = 4096 / kBlock;
constexpr int kDistinct = 1000000;  // the blocks repeat after this many

struct Fill {
  double bytesPerEntry;
  double firstMs, lastMs, worstMs;
  double us10k, us1m, us10m;  // mean per append over each range
};

Fill FillOnce() {
  const std::string stream = MakeLines(static_cast<std::size_t>(kDistinct) * kBlock);
  const std::u16string wide = AnsiToWide(stream);
  Application->Initialize();
  Application->CreateForm(Form1);
  TForm1& form = *Form1;
  form.Show();
  Application->WaitUntil([] { return false; }, 300);
  TListBox& list = *form.lbData;
  const long before = ResidentKiB();
  Fill f{};
  const long long fillStart = NowNs();
  long long batchStart = fillStart, smallEnd = 0, memoryEnd = 0;
  for (int i = 0; i < kEntries; ++i) {
    const std::size_t at = static_cast<std::size_t>(i % kDistinct) * kBlock;
    BSTR block = SysAllocStringLen(wide.data() + at, kBlock);
    form.PorvaneOnData(form.PV2, block);
    SysFreeString(block);
    if (i % kPerRead == kPerRead - 1) Application->ProcessMessages();
    if (i % kBatch == kBatch - 1) {
      const long long now = NowNs();
      const double ms = (now - batchStart) / 1e6;
      if (i == kBatch - 1) f.firstMs = ms;
      if (i == kMemoryAt - 1) f.lastMs = ms;
      f.worstMs = std::max(f.worstMs, ms);
      if (i == kSmall - 1) smallEnd = now;
      if (i == kMemoryAt - 1) {
        memoryEnd = now;
        f.bytesPerEntry = (ResidentKiB() - before) * 1024.0 / kMemoryAt;
      }
      batchStart = NowNs();
    }
  }
  Application->ProcessMessages();
  const long long fillEnd = NowNs();
  f.us10k = (smallEnd - fillStart) / 1e3 / kSmall;
  f.us1m = (memoryEnd - smallEnd) / 1e3 / (kMemoryAt - kSmall);
  f.us10m = (fillEnd - memoryEnd) / 1e3 / (kEntries - kMemoryAt);
  if (list.Items().Count() != kEntries || list.ItemIndex() != kEntries - 1) {
    Die("lbData does not hold every block with the newest selected");
  }
  for (int i = 0; i < list.Items().Count(); ++i) {
    const std::size_t at = static_cast<std::size_t>(i % kDistinct) * kBlock;
    if (list.Items().View(i) != std::string_view(stream).substr(at, kBlock))
      Die("growth: entry " + std::to_string(i) + " is not the block it was given");
  }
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
  std::vector<double> perEntry, first, last, worst, us10k, us1m, us10m;
  for (int run = 0; run < 5; ++run) {
    const Fill f = FillInChild();
    perEntry.push_back(f.bytesPerEntry);
    first.push_back(f.firstMs);
    last.push_back(f.lastMs);
    worst.push_back(f.worstMs);
    us10k.push_back(f.us10k);
    us1m.push_back(f.us1m);
    us10m.push_back(f.us10m);
  }
  const double bpe = Percentile(perEntry, 50);
  Passes("growth.rss_per_entry", perEntry, "bytes");
  Passes("growth.first_1000_appends", first, "ms");
  Passes("growth.last_1000_appends", last, "ms");
  Passes("growth.worst_1000_appends", worst, "ms");
  Passes("growth.append_us_10k", us10k, "us");
  Passes("growth.append_us_1m", us1m, "us");
  Passes("growth.append_us_10m", us10m, "us");
  Ratio("growth.rss_per_entry_vs_limit", "growth.rss_per_entry", bpe, "limit_bytes", 128, "<= 1");
  RatioOfPasses("growth.last_vs_first_1000", "growth.last_1000_appends", last,
                "growth.first_1000_appends", first, "<= 1.2");
  RatioOfPasses("growth.append_10m_vs_10k", "growth.append_us_10m", us10m, "growth.append_us_10k",
                us10k, "<= 1.2");
  return 0;
}
