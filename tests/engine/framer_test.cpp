/*
 * Checks how BlockFramer cuts arriving bytes into blocks by delimiter, size, time or flush. One
 * table of cases drives three tests that collect the same blocks in different ways: whole, with
 * settled bytes taken out between chunks, and in pieces through a Sink. Times are made up and
 * passed in, so no case waits for a real clock. The single tests at the end cover the block limit,
 * the deadline and a change of settings.
 */
#include <gtest/gtest.h>

#include "device/engine/block_framer.h"

namespace {

using Cut = BlockFramer::Cut;
using ms = std::chrono::milliseconds;

struct Chunk {
  std::string bytes;
  int atMs;  // when it arrives
};

// One stream and the blocks it must give. The chunks are fed in order, then Expire runs unless
// expireAtMs is negative, then Flush if asked.
struct FramerCase {
  const char* name;
  BlockSettings settings;
  std::vector<Chunk> chunks;
  int expireAtMs;  // -1: none
  bool flush;
  std::vector<std::pair<std::string, Cut>> blocks;
};

// gtest finds this overload through the namespace of its argument; without it a failing case is
// printed as the raw bytes of the struct.
void PrintTo(const FramerCase& c, std::ostream* os) {
  *os << c.chunks.size() << " chunks, " << c.blocks.size() << " blocks";
}

// The defaults keep limits out of the way: 1000 bytes is more than any case feeds, and -1 sets no
// time limit. An empty delimiter leaves the cutting to size, time and flush.
BlockSettings Delim(std::string d, bool include, std::size_t max = 1000, int timeout = -1) {
  return BlockSettings{.maxBytes = max,
                       .timeoutMs = timeout,
                       .includeDelimiter = include,
                       .delimiter = std::move(d)};
}

// With delimiter aab, the bytes aaab match only if the failed match at the third a keeps two a's
// as a new start. With a 50 ms limit, cd arriving at 60 first ends ab, which was due at 50, and
// then starts its own block. In the case with b at 0 and c at 40, the time runs from b, so Expire
// at 60 cuts bc.
const FramerCase kCases[] = {
    {"DelimiterDropped",
     Delim("\r\n", false),
     {{"ab\r\ncd\r\n", 0}},
     -1,
     false,
     {{"ab", Cut::kDelimiter}, {"cd", Cut::kDelimiter}}},
    {"DelimiterKept",
     Delim("\r\n", true),
     {{"ab\r\ncd", 0}},
     -1,
     true,
     {{"ab\r\n", Cut::kDelimiter}, {"cd", Cut::kFlush}}},
    {"DelimiterSplitAcrossChunks",
     Delim("\r\n", false),
     {{"ab\r", 0}, {"\ncd\r", 1}, {"\n", 2}},
     -1,
     false,
     {{"ab", Cut::kDelimiter}, {"cd", Cut::kDelimiter}}},
    {"DelimiterWithRepeatedPrefix",
     Delim("aab", true),
     {{"aaab", 0}, {"xaa", 1}, {"ab", 2}},
     -1,
     false,
     {{"aaab", Cut::kDelimiter}, {"xaaab", Cut::kDelimiter}}},
    {"EmptyLineIsABlock",
     Delim("\r", false),
     {{"\r\r", 0}},
     -1,
     false,
     {{"", Cut::kDelimiter}, {"", Cut::kDelimiter}}},
    {"SizeCut",
     Delim("", false, 3),
     {{"abcdefg", 0}},
     -1,
     true,
     {{"abc", Cut::kSize}, {"def", Cut::kSize}, {"g", Cut::kFlush}}},
    {"SizeCutAcrossChunks",
     Delim("", false, 4),
     {{"ab", 0}, {"cdef", 1}, {"gh", 2}},
     -1,
     false,
     {{"abcd", Cut::kSize}, {"efgh", Cut::kSize}}},
    {"DelimiterEndingAtSizeWinsOverSize",
     Delim("\n", false, 3),
     {{"ab\ncde", 0}},
     -1,
     true,
     {{"ab", Cut::kDelimiter}, {"cde", Cut::kSize}}},
    {"TimeCutOnExpire",
     Delim("", false, 100, 50),
     {{"ab", 0}, {"c", 20}},
     50,
     false,
     {{"abc", Cut::kTime}}},
    {"NoTimeCutBeforeDeadline",
     Delim("", false, 100, 50),
     {{"ab", 0}},
     49,
     true,
     {{"ab", Cut::kFlush}}},
    {"TimeCutBeforeLateBytes",
     Delim("", false, 100, 50),
     {{"ab", 0}, {"cd", 60}},
     -1,
     true,
     {{"ab", Cut::kTime}, {"cd", Cut::kFlush}}},
    {"TimeCountsFromFirstByteOfBlock",
     Delim("\n", true, 100, 50),
     {{"a\nb", 0}, {"c", 40}},
     60,
     false,
     {{"a\n", Cut::kDelimiter}, {"bc", Cut::kTime}}},
    {"ZeroTimeoutCutsEachChunk",
     Delim("", false, 100, 0),
     {{"ab", 0}, {"cd", 1}},
     -1,
     false,
     {{"ab", Cut::kTime}, {"cd", Cut::kTime}}},
    {"BinaryBytesAndNul",
     Delim(std::string("\0", 1), false),
     {{std::string("a\0\xff\0", 4), 0}},
     -1,
     false,
     {{"a", Cut::kDelimiter}, {"\xff", Cut::kDelimiter}}},
};

class FramerTable : public testing::TestWithParam<FramerCase> {};

TEST_P(FramerTable, CutsBlocks) {
  const FramerCase& c = GetParam();
  BlockFramer f(c.settings);
  BlockFramer::Blocks out;
  const auto t0 = BlockFramer::Clock::time_point{} + std::chrono::hours(1);
  for (const Chunk& ch : c.chunks) {
    EXPECT_EQ(f.Feed(ch.bytes, t0 + ms(ch.atMs), out), ch.bytes.size());
  }
  // Expire must come before Flush: the other way round the flush would take the partial block and
  // no time cut could show.
  if (c.expireAtMs >= 0) f.Expire(t0 + ms(c.expireAtMs), out);
  if (c.flush) f.Flush(out);
  ASSERT_EQ(out.Count(), c.blocks.size());
  for (std::size_t i = 0; i < c.blocks.size(); ++i) {
    EXPECT_EQ(out.Block(i), c.blocks[i].first) << "block " << i;
    EXPECT_EQ(out.entries[i].cut, c.blocks[i].second) << "block " << i;
  }
  // A case whose last bytes meet no delimiter, size or time cut needs flush set, or it fails here.
  EXPECT_FALSE(f.HasPartial());
}

// The same blocks when the settled bytes are taken out after every chunk (as a long Read does):
// a block that ends then holds the rest, and the taken bytes joined with it give the block.
TEST_P(FramerTable, CutsTheSameBlocksWhenSettledBytesAreTakenBetweenChunks) {
  const FramerCase& c = GetParam();
  BlockFramer f(c.settings);
  BlockFramer::Blocks out;
  std::vector<std::string> blocks;
  std::string taken;
  // Bytes taken earlier go in front of the first new block; clearing them keeps them off later
  // blocks that ended in the same call.
  auto collect = [&](std::size_t from) {
    for (std::size_t i = from; i < out.Count(); ++i) {
      blocks.push_back(taken + std::string(out.Block(i)));
      taken.clear();
    }
  };
  const auto t0 = BlockFramer::Clock::time_point{} + std::chrono::hours(1);
  for (const Chunk& ch : c.chunks) {
    const std::size_t before = out.Count();
    f.Feed(ch.bytes, t0 + ms(ch.atMs), out);
    // Collect before taking: what TakeSettled hands out now belongs to the block still open. In
    // SizeCutAcrossChunks, ef must not be joined to abcd.
    collect(before);
    f.TakeSettled(taken);
  }
  const std::size_t before = out.Count();
  if (c.expireAtMs >= 0) f.Expire(t0 + ms(c.expireAtMs), out);
  if (c.flush) f.Flush(out);
  collect(before);
  ASSERT_EQ(blocks.size(), c.blocks.size());
  for (std::size_t i = 0; i < c.blocks.size(); ++i) {
    EXPECT_EQ(blocks[i], c.blocks[i].first) << "block " << i;
  }
  EXPECT_TRUE(taken.empty()) << "taken bytes of no block: " << taken;
}

// The same blocks handed out in pieces as they settle, as listen mode takes them.
TEST_P(FramerTable, HandsOutTheSameBlocksInPieces) {
  struct Collect final : BlockFramer::Sink {
    std::string block;
    std::vector<std::pair<std::string, Cut>> blocks;
    void Piece(std::string_view bytes) override {
      EXPECT_FALSE(bytes.empty());
      block += bytes;
    }
    void End(Cut cut) override {
      blocks.emplace_back(std::move(block), cut);
      // A moved-from string has unspecified contents, so it is emptied before the next block's
      // pieces.
      block.clear();
    }
  } sink;
  const FramerCase& c = GetParam();
  BlockFramer f(c.settings);
  const auto t0 = BlockFramer::Clock::time_point{} + std::chrono::hours(1);
  for (const Chunk& ch : c.chunks) {
    EXPECT_EQ(f.Feed(ch.bytes, t0 + ms(ch.atMs), sink), ch.bytes.size());
  }
  if (c.expireAtMs >= 0) f.Expire(t0 + ms(c.expireAtMs), sink);
  if (c.flush) f.Flush(sink);
  EXPECT_EQ(sink.blocks, c.blocks);
  EXPECT_TRUE(sink.block.empty()) << "pieces of no block: " << sink.block;
}

INSTANTIATE_TEST_SUITE_P(Framer, FramerTable, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Framer, StopsAfterMaxBlocksAndLeavesTheRest) {
  BlockFramer f(Delim("\n", true));
  BlockFramer::Blocks out;
  // With a limit of one block, Feed stops after the first newline and reports 3 of the 8 bytes;
  // the other 5 stay with the caller.
  EXPECT_EQ(f.Feed("ab\ncd\nef", {}, out, 1), 3u);
  ASSERT_EQ(out.Count(), 1u);
  EXPECT_EQ(out.Block(0), "ab\n");
  EXPECT_FALSE(f.HasPartial());
}

TEST(Framer, DeadlineOnlyWithPartialBlockAndTimeLimit) {
  BlockFramer f(Delim("", false, 10, 30));
  BlockFramer::Blocks out;
  EXPECT_FALSE(f.Deadline());
  const BlockFramer::Clock::time_point t{};
  f.Feed("x", t, out);
  ASSERT_TRUE(f.Deadline());
  EXPECT_EQ(*f.Deadline(), t + ms(30));
  BlockFramer infinite(Delim("", false, 10, -1));
  infinite.Feed("x", t, out);
  EXPECT_FALSE(infinite.Deadline());
}

TEST(Framer, NewSettingsWaitForTheNextBlock) {
  BlockFramer f(Delim("", false, 4));
  BlockFramer::Blocks out;
  f.Feed("ab", {}, out);
  // The two bytes already held would fill a block of the new size, yet they must not be cut: the
  // open block keeps the limit it started with.
  f.Configure(Delim("", false, 2));
  f.Feed("cdefg", {}, out);  // "abcd" ends with the old size, then blocks of 2
  f.Flush(out);
  ASSERT_EQ(out.Count(), 3u);
  EXPECT_EQ(out.Block(0), "abcd");
  EXPECT_EQ(out.Block(1), "ef");
  EXPECT_EQ(out.Block(2), "g");
}

}  // namespace
