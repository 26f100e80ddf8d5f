// Typing cost per character by how much the field already holds: the key typer types into a
// shown edit field that holds 20 characters, then one that holds 20,000. A wedge that types
// long lines must not slow down as the line grows.
#include <clocale>
#include <string>

#include "common/figures.h"
#include "common/pty_link.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/key_typer.h"
#include "platform/vcl/stdctrls.h"

namespace {

constexpr int kTyped = 4000;

// Microseconds per character typed into `edit` after it was set to hold `held` characters.
double MicrosecondsPerChar(TEdit& edit, int held) {
  edit.SetText(std::string(static_cast<std::size_t>(held), 'h'));
  edit.SetFocus();
  Application->WaitUntil([] { return false; }, 100);
  std::u16string keys;
  for (int i = 0; i < kTyped; ++i) keys += static_cast<char16_t>(u'a' + i % 26);
  const long long start = NowNs();
  Application->Keys().Queue(keys);
  Application->WaitUntil([] { return Application->Keys().Pending() == 0; }, 120000);
  Application->ProcessMessages();  // and drawn
  const double seconds = SecondsSince(start);
  if (edit.Text().size() != static_cast<std::size_t>(held + kTyped)) Die("keys were lost");
  return seconds * 1e6 / kTyped;
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "C.UTF-8");
  Application->Initialize();
  TForm form(nullptr);
  form.SetBounds(0, 0, 400, 60);
  auto* edit = new TEdit(&form);
  edit->SetParent(&form);
  edit->SetBounds(8, 8, 380, 21);
  form.Show();
  const double shortLine = MicrosecondsPerChar(*edit, 20);
  const double longLine = MicrosecondsPerChar(*edit, 20000);
  Figure("long_lines.us_per_char_at_20", shortLine, "us");
  Figure("long_lines.us_per_char_at_20000", longLine, "us");
  Ratio("long_lines.cost_ratio", "long_lines.us_per_char_at_20000", longLine,
        "long_lines.us_per_char_at_20", shortLine, "<= 2");
  return 0;
}
