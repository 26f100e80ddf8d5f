/*
 * Keeps a subcommand's words behind one cursor, next_, and turns flag values into numbers,
 * switches and raw bytes. Callers offer Value one flag name after another; a name that does not
 * match leaves the cursor alone, so the next can be tried on the same word. Wrong input leaves as
 * a UsageError, so the parsers return only values in their allowed set.
 */
#include "tools/cli/arguments.h"

#include <cerrno>
#include <cstdlib>

namespace cli {

Arguments::Arguments(int argc, char** argv, int first) {
  for (int i = first; i < argc; ++i) words_.emplace_back(argv[i]);
}

bool Arguments::AtFlag() const {
  return !Done() && Peek().size() > 1 && Peek()[0] == '-';
}

std::optional<std::string> Arguments::Value(const std::string& flag) {
  if (Done()) return std::nullopt;
  const std::string& word = Peek();
  if (word == flag) {
    // The word after the flag is taken whatever it looks like, even one starting with '-'.
    if (next_ + 1 >= words_.size()) throw UsageError(flag + " needs a value.");
    next_ += 2;
    return words_[next_ - 1];
  }
  // The "=" in the comparison keeps --rts from matching --rts-cts; "--log=" gives an empty value,
  // not nullopt.
  if (word.rfind(flag + "=", 0) == 0) {
    ++next_;
    return word.substr(flag.size() + 1);
  }
  return std::nullopt;
}

long long ParseNumber(const std::string& flag, const std::string& value, long long min,
                      long long max) {
  const std::string range =
      " Give a whole number from " + std::to_string(min) + " to " + std::to_string(max) + ".";
  char* end = nullptr;
  errno = 0;
  const long long n = std::strtoll(value.c_str(), &end, 10);
  // strtoll reports an empty text as 0 with end at the terminator, hence the check for it; "12x"
  // stops at the x. ERANGE is only meaningful because errno was cleared before the call.
  if (value.empty() || *end != '\0' || errno == ERANGE) {
    throw UsageError(flag + " \"" + value + "\" is not a number." + range);
  }
  if (n < min || n > max) throw UsageError(flag + " " + value + " is out of range." + range);
  return n;
}

bool ParseSwitch(const std::string& flag, const std::string& value) {
  if (value == "on" || value == "1" || value == "yes") return true;
  if (value == "off" || value == "0" || value == "no") return false;
  throw UsageError(flag + " \"" + value + "\" is neither on nor off. Give on or off.");
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string ParseEscapes(const std::string& flag, const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      out += value[i];
      continue;
    }
    // A backslash at the very end becomes a NUL here, which matches no case (case '0' is the
    // digit) and so ends in the error.
    const char e = i + 1 < value.size() ? value[++i] : '\0';
    switch (e) {
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case '0':
        out += '\0';
        break;
      case '\\':
        out += '\\';
        break;
      case 'x': {
        // Both digits must be there: \x0d gives 0 * 16 + 13 = 13, while \xd falls through to the
        // error.
        const int hi = i + 1 < value.size() ? HexDigit(value[i + 1]) : -1;
        const int lo = i + 2 < value.size() ? HexDigit(value[i + 2]) : -1;
        if (hi >= 0 && lo >= 0) {
          out += static_cast<char>(hi * 16 + lo);
          i += 2;
          break;
        }
        [[fallthrough]];
      }
      default:
        throw UsageError(flag + " \"" + value +
                         "\" has an escape it does not know. Use \\r, \\n, \\t, \\0, \\\\ or "
                         "\\xHH (two hex digits).");
    }
  }
  return out;
}

}  // namespace cli
