// BSTR layout: a 32-bit byte count, then the UTF-16 units, then a NUL unit. The BSTR points
// at the first unit, so it reads as a NUL-terminated string as well.
#include "platform/win/oleauto.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/win/text_passes.h"

namespace {

// Distance from the start of the malloc block to the text; free and realloc need the block's
// start, so they step back by this much.
constexpr std::size_t kPrefix = sizeof(std::uint32_t);

// The text must not be null: the count is read from the four bytes before it. Both callers test
// for null first.
std::uint32_t ByteCount(BSTR text) {
  std::uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<const char*>(text) - kPrefix, kPrefix);
  return bytes;
}

}  // namespace

BSTR SysAllocStringLen(const WCHAR* text, UINT length) {
  // The byte count must fit its 32 bits.
  if (length > (std::numeric_limits<std::uint32_t>::max() - sizeof(WCHAR)) / sizeof(WCHAR)) {
    // The longest text let through is 2147483646 units: 4294967292 bytes, or 4294967294 with the
    // NUL.
    return nullptr;
  }
  const std::uint32_t bytes = static_cast<std::uint32_t>(length * sizeof(WCHAR));
  char* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(WCHAR)));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &bytes, kPrefix);
  BSTR text16 = reinterpret_cast<BSTR>(block + kPrefix);
  if (text != nullptr) {
    // Copied by length, so NUL units inside the text are kept.
    std::memcpy(text16, text, bytes);
    CountTextPass(length);
  } else {
    std::memset(text16, 0, bytes);
  }
  // The NUL is not in the stored count: "abc" has a count of 6 in a block of 4 + 6 + 2 bytes.
  text16[length] = 0;
  return text16;
}

BstrBuilder::~BstrBuilder() {
  if (text_ != nullptr) std::free(reinterpret_cast<char*>(text_) - kPrefix);
}

// Grows to exactly the units asked for, plus one for the NUL that capacity_ leaves out. The block
// may move, so pointers from data() do not outlive a growth.
void BstrBuilder::reserve(std::size_t units) {
  if (units <= capacity_) return;
  // The byte count must fit its 32 bits, the NUL after the text included.
  if (units > (std::numeric_limits<std::uint32_t>::max() - sizeof(WCHAR)) / sizeof(WCHAR)) {
    throw std::bad_alloc();
  }
  char* old = text_ != nullptr ? reinterpret_cast<char*>(text_) - kPrefix : nullptr;
  char* block = static_cast<char*>(std::realloc(old, kPrefix + (units + 1) * sizeof(WCHAR)));
  // The members are still unchanged here, so the old block stays owned and intact when realloc
  // fails.
  if (block == nullptr) throw std::bad_alloc();
  text_ = reinterpret_cast<WCHAR*>(block + kPrefix);
  capacity_ = units;
}

void BstrBuilder::resize(std::size_t units) {
  reserve(units);
  // A smaller size keeps the storage, so DecodeUtf8 can ask for the worst case and then cut back.
  size_ = units;
}

void BstrBuilder::append(const WCHAR* text, std::size_t units) {
  reserve(size_ + units);
  std::memcpy(text_ + size_, text, units * sizeof(WCHAR));
  size_ += units;
}

BSTR BstrBuilder::Release() {
  // Gives a builder that never had storage a block, so its result is an empty BSTR and not null.
  if (text_ == nullptr) reserve(1);
  const std::uint32_t bytes = static_cast<std::uint32_t>(size_ * sizeof(WCHAR));
  // The count is written only here; until now the prefix holds nothing meaningful.
  std::memcpy(reinterpret_cast<char*>(text_) - kPrefix, &bytes, kPrefix);
  text_[size_] = 0;
  BSTR text = text_;
  // Ownership passes to the caller, so the destructor must no longer see the block.
  text_ = nullptr;
  size_ = capacity_ = 0;
  return text;
}

BSTR SysAllocString(const WCHAR* text) {
  if (text == nullptr) return nullptr;
  std::size_t length = 0;
  while (text[length] != 0) ++length;
  if (length > std::numeric_limits<UINT>::max()) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(length));
}

BSTR SysAllocStringView(std::u16string_view text) {
  if (text.size() > std::numeric_limits<UINT>::max()) return nullptr;
  return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

void SysFreeString(BSTR text) {
  if (text != nullptr) std::free(reinterpret_cast<char*>(text) - kPrefix);
}

UINT SysStringLen(BSTR text) {
  return text == nullptr ? 0 : ByteCount(text) / sizeof(WCHAR);
}

UINT SysStringByteLen(BSTR text) {
  return text == nullptr ? 0 : ByteCount(text);
}
