// Cuts a byte stream into blocks: at a delimiter (kept or dropped), at a maximum size, or when
// a time has passed since a block's first byte. Pure: the caller passes the time and gets the
// blocks back, so it can be tested without a device or an event loop.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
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

  // Where blocks go as they are cut, for a caller that keeps them its own way: each block's
  // bytes as they settle, in pieces (views into the bytes fed, or into the delimiter for bytes
  // held back as its possible start; valid during the call only), then its end. Bytes that may
  // begin a dropped delimiter are held back until that is decided.
  class Sink {
   public:
    virtual void Piece(std::string_view bytes) = 0;
    virtual void End(Cut cut) = 0;

   protected:
    ~Sink() = default;
  };

  BlockFramer() = default;
  explicit BlockFramer(const BlockSettings& s) { Reset(s); }

  // Drops any partial block and starts over with `s`.
  void Reset(const BlockSettings& s);
  // Takes `s` from the next block on; the block in progress keeps the settings it began with.
  void Configure(const BlockSettings& s);

  // Takes `bytes` received at `now`, handing out finished blocks. With `maxBlocks` set, stops
  // after that many blocks and returns how many bytes it took; the rest is not consumed.
  std::size_t Feed(std::string_view bytes, Clock::time_point now, Sink& sink,
                   std::size_t maxBlocks = SIZE_MAX);
  // Ends the partial block if its time is up.
  void Expire(Clock::time_point now, Sink& sink);
  // Ends the partial block whatever it holds (nothing if empty).
  void Flush(Sink& sink);

  // The same, adding finished blocks to `out`; the partial block's bytes wait in the framer.
  std::size_t Feed(std::string_view bytes, Clock::time_point now, Blocks& out,
                   std::size_t maxBlocks = SIZE_MAX);
  void Expire(Clock::time_point now, Blocks& out);
  void Flush(Blocks& out);
  // When the partial block's time is up; none without a partial block or a time limit.
  std::optional<Clock::time_point> Deadline() const;

  // Appends to `out` the bytes of the partial block that can no longer be part of a delimiter,
  // so that a long block need not be held here; the block's size still counts them, and the
  // block that ends later holds only the bytes after them.
  void TakeSettled(std::string& out);

  bool HasPartial() const { return PartialSize() > 0; }
  std::size_t MaxBytes() const { return settings_.maxBytes; }
  std::size_t PartialSize() const { return emitted_ + match_; }

 private:
  class BlocksSink;
  void ApplyPending();
  // Hands out the block's bytes not handed out yet (the `held` bytes of a delimiter's start,
  // then `region`) but for the last `keep` of them, which are a delimiter's start in turn.
  void Emit(std::string_view region, std::size_t held, std::size_t keep, Sink& sink);
  void EndBlock(std::string_view tail, std::size_t held, Cut cut, Sink& sink);
  // Index just past the delimiter's end within `region`, scanning on from match_; npos if the
  // delimiter does not complete in it (match_ then holds the matched prefix).
  std::size_t FindDelimiterEnd(std::string_view region);

  // What every Feed touches first, together.
  std::size_t emitted_ = 0;  // bytes of the partial block handed out (or waiting in partial_)
  // Delimiter bytes matched at the end of the data so far; they are the block's last bytes,
  // held back, and equal to the delimiter's first match_ bytes.
  std::size_t match_ = 0;
  Clock::time_point firstByte_{};
  std::unique_ptr<BlockSettings> pending_;  // for the next block
  BlockSettings settings_;
  std::vector<std::size_t> failure_;  // prefix function of the delimiter
  std::string partial_;               // the partial block's settled bytes, for Blocks
};
