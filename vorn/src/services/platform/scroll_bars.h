#pragma once
// The scroll-bar settings a view is built under. The measurement hands its window's settings to
// the memo scope, whose key reads them, so a memo built under other scroll-bar settings is never
// taken for one built under these.
#include <array>
#include <cstdint>
#include <optional>

namespace vorn::platform::scroll_bars {

// The system's scroll-bar preferences: three one-byte settings.
struct SystemScrollBars {
  std::array<uint8_t, 3> bytes{};
  friend bool operator==(const SystemScrollBars&, const SystemScrollBars&) = default;
};

struct ViewScope {
  SystemScrollBars settings;
  uint64_t host = 0;  // the scroll-bar host id of the runtime that builds the view
};

}  // namespace vorn::platform::scroll_bars
