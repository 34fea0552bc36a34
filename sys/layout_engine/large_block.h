#pragma once
// An allocator for the few blocks a layout makes that grow with the number of boxes: a store's
// slot array, a wide container's item tables. The C library maps a large block afresh and hands
// its pages back when it is freed (blocks of 32 MiB and more always; smaller ones where freeing
// leaves the top of the heap larger than it keeps), so the next such block first-touches every
// page again: on a virtual machine each fault of a 4 KiB page costs tens of microseconds, about
// half a second for a store of 200,000 slots. Blocks of 4 MiB and more are mapped here on huge
// pages where the system offers them (2 MiB a fault); smaller ones come from the usual heap.
#include <cstddef>
#include <memory>
#include <new>

namespace layout_engine {

// Blocks of at least this many bytes are mapped on huge pages.
inline constexpr size_t kLargeBlockBytes = size_t{4} << 20;

// A mapping of at least `bytes` on huge pages where possible, or nullptr where none is left.
void* map_large_block(size_t bytes);
void unmap_large_block(void* block, size_t bytes);

template <class T>
struct LargeBlockAllocator {
  using value_type = T;
  LargeBlockAllocator() = default;
  template <class U>
  LargeBlockAllocator(const LargeBlockAllocator<U>&) {}

  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    if (n * sizeof(T) < kLargeBlockBytes) return std::allocator<T>{}.allocate(n);
    void* block = map_large_block(n * sizeof(T));
    if (!block) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* p, size_t n) {
    if (n * sizeof(T) < kLargeBlockBytes) return std::allocator<T>{}.deallocate(p, n);
    unmap_large_block(p, n * sizeof(T));
  }
  template <class U>
  bool operator==(const LargeBlockAllocator<U>&) const { return true; }
};

}  // namespace layout_engine
