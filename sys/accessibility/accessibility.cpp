/*
 * Keeps one process-wide answer and a count of the questions in atomics, so threads need no lock.
 * Relaxed order is enough because neither value publishes other data.
 */
#include "sys/accessibility/accessibility.h"

#include <atomic>

namespace sys::accessibility {
namespace {
std::atomic<bool> trusted{false};
std::atomic<uint64_t> asked{0};
}  // namespace

bool is_process_trusted() {
  asked.fetch_add(1, std::memory_order_relaxed);
  return trusted.load(std::memory_order_relaxed);
}

void set_trusted(bool value) { trusted.store(value, std::memory_order_relaxed); }

uint64_t questions_asked() { return asked.load(std::memory_order_relaxed); }

}  // namespace sys::accessibility
