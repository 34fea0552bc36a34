/*
 * Draws each id with one relaxed atomic increment, so concurrent callers get different ids.
 */
#include "vorn/src/engine/runtime/system_settings.h"

#include <atomic>

namespace vorn::runtime::system_settings {

uint64_t next_scroll_bar_host_id() {
  static std::atomic<uint64_t> counter{1};
  return counter.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace vorn::runtime::system_settings
