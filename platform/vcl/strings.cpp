#include "platform/vcl/stdctrls.h"

namespace {

[[noreturn]] void OutOfBounds(int index) {
  throw EComponentError("list index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace

std::string_view TStrings::View(int index) const {
  if (index < 0 || index >= Count()) OutOfBounds(index);
  const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
  return std::string_view(text_).substr(begin, ends_[index] - begin);
}

std::string TStrings::Strings(int index) const {
  return std::string(View(index));
}

int TStrings::Add(std::string_view text) {
  text_.append(text);
  ends_.push_back(text_.size());
  if (OnChange) OnChange();
  return Count() - 1;
}

void TStrings::Clear() {
  text_.clear();
  ends_.clear();
  if (OnChange) OnChange();
}

void TStrings::Assign(const std::vector<std::string>& items) {
  text_.clear();
  ends_.clear();
  for (const std::string& item : items) {
    text_.append(item);
    ends_.push_back(text_.size());
  }
  if (OnChange) OnChange();
}
