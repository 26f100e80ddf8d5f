// The form description parser: any text gives a tree or an EReadError naming a line that
// exists; nothing else escapes and nothing crashes.
#include <algorithm>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "fuzz_targets.h"
#include "platform/vcl/form_text.h"

namespace {

void CheckLines(const TStoredObject& o, int parentLine, int lastLine) {
  // A child may start on its parent's line: `object A: T object B: T end end`.
  FUZZ_CHECK(o.line >= parentLine && o.line <= lastLine,
             "an object's line is from its parent's on");
  int previous = o.line;
  for (const TStoredObject& child : o.children) {
    FUZZ_CHECK(child.line >= previous, "children are in stored order");
    CheckLines(child, o.line, lastLine);
    previous = child.line;
  }
}

}  // namespace

int FuzzFormText(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  try {
    const TStoredObject top = ParseFormText(text);
    CheckLines(top, 1, lines);
  } catch (const EReadError& e) {
    const std::string message = e.what();
    FUZZ_CHECK(message.rfind("line ", 0) == 0, "the error starts with \"line N: \"");
    std::size_t digits = 0;
    const int line = std::stoi(message.substr(5), &digits);
    FUZZ_CHECK(digits > 0 && line >= 1 && line <= lines, "the error names a line of the text");
    FUZZ_CHECK(message.size() > 5 + digits + 2, "the error says what is wrong");
  }
  return 0;
}
