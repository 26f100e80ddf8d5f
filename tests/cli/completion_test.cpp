// The bash completion as bash-completion loads it: subcommands, flags, their values.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace {

// What completing the words (the last one being typed) offers, one per line.
std::string Complete(const std::string& words) {
  // Sets by hand what bash gives a completion function. "porvane2 mo" makes two words and
  // COMP_CWORD 1. read drops a trailing space, so an empty word is added for it: "porvane2 monitor
  // --parity " makes four words and COMP_CWORD 3. The words stand in single quotes and must
  // contain none.
  const std::string script =
      "source /usr/share/bash-completion/bash_completion; source " PORVANE_SOURCE_DIR
      "/data/bash-completion/porvane2; PATH=" PORVANE_BINARY_DIR ":$PATH; COMP_LINE='" +
      words + "'; COMP_POINT=${#COMP_LINE}; read -ra COMP_WORDS <<<\"$COMP_LINE\"; [[ " +
      "$COMP_LINE == *' ' ]] && COMP_WORDS+=(''); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); " +
      "_porvane2; printf '%s\\n' \"${COMPREPLY[@]}\" | sort";
  // Handing the script over in the environment spares it a further round of quoting for the shell
  // that popen starts.
  setenv("PORVANE_SCRIPT", script.c_str(), 1);
  FILE* run = popen("bash -c 'eval \"$PORVANE_SCRIPT\"'", "r");
  if (!run) return "";
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, run)) > 0;) out.append(buffer, n);
  pclose(run);
  return out;
}

TEST(Completion, OffersSubcommandsFlagsAndTheirValues) {
  if (access("/usr/share/bash-completion/bash_completion", R_OK) != 0) {
    GTEST_SKIP() << "bash-completion is not installed";
  }
  EXPECT_EQ(Complete("porvane2 mo"), "monitor\n");
  EXPECT_EQ(Complete("porvane2 monitor --pa"), "--parity\n");
  EXPECT_EQ(Complete("porvane2 monitor --parity "), "even\nmark\nnone\nodd\nspace\n");
  EXPECT_EQ(Complete("porvane2 monitor x --line-end cr"), "cr\ncrlf\n");
  EXPECT_EQ(Complete("porvane2 send x --wa"), "--wait-for\n");
  EXPECT_EQ(Complete("porvane2 list --"), "--help\n--json\n");
  EXPECT_EQ(Complete("porvane2 monitor rfc"), "rfc2217://\n");
  EXPECT_EQ(Complete("porvane2 we"), "wedge\n");
  EXPECT_EQ(Complete("porvane2 wedge x --p"), "--parity\n--postfix\n--prefix\n");
  // With no offers printf still prints its format once, so nothing offered reads as a single
  // newline.
  EXPECT_EQ(Complete("porvane2 wedge x --prefix "), "\n");  // free text: nothing offered
  EXPECT_EQ(Complete("porvane2 wedge x --in"), "--include-delimiter\n");
}

}  // namespace
