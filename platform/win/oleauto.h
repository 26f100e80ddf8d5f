// OLE automation strings: length-prefixed, NUL-terminated UTF-16. A null BSTR reads as empty.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/win/types.h"

using BSTR = WCHAR*;

BSTR SysAllocString(const WCHAR* text);                  // null text gives null
BSTR SysAllocStringLen(const WCHAR* text, UINT length);  // text may be null: zero-filled
void SysFreeString(BSTR text);                           // null is fine
UINT SysStringLen(BSTR text);                            // UTF-16 units, 0 for null
UINT SysStringByteLen(BSTR text);

// Convenience: a BSTR from a UTF-16 view.
BSTR SysAllocStringView(std::u16string_view text);

// A BSTR written in place: text is appended to the storage the BSTR will have, and Release
// hands it out as it is, so that text made for a BSTR (decoded bytes, say) is not copied again.
// Its members are named as std::u16string's, for code written for both.
class BstrBuilder {
 public:
  using value_type = WCHAR;
  BstrBuilder() = default;
  ~BstrBuilder();  // frees what was not released
  BstrBuilder(const BstrBuilder&) = delete;
  BstrBuilder& operator=(const BstrBuilder&) = delete;

  std::size_t size() const { return size_; }
  WCHAR* data() { return text_; }
  void reserve(std::size_t units);
  // New units are left unwritten, for the caller to write.
  void resize(std::size_t units);
  void append(const WCHAR* text, std::size_t units);
  template <class It>
  void append(It first, It last) {
    reserve(size_ + static_cast<std::size_t>(last - first));
    for (; first != last; ++first) text_[size_++] = static_cast<WCHAR>(*first);
  }
  void push_back(WCHAR unit) {
    if (size_ == capacity_) reserve(2 * capacity_ + 16);
    text_[size_++] = unit;
  }
  // The text as a BSTR (the caller frees it); the builder is empty afterwards. Like
  // std::u16string, the builder throws std::bad_alloc when it cannot have the storage.
  BSTR Release();

 private:
  WCHAR* text_ = nullptr;  // just after the room for the byte count
  std::size_t size_ = 0, capacity_ = 0;
};

// Owns one BSTR and frees it on every path out of its scope.
class BstrHolder {
 public:
  BstrHolder() = default;
  explicit BstrHolder(BSTR text) : text_(text) {}
  ~BstrHolder() { SysFreeString(text_); }
  BstrHolder(const BstrHolder&) = delete;
  BstrHolder& operator=(const BstrHolder&) = delete;
  // For out parameters: frees the one held first.
  BSTR* Put() {
    Free();
    return &text_;
  }
  BSTR Get() const { return text_; }
  void Free() {
    SysFreeString(text_);
    text_ = nullptr;
  }

 private:
  BSTR text_ = nullptr;
};
