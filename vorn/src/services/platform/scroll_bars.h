#pragma once
// The scroll-bar settings in force while a view is built. The measurement opens a scope with the
// window's settings; memo scope keys read them, so a memo built under other scroll-bar settings
// is never taken for one built under these.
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
  uint64_t host = 0;  // the scroll-bar host id of the runtime that opened the scope
};

// This thread's current scope; absent outside a build.
std::optional<ViewScope>& VIEW_SCOPE();

// Holds the scope that was in force before; putting it back when dropped.
class [[nodiscard]] Scope {
 public:
  explicit Scope(std::optional<ViewScope> previous) : previous_(previous) {}
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  ~Scope();

 private:
  std::optional<ViewScope> previous_;
};

Scope scope(SystemScrollBars settings, uint64_t host);

}  // namespace vorn::platform::scroll_bars
