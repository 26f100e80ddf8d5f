// Every committed fuzz input, seeds and the crashes once found, replayed through its target's
// checks in the ordinary build, so that a fault fixed stays fixed without running libFuzzer.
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
};

const Target kTargets[] = {
    {"form_text", FuzzFormText}, {"property_bag", FuzzPropertyBag}, {"escapes", FuzzEscapes},
    {"codepage", FuzzCodepage},  {"block_framer", FuzzBlockFramer}, {"telnet", FuzzTelnet},
};

class CorpusReplay : public testing::TestWithParam<Target> {};

TEST_P(CorpusReplay, EveryInputKeepsItsProperties) {
  const fs::path dir = fs::path(PORVANE_SOURCE_DIR) / "tests/fuzz/corpus" / GetParam().corpus;
  ASSERT_TRUE(fs::is_directory(dir)) << dir << " is missing";
  int replayed = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    SCOPED_TRACE(entry.path().string());
    EXPECT_EQ(GetParam().run(bytes.data(), bytes.size()), 0);  // a broken property aborts
    ++replayed;
  }
  EXPECT_GT(replayed, 0) << "no seed inputs in " << dir;
}

INSTANTIATE_TEST_SUITE_P(Fuzz, CorpusReplay, testing::ValuesIn(kTargets),
                         [](const testing::TestParamInfo<Target>& info) {
                           return std::string(info.param.corpus);
                         });

}  // namespace
