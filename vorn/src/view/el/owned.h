#pragma once
// Owned<T>: an optional, exclusively owned value held through a pointer, for rare element parts
// whose types live elsewhere (animation specs, sticky headers, input descriptions). The value
// carries its own destroy, copy and compare operations, so an element can hold, copy and compare
// an Owned<T> where T is only declared; only Owned<T>::make needs the full type.
//
// The operations sit in a small header just before the value, in the same allocation, so an
// Owned<T> is one pointer: an element holds several, and moving an element moves each of them.
#include <concepts>
#include <cstddef>
#include <new>
#include <utility>

namespace vorn::el {

template <class T>
class Owned {
 public:
  Owned() = default;
  Owned(const Owned& other) : ptr_(other.ptr_ ? ops_of(other.ptr_)->clone(other.ptr_) : nullptr) {}
  Owned(Owned&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  Owned& operator=(Owned other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~Owned() { if (ptr_) ops_of(ptr_)->destroy(ptr_); }

  template <class... Args>
  static Owned make(Args&&... args) {
    Owned out;
    out.ptr_ = allocate(std::forward<Args>(args)...);
    return out;
  }

  explicit operator bool() const { return ptr_ != nullptr; }
  // Const as the value is: an Owned is copied by value, so reading one through a const path
  // (a shared element part, say) must not hand out a way to write it.
  T* get() { return ptr_; }
  const T* get() const { return ptr_; }
  T& operator*() { return *ptr_; }
  const T& operator*() const { return *ptr_; }
  T* operator->() { return ptr_; }
  const T* operator->() const { return ptr_; }
  void reset() { Owned().swap_with(*this); }

  // Compared by value: both absent, or both present and equal.
  friend bool operator==(const Owned& a, const Owned& b) {
    if (!a.ptr_ || !b.ptr_) return !a.ptr_ && !b.ptr_;
    return ops_of(a.ptr_)->equal(*a.ptr_, *b.ptr_);
  }

 private:
  struct Ops {
    void (*destroy)(T*);
    T* (*clone)(const T*);
    bool (*equal)(const T&, const T&);
  };
  // The header before the value: the operations, padded so that the value keeps the
  // allocation's alignment.
  static constexpr std::size_t kHeader = 16;
  static constexpr std::align_val_t kAlign{16};

  static const Ops* ops_of(const T* value) {
    return *reinterpret_cast<const Ops* const*>(reinterpret_cast<const char*>(value) - kHeader);
  }

  template <class... Args>
  static T* allocate(Args&&... args) {
    static_assert(alignof(T) <= kHeader);
    static constexpr Ops ops{
        [](T* p) {
          p->~T();
          ::operator delete(reinterpret_cast<char*>(p) - kHeader, kAlign);
        },
        [](const T* p) { return allocate(*p); },
        [](const T& a, const T& b) {
          if constexpr (std::equality_comparable<T>) return bool(a == b);
          else return &a == &b;  // no value equality: only the same object matches
        },
    };
    char* block = static_cast<char*>(::operator new(kHeader + sizeof(T), kAlign));
    *reinterpret_cast<const Ops**>(block) = &ops;
    try {
      return ::new (block + kHeader) T(std::forward<Args>(args)...);
    } catch (...) {
      ::operator delete(block, kAlign);
      throw;
    }
  }

  void swap_with(Owned& other) { std::swap(ptr_, other.ptr_); }
  T* ptr_ = nullptr;
};

}  // namespace vorn::el
