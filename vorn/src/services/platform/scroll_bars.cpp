/*
 * Keeps each thread's current scroll-bar settings and host id; `scope` replaces them, and the
 * Scope's destructor restores the previous ones, so scopes nest.
 */
#include "vorn/src/services/platform/scroll_bars.h"

namespace vorn::platform::scroll_bars {

std::optional<ViewScope>& VIEW_SCOPE() {
  thread_local std::optional<ViewScope> cell;
  return cell;
}

Scope::~Scope() { VIEW_SCOPE() = previous_; }

Scope scope(SystemScrollBars settings, uint64_t host) {
  std::optional<ViewScope> previous = VIEW_SCOPE();
  VIEW_SCOPE() = ViewScope{settings, host};
  return Scope(previous);
}

}  // namespace vorn::platform::scroll_bars
