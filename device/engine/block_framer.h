// Cuts a byte stream into blocks: at a delimiter (kept or dropped), at a maximum size, or when
// a time has passed since a block's first byte. Pure: the caller passes the time and gets the
// blocks back, so it can be tested without a device or an event loop.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/engine/settings.h"

class BlockFramer {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Cut { kDelimiter, kSize, kTime, kFlush };

  // Blocks are stored back to back in `bytes`; each entry gives its end and why it ended.
  struct Blocks {
    std::string bytes;
    struct Entry {
      std::size_t end;
      Cut cut;
    };
    std::vector<Entry> entries;

    void Clear() {
      bytes.clear();
      entries.clear();
    }
    std::size_t Count() const { return entries.size(); }
    std::string_view Block(std::size_t i) const {
      const std::size_t begin = i == 0 ? 0 : entries[i - 1].end;
      return std::string_view(bytes).substr(begin, entries[i].end - begin);
    }
  };

  BlockFramer() = default;
  explicit BlockFramer(const BlockSettings& s) { Reset(s); }

  // Drops any partial block and starts over with `s`.
  void Reset(const BlockSettings& s);
  // Takes `s` from the next block on; the block in progress keeps the settings it began with.
  void Configure(const BlockSettings& s);

  // Appends `bytes` received at `now`, adding finished blocks to `out`. With `maxBlocks` set,
  // stops after that many blocks and returns how many bytes it took; the rest is not consumed.
  std::size_t Feed(std::string_view bytes, Clock::time_point now, Blocks& out,
                   std::size_t maxBlocks = SIZE_MAX);
  // Ends the partial block if its time is up.
  void Expire(Clock::time_point now, Blocks& out);
  // When the partial block's time is up; none without a partial block or a time limit.
  std::optional<Clock::time_point> Deadline() const;
  // Ends the partial block whatever it holds (nothing if empty).
  void Flush(Blocks& out);

  // Appends to `out` the bytes of the partial block that can no longer be part of a delimiter,
  // so that a long block need not be held here; the block's size still counts them, and the
  // block that ends later holds only the bytes after them.
  void TakeSettled(std::string& out);

  bool HasPartial() const { return taken_ > 0 || !partial_.empty(); }
  std::size_t PartialSize() const { return taken_ + partial_.size(); }

 private:
  void ApplyPending();
  void EndBlock(std::string_view tail, Cut cut, Blocks& out);
  // Index just past the delimiter's end within `region`, scanning on from match_; npos if the
  // delimiter does not complete in it (match_ then holds the matched prefix).
  std::size_t FindDelimiterEnd(std::string_view region);

  BlockSettings settings_;
  std::optional<BlockSettings> pending_;
  std::vector<std::size_t> failure_;  // prefix function of the delimiter
  std::string partial_;
  std::size_t taken_ = 0;  // bytes of the partial block handed out by TakeSettled
  std::size_t match_ = 0;  // delimiter bytes matched at the end of the data so far
  Clock::time_point firstByte_{};
};
