#pragma once
// Heap allocations of every thread, counted by replacing the global operator new, for benchmarks
// that report how much an iteration allocates. Include it in one source file of a benchmark
// program only: the replacement is the program's.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace vorn::bench {
inline std::atomic<std::uint64_t> allocations{0};
}  // namespace vorn::bench

// The pair below is malloc and free underneath, which the compiler cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  vorn::bench::allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
