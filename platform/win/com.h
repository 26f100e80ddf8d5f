// COM interfaces: identities, owning pointers and the reference counting of implementations.
#pragma once

#include <atomic>
#include <cstring>
#include <utility>

#include "platform/win/types.h"

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
  friend bool operator==(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
  }
};
using IID = GUID;

// Every interface declares `static constexpr IID iid`.
struct IUnknown {
  static constexpr IID iid{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  virtual HRESULT QueryInterface(const IID& riid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

// Owning interface pointer: releases on every path.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a new reference.
  explicit ComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~ComPtr() { Reset(); }

  // Adopts a reference the caller already owns.
  static ComPtr Attach(T* p) {
    ComPtr r;
    r.p_ = p;
    return r;
  }
  T* Detach() { return std::exchange(p_, nullptr); }
  void Reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out parameters: releases the current one first.
  T** Put() {
    Reset();
    return &p_;
  }

  template <class U>
  ComPtr<U> As() const {
    ComPtr<U> r;
    if (p_) p_->QueryInterface(U::iid, reinterpret_cast<void**>(r.Put()));
    return r;
  }

 private:
  T* p_ = nullptr;
};

// Thread-safe reference count for implementations, which delete themselves when Sub() gives 0.
class RefCount {
 public:
  ULONG Add() { return ++n_; }
  // Returns the new count.
  ULONG Sub() { return --n_; }

 private:
  std::atomic<ULONG> n_{1};
};

// The IUnknown part of an object that implements the interfaces `First` and `Rest`:
// QueryInterface gives each of them (IUnknown through `First`) with a new reference, and the
// last Release deletes the object. It starts with one reference, owned by its creator.
template <class First, class... Rest>
class ComObject : public First, public Rest... {
 public:
  HRESULT QueryInterface(const IID& riid, void** object) override {
    if (!object) return E_POINTER;
    *object = riid == IUnknown::iid ? static_cast<First*>(this) : Find<First, Rest...>(riid);
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return refs_.Add(); }
  ULONG Release() override {
    const ULONG n = refs_.Sub();
    if (n == 0) delete this;
    return n;
  }

 protected:
  ComObject() = default;
  // Virtual, so that the last Release deletes the whole object; the object's own destructor
  // may stay private.
  virtual ~ComObject() = default;

 private:
  template <class... Is>
  void* Find(const IID& riid) {
    void* found = nullptr;
    (void)((riid == Is::iid ? (found = static_cast<Is*>(this), true) : false) || ...);
    return found;
  }

  RefCount refs_;
};
