#pragma once
// The desktop of a headless run: virtual displays (from the input script, else one default
// display) and the script's pointer. It answers where a window goes when it asks to be placed,
// where it opens, which display lies under a pixel, and how pixels turn back into points.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "vorn/src/app/builder/once_slot.h"
#include "vorn/src/app/builder/place_request.h"
#include "vorn/src/core/dev_options/args.h"
#include "vorn/src/engine/windowing/erased_window.h"

namespace vorn::desktop::displays {

struct Frame {
  double x = 0, y = 0, width = 0, height = 0;  // points
  friend bool operator==(Frame, Frame) = default;
};

struct VirtualDisplay {
  Frame frame;
  double scale = 1;  // pixels per point
  uint32_t id = 0;
  bool primary = false;
  friend bool operator==(const VirtualDisplay&, const VirtualDisplay&) = default;
};

struct PixelPoint {
  int32_t x = 0, y = 0;
};

struct Placed {
  uint32_t display = 0;
  float x = 0, y = 0, width = 0, height = 0;  // points
  friend bool operator==(Placed, Placed) = default;
};

struct VirtualDesktop {
  std::optional<std::array<double, 2>> pointer;  // points
  std::vector<VirtualDisplay> displays_;          // never empty once built

  // Reads "displays" and "pointer" when the script is an object; otherwise one default display
  // of `size` points (1920 by 1080 pixels at `scale` without it). The error is the script's.
  static std::expected<VirtualDesktop, std::string> from_script_sized(const nlohmann::json* script,
                                                                      std::optional<std::array<double, 2>> size,
                                                                      double scale);

  const VirtualDisplay& display_at(std::optional<PixelPoint> position) const;
  Placed place(const windows::PlaceRequest& request, float width, float height) const;
  Placed open_at(std::optional<PixelPoint> position, float width, float height) const;
  std::array<float, 2> to_points(int32_t x, int32_t y) const;
  // The displays as the window-spec builder takes them.
  std::vector<windows::Display> displays() const;

 private:
  const VirtualDisplay& primary() const;
};

}  // namespace vorn::desktop::displays

namespace vorn::tooling {

// The run's desktop from the options (scale, and with `--desktop` a size hint from `--size` or
// the backdrop image) and the script. Every failure ends the run (exit status 2).
desktop::displays::VirtualDesktop desktop(const args::Args& options, const nlohmann::json* script);

// The application identifier framework preferences are kept under. Nothing in this program fills
// it, so `app_id` answers none and its caller falls back to its own default.
inline app::OnceSlot<std::string> APP_ID;
inline std::optional<std::string> app_id() { return APP_ID.get(); }

}  // namespace vorn::tooling
