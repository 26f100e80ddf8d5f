// Key-stroke typing into another application: the window in key-stroke mode gets lines ending
// in a carriage return through a pty pair while a plain X client of another process has the
// keyboard focus; the control types each line there through the X server. The figure is the
// characters per second that client received, all of them checked in order.
#include <clocale>
#include <string>

#include "common/figures.h"
#include "common/key_stroke_window.h"
#include "common/pty_link.h"
#include "common/stream.h"
#include "device/porvane2.h"
#include "ui/PorvaneSample.h"
#include "x11/key_sink.h"

namespace {

constexpr std::size_t kBytes = 200 * 1000;

}  // namespace

int main() {
  std::setlocale(LC_ALL, "C.UTF-8");
  std::string stream = MakeLines(kBytes);
  stream.resize(stream.rfind('\n') + 1);  // whole lines only
  std::size_t lines = 0;
  for (char& c : stream) {
    if (c == '\n') {
      c = '\r';
      ++lines;
    }
  }
  KeySink sink(lines);

  PtyLink link;
  TForm1& form = StartKeyStrokeWindow(link);

  const long long start = NowNs();
  StreamWriter writer(link.master, stream);
  Application->WaitUntil([&] { return sink.Done(); }, 120000);
  const double seconds = SecondsSince(start);
  writer.Join();
  if (!sink.Done()) Die("the other application did not get every line in time");
  if (sink.Text() != stream) {
    std::size_t at = 0;
    while (at < stream.size() && at < sink.Text().size() && stream[at] == sink.Text()[at]) ++at;
    Die("the other application got " + std::to_string(sink.Text().size()) + " of " +
        std::to_string(stream.size()) + " characters, the first difference at " +
        std::to_string(at));
  }
  if (form.lbKeyStrData->Items().Count() != 0) Die("our own default button was pressed");
  const double rate = static_cast<double>(stream.size()) / seconds;
  Figure("typing_elsewhere.chars", rate, "chars/s");
  Ratio("typing_elsewhere.chars_vs_goal", "typing_elsewhere.chars", rate, "goal_chars", 5000,
        ">= 1");
  form.chkKeyStroke->SetChecked(false);
  form.chkKeyStrokeOnClick(form.chkKeyStroke);
  return 0;
}
