#pragma once
// BlockPool<Size>: freed blocks of one size kept for the next allocation of that size, per
// thread, for records that are made and dropped by the thousand every frame (the text record of
// each text element). A view build takes its blocks back from what the previous frame's tree
// left, instead of going through the general allocator for each.
//
// Blocks are 16-byte aligned. A thread's pool keeps at most 64 MiB of blocks of one size (the
// records of a tree of a hundred thousand text elements fit); beyond that a block goes back to
// the allocator. A block freed on another thread joins that thread's pool. When a thread ends
// its pool is emptied, and blocks freed after that (by objects destroyed later at exit) go
// straight back to the allocator. Under AddressSanitizer a waiting block is poisoned, so a use
// after free is still reported.
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace vorn {

template <std::size_t Size>
class BlockPool {
 public:
  static constexpr std::size_t kKept = (std::size_t{64} << 20) / Size;
  static constexpr std::align_val_t kAlign{16};

  static void* take() {
    State& s = state();
    if (s.count != 0) {
      void* block = s.blocks[--s.count];
      ASAN_UNPOISON_MEMORY_REGION(block, Size);
      return block;
    }
    return ::operator new(Size, kAlign);
  }

  static void give(void* block) {
    State& s = state();
    if (s.closed || s.count >= kKept || (s.count == s.capacity && !grow(s))) {
      ::operator delete(block, kAlign);
      return;
    }
    s.blocks[s.count++] = block;
    ASAN_POISON_MEMORY_REGION(block, Size);
    static thread_local Closer closer;  // empties the pool when the thread ends
  }

 private:
  // The waiting blocks' addresses sit in one array rather than in a list threaded through the
  // blocks: taking a block reads the array, not the block, whose memory has usually left the
  // cache since it was freed (a list would make every take wait for the block before it).
  // Trivially destructible, so it stays usable while the thread's other objects are destroyed.
  struct State {
    void** blocks = nullptr;
    std::size_t count = 0;
    std::size_t capacity = 0;
    bool closed = false;
  };
  struct Closer {
    ~Closer() {
      State& s = state();
      s.closed = true;
      while (s.count != 0) {
        void* block = s.blocks[--s.count];
        ASAN_UNPOISON_MEMORY_REGION(block, Size);
        ::operator delete(block, kAlign);
      }
      std::free(s.blocks);
      s.blocks = nullptr;
      s.capacity = 0;
    }
  };
  // Room for more waiting blocks; false when the array cannot grow (the block is not kept).
  static bool grow(State& s) {
    const std::size_t capacity = std::min(kKept, std::max<std::size_t>(64, s.capacity * 2));
    void* grown = std::realloc(s.blocks, capacity * sizeof(void*));
    if (grown == nullptr) return false;
    s.blocks = static_cast<void**>(grown);
    s.capacity = capacity;
    return true;
  }
  static State& state() {
    static thread_local State s;
    return s;
  }
};

}  // namespace vorn
