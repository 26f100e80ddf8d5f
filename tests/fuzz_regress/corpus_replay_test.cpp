// Every committed fuzz input, seeds and the crashes once found, replayed through its target's
// checks in the ordinary build, so that a fault fixed stays fixed without running libFuzzer.
// Files of the program itself that a target reads serve as seeds where they are, not as copies
// (./test --fuzz gives them to libFuzzer as well).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz_targets.h"

namespace {

namespace fs = std::filesystem;

struct Target {
  const char* corpus;
  int (*run)(const std::uint8_t*, std::size_t);
  const char* seed = nullptr;  // a file of the program's, under the source folder
};

void PrintTo(const Target& t, std::ostream* os) {
  *os << "tests/fuzz/corpus/" << t.corpus << (t.seed ? " and " : "") << (t.seed ? t.seed : "");
}

const Target kTargets[] = {
    {"form_text", FuzzFormText, "ui/PorvaneSample.dfm"},
    {"property_bag", FuzzPropertyBag},
    {"escapes", FuzzEscapes},
    {"codepage", FuzzCodepage},
    {"block_framer", FuzzBlockFramer},
    {"telnet", FuzzTelnet},
};

class CorpusReplay : public testing::TestWithParam<Target> {
 protected:
  void Replay(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file << " is missing";
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    SCOPED_TRACE(file.string());
    EXPECT_EQ(GetParam().run(bytes.data(), bytes.size()), 0);  // a broken property aborts
  }
};

TEST_P(CorpusReplay, EveryInputKeepsItsProperties) {
  const fs::path source(PORVANE_SOURCE_DIR);
  const fs::path dir = source / "tests/fuzz/corpus" / GetParam().corpus;
  ASSERT_TRUE(fs::is_directory(dir)) << dir << " is missing";
  int replayed = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    Replay(entry.path());
    ++replayed;
  }
  EXPECT_GT(replayed, 0) << "no seed inputs in " << dir;
  if (GetParam().seed) Replay(source / GetParam().seed);
}

INSTANTIATE_TEST_SUITE_P(Fuzz, CorpusReplay, testing::ValuesIn(kTargets),
                         [](const testing::TestParamInfo<Target>& info) {
                           return std::string(info.param.corpus);
                         });

}  // namespace
