// Key-stroke typing: the window in key-stroke mode ("Enable Key Stroke Simulation" checked) gets
// lines ending in a carriage return through a pty pair; the control types each into
// editKeyStroke and its Enter presses btnReturn, which moves the line into lbKeyStrData. The
// "CR hit the button" box is answered at once, as by a user who never hesitates.
#include <clocale>
#include <string>
#include <vector>

#include "common/figures.h"
#include "common/key_stroke_window.h"
#include "common/pty_link.h"
#include "common/stream.h"
#include "device/porvane2.h"
#include "ui/PorvaneSample.h"

namespace {

constexpr int kLines = 20000;
constexpr int kLineLength = 40;

class AnswerAtOnce : public TMessageBoxPresenter {
 public:
  int Present(const std::string&, const std::string&, int) override {
    ++shown;
    return 1;  // IDOK
  }
  int shown = 0;
};

}  // namespace

int main() {
  std::setlocale(LC_ALL, "C.UTF-8");
  std::vector<std::string> lines;
  std::string stream;
  {
    const std::string text = MakeLines(static_cast<std::size_t>(kLines) * (kLineLength + 1) * 2);
    for (int i = 0; i < kLines; ++i) {
      std::string line = text.substr(static_cast<std::size_t>(i) * kLineLength, kLineLength);
      for (char& c : line) {
        if (c == '\n') c = '.';
      }
      stream += line + '\r';
      lines.push_back(std::move(line));
    }
  }

  AnswerAtOnce boxes;
  Application->SetMessageBoxPresenter(&boxes);
  PtyLink link;
  TForm1& form = StartKeyStrokeWindow(link);
  if (boxes.shown != 0) Die("key-stroke mode did not start");

  TListBox& done = *form.lbKeyStrData;
  const long long start = NowNs();
  StreamWriter writer(link.master, stream);
  Application->WaitUntil([&] { return done.Items().Count() >= kLines; }, 120000);
  const double seconds = SecondsSince(start);
  writer.Join();

  if (done.Items().Count() != kLines) {
    Die("only " + std::to_string(done.Items().Count()) + " of " + std::to_string(kLines) +
        " lines were typed");
  }
  for (int i = 0; i < kLines; ++i) {
    if (done.Items().View(i) != lines[static_cast<std::size_t>(i)]) {
      Die("line " + std::to_string(i) + " was typed as \"" + done.Items().Strings(i) + "\"");
    }
  }
  const double chars = static_cast<double>(kLines) * kLineLength;
  Figure("typing.chars", chars / seconds, "chars/s");
  Figure("typing.lines", kLines / seconds, "lines/s");
  Ratio("typing.chars_vs_goal", "typing.chars", chars / seconds, "goal_chars", 100000, ">= 1");
  form.chkKeyStroke->SetChecked(false);
  form.chkKeyStrokeOnClick(form.chkKeyStroke);
  Application->SetMessageBoxPresenter(nullptr);
  return 0;
}
