#pragma once
// Rc / Weak: shared ownership with non-atomic counts, for the immutable parts that elements and
// retained nodes share on the main thread. The counts live in the same allocation as the value
// (one allocation per part), and an Rc of a type that is only declared can be held, copied and
// dropped: the allocation remembers how to destroy its value. Only Rc::make needs the full type.
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "base/src/fatal.h"

namespace vorn {

namespace rc_detail {

struct Header {
  uint32_t strong;
  uint32_t weak;  // weak references, plus one held jointly by all strong references
  void (*destroy)(Header*);
};

inline constexpr size_t kValueOffset = 16;  // values start here; alignments up to 16 are allowed
static_assert(sizeof(Header) <= kValueOffset);

inline void* value_of(Header* h) { return reinterpret_cast<char*>(h) + kValueOffset; }

inline void free_box(Header* h) { ::operator delete(h, std::align_val_t{16}); }

inline void add(uint32_t& count) {
  if (count == UINT32_MAX) fatal("reference count overflow");
  ++count;
}

inline void drop_weak(Header* h) {
  if (--h->weak == 0) free_box(h);
}

inline void drop_strong(Header* h) {
  if (--h->strong != 0) return;
  h->destroy(h);
  drop_weak(h);
}

}  // namespace rc_detail

template <class T>
class Weak;

template <class T>
class Rc {
 public:
  Rc() = default;
  Rc(std::nullptr_t) {}
  Rc(const Rc& other) : h_(other.h_) { if (h_) rc_detail::add(h_->strong); }
  Rc(Rc&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  Rc& operator=(const Rc& other) { Rc(other).swap(*this); return *this; }
  Rc& operator=(Rc&& other) noexcept { Rc(std::move(other)).swap(*this); return *this; }
  ~Rc() { if (h_) rc_detail::drop_strong(h_); }

  template <class... Args>
  static Rc make(Args&&... args) {
    static_assert(alignof(T) <= rc_detail::kValueOffset);
    auto* h = static_cast<rc_detail::Header*>(
        ::operator new(rc_detail::kValueOffset + sizeof(T), std::align_val_t{16}));
    h->strong = 1;
    h->weak = 1;
    h->destroy = [](rc_detail::Header* box) { static_cast<T*>(rc_detail::value_of(box))->~T(); };
    try {
      ::new (rc_detail::value_of(h)) T(std::forward<Args>(args)...);
    } catch (...) {
      rc_detail::free_box(h);
      throw;
    }
    return Rc(h);
  }

  T* get() const { return h_ ? static_cast<T*>(rc_detail::value_of(h_)) : nullptr; }
  T& operator*() const { return *get(); }
  T* operator->() const { return get(); }
  explicit operator bool() const { return h_ != nullptr; }

  uint32_t strong_count() const { return h_ ? h_->strong : 0; }
  uint32_t weak_count() const { return h_ ? h_->weak - 1 : 0; }
  // Held only here, with no weak references: safe to write in place.
  bool is_unique() const { return h_ && h_->strong == 1 && h_->weak == 1; }
  bool same(const Rc& other) const { return h_ == other.h_; }
  void reset() { Rc().swap(*this); }
  void swap(Rc& other) noexcept { std::swap(h_, other.h_); }

  friend bool operator==(const Rc& a, const Rc& b) { return a.h_ == b.h_; }

 private:
  friend class Weak<T>;
  explicit Rc(rc_detail::Header* h) : h_(h) {}
  rc_detail::Header* h_ = nullptr;
};

template <class T>
class Weak {
 public:
  Weak() = default;
  explicit Weak(const Rc<T>& strong) : h_(strong.h_) { if (h_) rc_detail::add(h_->weak); }
  Weak(const Weak& other) : h_(other.h_) { if (h_) rc_detail::add(h_->weak); }
  Weak(Weak&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  Weak& operator=(Weak other) noexcept { std::swap(h_, other.h_); return *this; }
  ~Weak() { if (h_) rc_detail::drop_weak(h_); }

  Rc<T> upgrade() const {
    if (!h_ || h_->strong == 0) return {};
    rc_detail::add(h_->strong);
    return Rc<T>(h_);
  }
  bool expired() const { return !h_ || h_->strong == 0; }

 private:
  rc_detail::Header* h_ = nullptr;
};

}  // namespace vorn
