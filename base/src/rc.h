#pragma once
// Rc / Weak: shared ownership with non-atomic counts, for the immutable parts that elements and
// retained nodes share on the main thread. The counts live in the same allocation as the value
// (one allocation per part), and an Rc of a type that is only declared can be held, copied and
// dropped: the allocation remembers how to destroy its value. Only Rc::make needs the full type.
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "base/src/block_pool.h"
#include "base/src/fatal.h"

namespace vorn {

namespace rc_detail {

struct Header;

// How an allocation ends: `destroy` ends the value when the last strong reference goes, `free`
// gives the memory back when the last weak one does.
struct Ops {
  void (*destroy)(Header*);
  void (*free)(Header*);
};

struct Header {
  uint32_t strong;
  uint32_t weak;  // weak references, plus one held jointly by all strong references
  const Ops* ops;
};

inline constexpr size_t kValueOffset = 16;  // values start here; alignments up to 16 are allowed
static_assert(sizeof(Header) <= kValueOffset);

inline void* value_of(Header* h) { return reinterpret_cast<char*>(h) + kValueOffset; }

inline void free_box(Header* h) { ::operator delete(h, std::align_val_t{16}); }

// A type opts into pooled allocations by declaring `static constexpr bool kPooledRc = true`, or,
// when it cannot declare members (a library type), by a specialisation of `kPooledRcFor` seen
// before its first Rc::make: its allocations come from and return to a BlockPool of their size.
template <class T>
inline constexpr bool kPooledRcFor = false;

template <class T>
concept PooledRc = kPooledRcFor<T> || requires { requires T::kPooledRc; };

template <class T>
Header* allocate() {
  constexpr size_t size = kValueOffset + sizeof(T);
  if constexpr (PooledRc<T>) return static_cast<Header*>(BlockPool<size>::take());
  else return static_cast<Header*>(::operator new(size, std::align_val_t{16}));
}

template <class T>
inline constexpr Ops kOps{
    [](Header* h) { static_cast<T*>(value_of(h))->~T(); },
    [](Header* h) {
      if constexpr (PooledRc<T>) BlockPool<kValueOffset + sizeof(T)>::give(h);
      else free_box(h);
    },
};

inline void add(uint32_t& count) {
  if (count == UINT32_MAX) fatal("reference count overflow");
  ++count;
}

inline void drop_weak(Header* h) {
  if (--h->weak == 0) h->ops->free(h);
}

inline void drop_strong(Header* h) {
  if (--h->strong != 0) return;
  h->ops->destroy(h);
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
    rc_detail::Header* h = rc_detail::allocate<T>();
    h->strong = 1;
    h->weak = 1;
    h->ops = &rc_detail::kOps<T>;
    try {
      ::new (rc_detail::value_of(h)) T(std::forward<Args>(args)...);
    } catch (...) {
      rc_detail::kOps<T>.free(h);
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
