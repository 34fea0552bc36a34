#pragma once
// The scroll-bar settings every measure pass hands to its scroll-bar scope.
#include <array>
#include <cstdint>

namespace vorn::runtime::system_settings {

// Takes the next id of the process-wide counter (1, 2, 3, ... in the order runtimes are built).
uint64_t next_scroll_bar_host_id();

// A window's scroll-bar host: its own id, so that scroll bars of different windows never share
// state, and the style bytes it draws them with.
struct ScrollBarHost {
  uint64_t id = next_scroll_bar_host_id();
  std::array<uint8_t, 3> style{1, 0, 1};
};

}  // namespace vorn::runtime::system_settings
