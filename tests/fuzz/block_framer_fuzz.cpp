// The block framer, driven by a script of reads, clock steps, expiries and new settings. For any
// script the blocks put back together (dropped delimiters restored) are the bytes fed, a twin
// framer that hands blocks out in pieces cuts the same ones, and each
// block obeys the settings it began with: no longer than NoOfBytes, exactly that long when cut
// for size, ending at the first delimiter when cut there, cut for time only with a time limit
// and only once that time had passed since its first byte.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "byte_reader.h"
#include "device/engine/block_framer.h"
#include "fuzz_check.h"
#include "fuzz_targets.h"

namespace {

using Clock = BlockFramer::Clock;

BlockSettings ReadSettings(ByteReader& in) {
  BlockSettings s;
  const std::uint8_t flags = in.Byte();
  s.includeDelimiter = flags & 1;
  s.timeoutMs = flags & 2 ? in.Byte() : -1;
  s.maxBytes = 1 + in.Byte() % 64;
  s.delimiter = std::string(in.Bytes((flags >> 2) % 4));
  return s;
}

// Puts the twin's pieces together into blocks.
struct PieceSink final : BlockFramer::Sink {
  std::string block;
  std::vector<std::pair<std::string, BlockFramer::Cut>> blocks;
  void Piece(std::string_view bytes) override {
    FUZZ_CHECK(!bytes.empty(), "no empty piece");
    block += bytes;
  }
  void End(BlockFramer::Cut cut) override {
    blocks.emplace_back(std::move(block), cut);
    block.clear();
  }
};

class Harness {
 public:
  explicit Harness(const BlockSettings& s) : framer_(s), twin_(s), active_(s) {}

  void Feed(std::string_view bytes, std::size_t maxBlocks) {
    do {  // an empty read still cuts a block whose time is up
      BlockFramer::Blocks out;
      const std::size_t taken = framer_.Feed(bytes, now_, out, maxBlocks);
      FUZZ_CHECK(twin_.Feed(bytes, now_, pieces_, maxBlocks) == taken,
                 "the twin takes as many bytes");
      FUZZ_CHECK(taken <= bytes.size(), "Feed takes no more than it is given");
      FUZZ_CHECK(out.Count() <= maxBlocks, "Feed stops at maxBlocks");
      FUZZ_CHECK(taken == bytes.size() || out.Count() == maxBlocks,
                 "Feed takes everything unless it stopped at maxBlocks");
      fed_.append(bytes.substr(0, taken));
      times_.insert(times_.end(), taken, now_);
      Take(out);
      bytes.remove_prefix(taken);
    } while (!bytes.empty());
    if (maxBlocks == SIZE_MAX) CheckPartialIsInTime();
  }

  void Step(int ms) { now_ += std::chrono::milliseconds(ms); }

  void Expire() {
    BlockFramer::Blocks out;
    framer_.Expire(now_, out);
    twin_.Expire(now_, pieces_);
    Take(out);
    CheckPartialIsInTime();
  }

  void Configure(const BlockSettings& s) {
    if (framer_.HasPartial()) {
      pending_ = s;
    } else {
      active_ = s;
      pending_.reset();
    }
    framer_.Configure(s);
    twin_.Configure(s);
  }

  void Finish() {
    BlockFramer::Blocks out;
    framer_.Flush(out);
    twin_.Flush(pieces_);
    Take(out);
    FUZZ_CHECK(!framer_.HasPartial(), "Flush leaves no partial block");
    FUZZ_CHECK(joined_ == fed_, "the blocks put together are the bytes fed");
  }

 private:
  void Take(const BlockFramer::Blocks& out) {
    FUZZ_CHECK(pieces_.blocks.size() == out.Count(), "the twin cuts as many blocks");
    for (std::size_t i = 0; i < out.Count(); ++i) {
      FUZZ_CHECK(
          pieces_.blocks[i].first == out.Block(i) && pieces_.blocks[i].second == out.entries[i].cut,
          "the twin cuts the same blocks");
      Check(out.Block(i), out.entries[i].cut);
      if (pending_) {
        active_ = *pending_;
        pending_.reset();
      }
    }
    pieces_.blocks.clear();
  }

