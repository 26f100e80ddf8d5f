#include "device/engine/block_framer.h"

#include <algorithm>
#include <cstring>

void BlockFramer::Reset(const BlockSettings& s) {
  pending_.reset();
  partial_.clear();
  taken_ = 0;
  match_ = 0;
  settings_ = s;
  if (settings_.maxBytes == 0) settings_.maxBytes = 1;
  const std::string& d = settings_.delimiter;
  failure_.assign(d.size(), 0);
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
    pending_ = s;
  }
}

void BlockFramer::ApplyPending() {
  if (pending_) {
    BlockSettings s = std::move(*pending_);
    Reset(s);
  }
}

std::optional<BlockFramer::Clock::time_point> BlockFramer::Deadline() const {
  if (!HasPartial() || settings_.timeoutMs < 0) return std::nullopt;
  return firstByte_ + std::chrono::milliseconds(settings_.timeoutMs);
}

void BlockFramer::EndBlock(std::string_view tail, Cut cut, Blocks& out) {
  // A block that is the first of `out` takes over the partial's storage instead of a copy.
  if (out.bytes.empty()) {
    out.bytes.swap(partial_);
  } else {
    out.bytes.append(partial_);
  }
  out.bytes.append(tail);
  if (cut == Cut::kDelimiter && !settings_.includeDelimiter) {
    out.bytes.resize(out.bytes.size() - settings_.delimiter.size());
  }
  out.entries.push_back({out.bytes.size(), cut});
  partial_.clear();
  taken_ = 0;
  match_ = 0;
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

std::size_t BlockFramer::Feed(std::string_view bytes, Clock::time_point now, Blocks& out,
                              std::size_t maxBlocks) {
  std::size_t made = 0;
  if (maxBlocks == 0) return 0;
  if (auto deadline = Deadline(); deadline && now >= *deadline) {
    EndBlock({}, Cut::kTime, out);
    if (++made == maxBlocks) return 0;
  }
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    if (!HasPartial()) firstByte_ = now;
    const std::size_t room = settings_.maxBytes - PartialSize();
    std::string_view region = bytes.substr(pos, room);
    if (!settings_.delimiter.empty()) {
      const std::size_t end = FindDelimiterEnd(region);
      if (end != std::string_view::npos) {
        EndBlock(region.substr(0, end), Cut::kDelimiter, out);
        pos += end;
        if (++made == maxBlocks) return pos;
        continue;
      }
    }
    pos += region.size();
    if (region.size() == room) {
      EndBlock(region, Cut::kSize, out);
      if (++made == maxBlocks) return pos;
    } else {
      partial_.append(region);
    }
  }
  if (auto deadline = Deadline(); deadline && now >= *deadline) EndBlock({}, Cut::kTime, out);
  return pos;
}

void BlockFramer::Expire(Clock::time_point now, Blocks& out) {
  if (auto deadline = Deadline(); deadline && now >= *deadline) EndBlock({}, Cut::kTime, out);
}

void BlockFramer::Flush(Blocks& out) {
  if (HasPartial()) EndBlock({}, Cut::kFlush, out);
}

void BlockFramer::TakeSettled(std::string& out) {
  // The last match_ bytes may begin a delimiter (and be dropped with it); the rest are settled.
  const std::size_t settled = partial_.size() - std::min(match_, partial_.size());
  out.append(partial_, 0, settled);
  partial_.erase(0, settled);
  taken_ += settled;
}
