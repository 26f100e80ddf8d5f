/*
 * Cuts a stream into blocks with a delimiter search that carries over from one Feed to the next.
 * Feed scans at most the room left in the block; then EndBlock closes it, or Emit hands out what
 * is settled and holds back the last match_ bytes as a possible delimiter start. The Blocks
 * overloads run the same code through BlocksSink, which gathers the pieces in partial_.
 */
#include "device/engine/block_framer.h"

#include <algorithm>
#include <cstring>

void BlockFramer::Reset(const BlockSettings& s) {
  pending_.reset();
  partial_.clear();
  emitted_ = 0;
  match_ = 0;
  settings_ = s;
  // With 0 the room in Feed would be 0, and its loop would cut empty blocks without moving on.
  if (settings_.maxBytes == 0) settings_.maxBytes = 1;
  const std::string& d = settings_.delimiter;
  failure_.assign(d.size(), 0);
  // failure_[i] is the length of the longest proper prefix of the delimiter that also ends at i:
  // "abab" gives 0, 0, 1, 2.
  for (std::size_t i = 1, k = 0; i < d.size(); ++i) {
    while (k > 0 && d[i] != d[k]) k = failure_[k - 1];
    if (d[i] == d[k]) ++k;
    failure_[i] = k;
  }
}

void BlockFramer::Configure(const BlockSettings& s) {
  if (!HasPartial()) {
    Reset(s);
  } else {
    pending_ = std::make_unique<BlockSettings>(s);
  }
}

void BlockFramer::ApplyPending() {
  if (pending_) {
    // Moved out first, since Reset frees pending_ before it copies its argument.
    BlockSettings s = std::move(*pending_);
    Reset(s);
  }
}

std::optional<BlockFramer::Clock::time_point> BlockFramer::Deadline() const {
  if (!HasPartial() || settings_.timeoutMs < 0) return std::nullopt;
  return firstByte_ + std::chrono::milliseconds(settings_.timeoutMs);
}

void BlockFramer::Emit(std::string_view region, std::size_t held, std::size_t keep, Sink& sink) {
  // With delimiter "aab", "aa" held and "a" fed, match_ stays 2, so give is 2 + 1 - 2 = 1: one "a"
  // goes out, taken from the delimiter's own text.
  const std::size_t give = held + region.size() - keep;
  const std::size_t fromHeld = std::min(give, held);
  if (fromHeld > 0) sink.Piece(std::string_view(settings_.delimiter).substr(0, fromHeld));
  if (give > fromHeld) sink.Piece(region.substr(0, give - fromHeld));
  emitted_ += give;
}

void BlockFramer::EndBlock(std::string_view tail, std::size_t held, Cut cut, Sink& sink) {
  const bool drop = cut == Cut::kDelimiter && !settings_.includeDelimiter;
  Emit(tail, held, drop ? settings_.delimiter.size() : 0, sink);
  emitted_ = 0;
  match_ = 0;
  sink.End(cut);
  // Comes last, since Reset replaces the delimiter Emit reads and clears partial_, which End must
  // take first.
  ApplyPending();
}

std::size_t BlockFramer::FindDelimiterEnd(std::string_view region) {
  const std::string& d = settings_.delimiter;
  const char first = d[0];
  std::size_t i = 0;
  while (i < region.size()) {
    if (match_ == 0) {
      // Skip quickly to the next possible start of the delimiter.
      const void* hit = std::memchr(region.data() + i, first, region.size() - i);
      if (!hit) return std::string_view::npos;
      i = static_cast<const char*>(hit) - region.data();
    }
    const char c = region[i];
    while (match_ > 0 && c != d[match_]) match_ = failure_[match_ - 1];
    if (c == d[match_]) ++match_;
    ++i;
    if (match_ == d.size()) return i;
  }
  return std::string_view::npos;
}

std::size_t BlockFramer::Feed(std::string_view bytes, Clock::time_point now, Sink& sink,
                              std::size_t maxBlocks) {
  std::size_t made = 0;
  if (maxBlocks == 0) return 0;
  // Tested before the bytes are looked at, so bytes that come too late begin a new block.
  if (auto deadline = Deadline(); deadline && now >= *deadline) {
    EndBlock({}, match_, Cut::kTime, sink);
    if (++made == maxBlocks) return 0;
  }
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    if (!HasPartial()) firstByte_ = now;
    const std::size_t room = settings_.maxBytes - PartialSize();
    std::string_view region = bytes.substr(pos, room);
    // Saved now because FindDelimiterEnd changes match_.
    const std::size_t held = match_;
    if (!settings_.delimiter.empty()) {
      // Searched before the size test, so a delimiter that completes exactly at maxBytes still
      // ends the block as kDelimiter.
      const std::size_t end = FindDelimiterEnd(region);
      if (end != std::string_view::npos) {
        EndBlock(region.substr(0, end), held, Cut::kDelimiter, sink);
        pos += end;
        if (++made == maxBlocks) return pos;
        continue;
      }
    }
    pos += region.size();
    if (region.size() == room) {
      EndBlock(region, held, Cut::kSize, sink);
      if (++made == maxBlocks) return pos;
    } else {
      Emit(region, held, match_, sink);
    }
  }
  // Only a timeout of 0 fires here, on a block begun in this call, whose deadline is now itself.
  if (auto deadline = Deadline(); deadline && now >= *deadline) {
    EndBlock({}, match_, Cut::kTime, sink);
  }
  return pos;
}

void BlockFramer::Expire(Clock::time_point now, Sink& sink) {
  if (auto deadline = Deadline(); deadline && now >= *deadline) {
    EndBlock({}, match_, Cut::kTime, sink);
  }
}

void BlockFramer::Flush(Sink& sink) {
  if (HasPartial()) EndBlock({}, match_, Cut::kFlush, sink);
}

// Keeps the partial block's settled bytes in partial_ and adds finished blocks to `out`.
class BlockFramer::BlocksSink final : public Sink {
 public:
  BlocksSink(std::string& partial, Blocks& out) : partial_(partial), out_(out) {}
  void Piece(std::string_view bytes) override { partial_.append(bytes); }
  void End(Cut cut) override {
    // A block that is the first of `out` takes over the partial's storage instead of a copy.
    if (out_.bytes.empty()) {
      out_.bytes.swap(partial_);
    } else {
      out_.bytes.append(partial_);
    }
    partial_.clear();
    // A dropped delimiter with nothing before it gives an empty block, whose end equals the
    // previous one.
    out_.entries.push_back({out_.bytes.size(), cut});
  }

 private:
  std::string& partial_;
  Blocks& out_;
};

std::size_t BlockFramer::Feed(std::string_view bytes, Clock::time_point now, Blocks& out,
                              std::size_t maxBlocks) {
  BlocksSink sink(partial_, out);
  return Feed(bytes, now, sink, maxBlocks);
}

void BlockFramer::Expire(Clock::time_point now, Blocks& out) {
  BlocksSink sink(partial_, out);
  Expire(now, sink);
}

void BlockFramer::Flush(Blocks& out) {
  BlocksSink sink(partial_, out);
  Flush(sink);
}

void BlockFramer::TakeSettled(std::string& out) {
  // Bytes that may begin a delimiter are not in partial_ but held back as match_.
  out.append(partial_);
  // emitted_ is left alone: with maxBytes 10 and 6 bytes taken, 4 more still fill the block.
  partial_.clear();
}
