#pragma once
// Copy-on-write parts of a record (an element, its text record). A record and the copies made
// from it (the retained node made from an element) share these parts; whoever writes first gets
// its own copy, so the other side never sees the change.
#include "base/src/rc.h"

namespace vorn::cold {

namespace detail {
// The part is shared, or seen by weak references: a copy of its own replaces it (the value is
// moved out when only weak references see it).
template <class T>
T& make_unique_copy(Rc<T>& part) {
  if (part.strong_count() == 1) part = Rc<T>::make(std::move(*part));
  else part = Rc<T>::make(*part);
  return *part;
}

// Makes `part` writable: moves the value out of an allocation that only weak references still
// see, deep-copies one that is shared, and leaves a unique one alone. The unique part is what
// nearly every builder writes, so that test stays inline and the copy sits behind a call.
template <class T>
T& make_unique(Rc<T>& part) {
  if (part.is_unique()) return *part;
  return make_unique_copy(part);
}
}  // namespace detail

// An optional shared part: absent means "every field at its default". Readers get a static
// default value instead, so reading never allocates.
template <class T>
class Cold {
 public:
  Cold() = default;

  bool present() const { return static_cast<bool>(part_); }
  const T& get() const { return part_ ? *part_ : default_value(); }
  const T* operator->() const { return &get(); }
  const T& operator*() const { return get(); }
  const Rc<T>& rc() const { return part_; }

  // Created with T's defaults on first write; copied first when shared.
  T& deref_mut() {
    if (!part_) {
      part_ = Rc<T>::make();
      return *part_;
    }
    return detail::make_unique(part_);
  }

  // Same allocation (or both absent): cheap identity test before any field comparison.
  bool same(const Cold& other) const { return part_.same(other.part_); }
  void reset() { part_.reset(); }

  static const T& default_value() {
    static const T value{};
    return value;
  }

 private:
  Rc<T> part_;
};

// A shared part that is always present.
template <class T>
class SharedBox {
 public:
  explicit SharedBox(T value) : part_(Rc<T>::make(std::move(value))) {}

  const T& get() const { return *part_; }
  const T* operator->() const { return part_.get(); }
  const T& operator*() const { return *part_; }
  const Rc<T>& rc() const { return part_; }
  T& deref_mut() { return detail::make_unique(part_); }
  bool same(const SharedBox& other) const { return part_.same(other.part_); }

 private:
  Rc<T> part_;
};

}  // namespace vorn::cold
