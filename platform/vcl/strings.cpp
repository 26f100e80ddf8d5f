/*
 * Keeps the texts of a list back to back in a few large chunks, with one small entry per text that
 * records its chunk and where it begins. No length is stored: a text ends where the next entry of
 * its chunk begins. Texts are therefore only appended, and each entry must be filled before the
 * next one is made.
 */
#include <algorithm>

#include "platform/vcl/stdctrls.h"
#include "platform/win/codepage.h"
#include "platform/win/text_passes.h"

namespace {

[[noreturn]] void OutOfBounds(int index) {
  throw EComponentError("list index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace

namespace {
// Chunks double from small to this size, so that short lists stay small too.
constexpr std::size_t kFirstChunk = 256;
constexpr std::size_t kLargestChunk = 1 << 20;
}  // namespace

std::string_view TStrings::View(int index) const {
  if (index < 0 || index >= Count()) OutOfBounds(index);
  const std::size_t i = static_cast<std::size_t>(index);
  const Entry& e = entries_[i];
  const std::string& chunk = chunks_[e.chunk];
  // With "ab" and "cde" in one chunk, the entries begin at 0 and 2: the first text ends at 2, the
  // last at the chunk's size, 5.
  const std::size_t end = i + 1 < entries_.size() && entries_[i + 1].chunk == e.chunk
                              ? entries_[i + 1].begin
                              : chunk.size();
  return std::string_view(chunk).substr(e.begin, end - e.begin);
}

std::string TStrings::Strings(int index) const {
  return std::string(View(index));
}

// Records the entry at the chunk's present end and returns the chunk; the caller must append the
// text at once, and no more than `room`, so that the chunk need not reallocate.
std::string& TStrings::NewEntry(std::size_t room) {
  if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < room) {
    const std::size_t size =
        chunks_.empty() ? kFirstChunk : std::min(2 * chunks_.back().capacity(), kLargestChunk);
    // A text longer than the doubled size gets a chunk reserved for its full length.
    chunks_.emplace_back().reserve(std::max(size, room));
  }
  std::string& chunk = chunks_.back();
  entries_.push_back(
      {static_cast<std::uint32_t>(chunks_.size() - 1), static_cast<std::uint32_t>(chunk.size())});
  return chunk;
}

void TStrings::Append(std::string_view text) {
  NewEntry(text.size()).append(text);
  CountTextPass(text.size());
}

int TStrings::Add(std::string_view text) {
  Append(text);
  if (OnChange) OnChange();
  return Count() - 1;
}

int TStrings::AddWide(std::u16string_view wide) {
  // Converted straight into the list's own storage, with room made for the longest outcome.
  AppendWideAsAnsi(wide, NewEntry(AnsiRoomFor(wide.size())));
  if (OnChange) OnChange();
  return Count() - 1;
}

void TStrings::Clear() {
  chunks_.clear();
  entries_.clear();
  if (OnChange) OnChange();
}

void TStrings::Assign(const std::vector<std::string>& items) {
  chunks_.clear();
  entries_.clear();
  // Append does not notify, so OnChange runs once for the whole list, not once an item.
  for (const std::string& item : items) Append(item);
  if (OnChange) OnChange();
}
