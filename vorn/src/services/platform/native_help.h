#pragma once
// A window's help texts as the desktop's tool tips. The host syncs the runtime's help regions after
// every frame; only regions that really changed (after snapping to device pixels) are removed or
// added, so tips that stay keep their tags and their hover timers.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sys/native_ui/tool_tip_view.h"

namespace vorn::platform::help {

// A wanted region: left, top, right, bottom in window points, and its text.
struct HelpRegion {
  std::array<float, 4> rect{};
  std::string text;
};

// An installed tip.
struct Region {
  std::string text;
  std::array<float, 4> rect{};  // snapped
  int64_t tag = 0;
};

struct Matches {
  std::vector<bool> wanted;     // per wanted region: an identical installed one was kept for it
  std::vector<bool> installed;  // per installed region: it was matched
};

// Matches wanted regions in order to the first unmatched identical installed region.
Matches diff(const std::vector<Region>& installed, const std::vector<HelpRegion>& wanted);

// Every coordinate to the device pixel grid (half away from zero); regions left empty are dropped.
std::vector<HelpRegion> snap(const std::vector<HelpRegion>& wanted, float scale);

class NativeHelp {
 public:
  NativeHelp() = default;
  NativeHelp(const NativeHelp&) = delete;
  NativeHelp& operator=(const NativeHelp&) = delete;
  ~NativeHelp();

  // What one sync did, for tests and the probe.
  struct Change {
    std::vector<int64_t> removed;
    std::vector<Region> added;
  };
  // Brings `view`'s tips in line with `wanted` at the window's `scale`. Without a view nothing
  // changes, and the next sync tries again.
  Change sync(std::shared_ptr<sys::native_ui::ToolTipView> view, float scale, const std::vector<HelpRegion>& wanted);
  const std::vector<Region>& regions() const { return regions_; }

 private:
  std::vector<Region> regions_;
  std::shared_ptr<sys::native_ui::ToolTipView> view_;
};

}  // namespace vorn::platform::help