  void Check(std::string_view block, BlockFramer::Cut cut) {
    const BlockSettings& s = active_;
    std::string whole(block);
    if (cut == BlockFramer::Cut::kDelimiter && !s.includeDelimiter) whole += s.delimiter;
    const std::size_t start = joined_.size();
    joined_ += whole;
    FUZZ_CHECK(joined_.size() <= fed_.size() && fed_.compare(start, whole.size(), whole) == 0,
               "a block is the next bytes fed");
    FUZZ_CHECK(!whole.empty(), "no empty block");
    FUZZ_CHECK(whole.size() <= s.maxBytes, "a block is no longer than NoOfBytes");
    const std::size_t first = s.delimiter.empty() ? std::string::npos : whole.find(s.delimiter);
    switch (cut) {
      case BlockFramer::Cut::kDelimiter:
        FUZZ_CHECK(!s.delimiter.empty(), "a delimiter cut needs a delimiter");
        FUZZ_CHECK(first == whole.size() - s.delimiter.size(),
                   "a delimiter cut ends at the block's first delimiter");
        break;
      case BlockFramer::Cut::kSize:
        FUZZ_CHECK(whole.size() == s.maxBytes, "a size cut is exactly NoOfBytes long");
        FUZZ_CHECK(first == std::string::npos, "a size cut holds no delimiter");
        break;
      case BlockFramer::Cut::kTime:
        FUZZ_CHECK(s.timeoutMs >= 0, "a time cut needs a time limit");
        FUZZ_CHECK(now_ - times_[start] >= std::chrono::milliseconds(s.timeoutMs),
                   "a time cut comes once the time has passed since the first byte");
        FUZZ_CHECK(first == std::string::npos, "a time cut holds no delimiter");
        break;
      case BlockFramer::Cut::kFlush:
        FUZZ_CHECK(first == std::string::npos, "a flushed block holds no delimiter");
        break;
    }
  }

  // After a full Feed or an Expire, a partial block is one whose time is not up yet.
  void CheckPartialIsInTime() {
    FUZZ_CHECK(fed_.size() - joined_.size() == framer_.PartialSize(),
               "the partial block holds the bytes not yet in a block");
    FUZZ_CHECK(
        twin_.PartialSize() == framer_.PartialSize() && pieces_.block.size() <= twin_.PartialSize(),
        "the twin holds as many bytes, some of them handed out");
    const auto deadline = framer_.Deadline();
    if (!framer_.HasPartial() || active_.timeoutMs < 0) {
      FUZZ_CHECK(!deadline, "no deadline without a partial block and a time limit");
      return;
    }
    const Clock::time_point firstByte = times_[joined_.size()];
    FUZZ_CHECK(deadline && *deadline == firstByte + std::chrono::milliseconds(active_.timeoutMs),
               "the deadline is the partial block's first byte plus Timeout");
    FUZZ_CHECK(*deadline > now_, "a partial block whose time is up has been cut");
  }

  BlockFramer framer_, twin_;
  PieceSink pieces_;
  BlockSettings active_;
  std::optional<BlockSettings> pending_;
  Clock::time_point now_{};
  std::string fed_, joined_;
  std::vector<Clock::time_point> times_;  // when each fed byte came
};

}  // namespace

int FuzzBlockFramer(const std::uint8_t* data, std::size_t size) {
  ByteReader in(data, size);
  Harness h(ReadSettings(in));
  while (!in.Empty()) {
    const std::uint8_t op = in.Byte();
    switch (op % 4) {
      case 0: {
        const std::size_t maxBlocks = op & 4 ? 1 + (op >> 3) % 4 : SIZE_MAX;
        h.Feed(in.Bytes(in.Byte()), maxBlocks);
        break;
      }
      case 1:
        h.Step(in.Byte());
        break;
      case 2:
        h.Expire();
        break;
      case 3:
        h.Configure(ReadSettings(in));
        break;
    }
  }
  h.Finish();
  return 0;
}
