#pragma once
// ChildList: the layout store's flat list of child slot ids. Growing it with `resize` leaves
// the new entries as the buffer already holds them instead of zeroing them, so a block of child
// lists known to stand in the buffer from an earlier flatten (see
// `LayoutStore::keep_run_children`) is taken without a write.
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace vorn_layout::store {

template <class T>
struct LeavesUnwritten : std::allocator<T> {
  using value_type = T;
  LeavesUnwritten() = default;
  template <class U>
  LeavesUnwritten(const LeavesUnwritten<U>&) {}

  // Default construction, not value construction: an id left as the memory holds it.
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const LeavesUnwritten<U>&) const { return true; }
};

using ChildList = std::vector<uint32_t, LeavesUnwritten<uint32_t>>;

}  // namespace vorn_layout::store
