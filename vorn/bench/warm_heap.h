#pragma once
// How a benchmark program treats the allocator. A running window's heap keeps the memory of the
// previous frame's tree; a benchmark that builds and drops a large tree each iteration sees
// glibc hand the freed pages back (trimming the heap, unmapping large blocks) and fault fresh,
// zeroed pages in on the next one, so its figure measures the kernel, and which benchmark pays
// depends on their order. Programs that call `keep_heap_warm` first keep freed memory for reuse.
#include <malloc.h>
#include <sys/resource.h>

namespace vorn::bench {

inline void keep_heap_warm() {
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  mallopt(M_MMAP_THRESHOLD, 512 << 20);
}

// The process's minor page faults so far: pages the kernel handed over, each zeroed first.
inline long page_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

}  // namespace vorn::bench
