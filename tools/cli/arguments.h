// A subcommand's command line, taken one word at a time; errors say which flag was wrong.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

// A wrong command line: the text says what was wrong and what to give instead.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Arguments {
 public:
  Arguments(int argc, char** argv, int first);

  bool Done() const { return next_ >= words_.size(); }
  const std::string& Peek() const { return words_[next_]; }
  std::string Take() { return words_[next_++]; }
  // The value of `flag`, given as "--flag VALUE" or "--flag=VALUE"; nullopt when the next word
  // is another flag. Takes the words it uses.
  std::optional<std::string> Value(const std::string& flag);
  // Whether the next word is a flag (not "-" alone, which names standard input).
  bool AtFlag() const;

 private:
  std::vector<std::string> words_;
  std::size_t next_ = 0;
};

// Whole-number values of flags, range checked, with an error naming the flag.
long long ParseNumber(const std::string& flag, const std::string& value, long long min,
                      long long max);
// "on"/"off" (also "1"/"0", "yes"/"no").
bool ParseSwitch(const std::string& flag, const std::string& value);
// Text with \r, \n, \t, \\, \0 and \xHH escapes turned into their bytes.
std::string ParseEscapes(const std::string& flag, const std::string& value);

}  // namespace cli
