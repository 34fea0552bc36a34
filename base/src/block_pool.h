#pragma once
// BlockPool<Size>: freed blocks of one size kept for the next allocation of that size, per
// thread, for records that are made and dropped by the thousand every frame (the text record of
// each text element). A view build takes its blocks back from what the previous frame's tree
// left, instead of going through the general allocator for each.
//
// Blocks are 16-byte aligned. A thread's pool keeps at most 16 MiB of blocks of one size (a tree
// of ten thousand text elements fits); beyond that a block goes back to the allocator. A block
// freed on another thread joins that thread's pool. When a thread ends its pool is emptied, and
// blocks freed after that (by objects destroyed later at exit) go straight back to the
// allocator. Under AddressSanitizer a waiting block is poisoned past its list link, so a use
// after free is still reported.
#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <new>

namespace vorn {

template <std::size_t Size>
class BlockPool {
 public:
  static constexpr std::size_t kKept = (std::size_t{16} << 20) / Size;
  static constexpr std::align_val_t kAlign{16};

  static void* take() {
    State& s = state();
    if (Free* block = s.head) {
      s.head = block->next;
      --s.count;
      ASAN_UNPOISON_MEMORY_REGION(block, Size);
      return block;
    }
    return ::operator new(Size, kAlign);
  }

  static void give(void* block) {
    State& s = state();
    if (s.closed || s.count >= kKept) {
      ::operator delete(block, kAlign);
      return;
    }
    s.head = ::new (block) Free{s.head};
    ++s.count;
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + sizeof(Free), Size - sizeof(Free));
    static thread_local Closer closer;  // empties the pool when the thread ends
  }

 private:
  static_assert(Size >= sizeof(void*));
  struct Free {
    Free* next;
  };
  // Trivially destructible, so it stays usable while the thread's other objects are destroyed.
  struct State {
    Free* head = nullptr;
    std::size_t count = 0;
    bool closed = false;
  };
  struct Closer {
    ~Closer() {
      State& s = state();
      s.closed = true;
      while (Free* block = s.head) {
        s.head = block->next;
        ASAN_UNPOISON_MEMORY_REGION(block, Size);
        ::operator delete(block, kAlign);
      }
      s.count = 0;
    }
  };
  static State& state() {
    static thread_local State s;
    return s;
  }
};

}  // namespace vorn
