#pragma once
// Owned<T>: an optional, exclusively owned value held through a pointer, for rare element parts
// whose types live elsewhere (animation specs, sticky headers, input descriptions). The value
// carries its own destroy, copy and compare operations, so an element can hold, copy and compare
// an Owned<T> where T is only declared; only Owned<T>::make needs the full type.
#include <concepts>
#include <utility>

namespace vorn::el {

template <class T>
class Owned {
 public:
  Owned() = default;
  Owned(const Owned& other) : ptr_(other.ptr_ ? other.ops_->clone(other.ptr_) : nullptr), ops_(other.ops_) {}
  Owned(Owned&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)), ops_(other.ops_) {}
  Owned& operator=(Owned other) noexcept {
    std::swap(ptr_, other.ptr_);
    std::swap(ops_, other.ops_);
    return *this;
  }
  ~Owned() { if (ptr_) ops_->destroy(ptr_); }

  template <class... Args>
  static Owned make(Args&&... args) {
    static constexpr Ops ops{
        [](T* p) { delete p; },
        [](const T* p) { return new T(*p); },
        [](const T& a, const T& b) {
          if constexpr (std::equality_comparable<T>) return bool(a == b);
          else return &a == &b;  // no value equality: only the same object matches
        },
    };
    Owned out;
    out.ptr_ = new T(std::forward<Args>(args)...);
    out.ops_ = &ops;
    return out;
  }

  explicit operator bool() const { return ptr_ != nullptr; }
  T* get() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  T* operator->() const { return ptr_; }
  void reset() { Owned().swap_with(*this); }

  // Compared by value: both absent, or both present and equal.
  friend bool operator==(const Owned& a, const Owned& b) {
    if (!a.ptr_ || !b.ptr_) return !a.ptr_ && !b.ptr_;
    return a.ops_->equal(*a.ptr_, *b.ptr_);
  }

 private:
  struct Ops {
    void (*destroy)(T*);
    T* (*clone)(const T*);
    bool (*equal)(const T&, const T&);
  };
  void swap_with(Owned& other) {
    std::swap(ptr_, other.ptr_);
    std::swap(ops_, other.ops_);
  }
  T* ptr_ = nullptr;
  const Ops* ops_ = nullptr;
};

}  // namespace vorn::el
