/*
 * Builds the virtual displays and pointer of a run without a screen, then answers placement and
 * coordinate questions from them. Frames are kept in points, and a display's pixel rectangle is
 * its whole frame, origin included, times its own scale, so displays that only touch in points can
 * overlap or leave gaps in pixels. display_at settles such cases for open_at and to_points, while
 * place hands the displays to the platform's placement in bottom-up coordinates. Build the desktop
 * with from_script_sized first: the queries fall back to the first display and need a list that is
 * not empty.
 */
#include "vorn/src/app/desktop/displays.h"

#include "vorn/src/app/desktop/backdrop.h"
#include "vorn/src/services/platform/placement.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <variant>

namespace vorn::desktop::displays {

namespace {

// Left and top edges count as inside, right and bottom edges do not, so displays side by side
// share no point: with one from 0 to 1920, x = 1920 belongs to its neighbour.
bool contains(double x0, double y0, double w, double h, double px, double py) {
  return px >= x0 && py >= y0 && px < x0 + w && py < y0 + h;
}

// The scale multiplies the origin as well as the size: a frame at x = 960 with scale 2 starts at
// pixel 1920.
bool contains_pixel(const VirtualDisplay& d, PixelPoint p) {
  return contains(d.frame.x * d.scale, d.frame.y * d.scale, d.frame.width * d.scale, d.frame.height * d.scale, p.x,
                  p.y);
}

bool contains_point(const VirtualDisplay& d, double x, double y) {
  return contains(d.frame.x, d.frame.y, d.frame.width, d.frame.height, x, y);
}

// Nearest whole number, halves away from zero, saturated to the target type (NaN gives 0).
template <class T>
T nearest(double v) {
  // Only NaN differs from itself. It has to leave here because both range tests below are false
  // for it and the cast would be undefined.
  if (v != v) return 0;
  const double r = std::round(v);
  // The limits are tested before the cast, since converting an out-of-range double to an integer
  // is undefined. For an unsigned target, -3 gives 0.
  if (r <= double(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (r >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(r);
}

std::optional<double> number(const nlohmann::json& v) {
  if (!v.is_number()) return std::nullopt;
  return v.get<double>();
}

}  // namespace

std::expected<VirtualDesktop, std::string> VirtualDesktop::from_script_sized(const nlohmann::json* script,
                                                                             std::optional<std::array<double, 2>> size,
                                                                             double scale) {
  VirtualDesktop d;
  // A given size is already in points; the fallback is in pixels and is divided, so scale 2 gives
  // 960 by 540 points.
  const std::array<double, 2> fallback = size ? *size : std::array<double, 2>{1920 / scale, 1080 / scale};
  d.displays_.push_back(VirtualDisplay{{0, 0, fallback[0], fallback[1]}, scale, 1, true});
  if (!script || !script->is_object()) return d;

  // A script without this key keeps the default display. An empty array is an error, which keeps
  // the list from ever being empty.
  if (auto it = script->find("displays"); it != script->end()) {
    if (!it->is_array()) return std::unexpected(std::string("script: \"displays\" must be an array"));
    if (it->empty()) return std::unexpected(std::string("script: \"displays\" is empty"));
    std::vector<VirtualDisplay> read;
    for (std::size_t i = 0; i < it->size(); ++i) {
      const nlohmann::json& e = (*it)[i];
      const std::string frame_error = fmt::format("script: display {} needs \"frame\": [x, y, width, height]", i);
      if (!e.is_object()) return std::unexpected(frame_error);
      auto f = e.find("frame");
      if (f == e.end() || !f->is_array() || f->size() != 4) return std::unexpected(frame_error);
      std::array<double, 4> v{};
      for (std::size_t k = 0; k < 4; ++k) {
        auto n = number((*f)[k]);
        if (!n) return std::unexpected(frame_error);
        v[k] = *n;
      }
      // Written as a negated test so that NaN fails along with zero and negative sizes.
      if (!(v[2] > 0) || !(v[3] > 0)) return std::unexpected(frame_error);
      // The defaults for an entry: the run's scale, and an id counted from 1, although error
      // messages count displays from 0.
      VirtualDisplay display{{v[0], v[1], v[2], v[3]}, scale, uint32_t(i + 1), false};
      // A null scale counts as absent and keeps the run's scale; any other value that is not a
      // finite number above 0 is an error.
      if (auto s = e.find("scale"); s != e.end() && !s->is_null()) {
        auto n = number(*s);
        if (!n || !(*n > 0) || !std::isfinite(*n)) {
          return std::unexpected(fmt::format("script: display {} \"scale\" must be a number above 0", i));
        }
        display.scale = *n;
      }
      // Unlike a bad scale, an id or primary flag of the wrong type is ignored and the default
      // stays: an id of -4 in the first entry leaves 1.
      if (auto id = e.find("id"); id != e.end() && id->is_number_unsigned()) {
        display.id = static_cast<uint32_t>(id->get<uint64_t>());
      }
      if (auto p = e.find("primary"); p != e.end() && p->is_boolean()) display.primary = p->get<bool>();
      read.push_back(display);
    }
    // The script's displays replace the default one as a whole, and only after each entry has been
    // read without error.
    d.displays_ = std::move(read);
  }
  if (auto it = script->find("pointer"); it != script->end()) {
    if (!it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number()) {
      return std::unexpected(std::string("script: \"pointer\" must be [x, y]"));
    }
    d.pointer = std::array<double, 2>{(*it)[0].get<double>(), (*it)[1].get<double>()};
  }
  return d;
}

// If several displays are marked primary the first wins; if none is, the first in the list stands
// in.
const VirtualDisplay& VirtualDesktop::primary() const {
  for (const VirtualDisplay& d : displays_) {
    if (d.primary) return d;
  }
  return displays_.front();
}

// Take A at x 0, 1000 points wide, scale 2 (pixels 0 to 2000), and B at x 1000, 1000 wide, scale 1
// (pixels 1000 to 2000). Pixel 1500 lies in both, but read as a point it lies only in B, so B is
// chosen. If no point test agrees, the first pixel match is used.
const VirtualDisplay& VirtualDesktop::display_at(std::optional<PixelPoint> position) const {
  if (position) {
    const VirtualDisplay* candidate = nullptr;
    for (const VirtualDisplay& d : displays_) {
      if (contains_pixel(d, *position)) {
        if (!candidate) candidate = &d;
        // The same two numbers read as points decide between overlapping pixel rectangles.
        if (contains_point(d, position->x, position->y)) return d;
      }
    }
    if (candidate) return *candidate;
  }
  // Reached without a position, or with one in a gap or outside the displays.
  return primary();
}

// The platform's placement over the virtual displays, which it sees as a window server's screens:
// primary first, bottom-up. The screen is chosen as asked, the pointer's as it is now.
Placed VirtualDesktop::place(const windows::PlaceRequest& request, float width, float height) const {
  namespace native = platform::native;
  const VirtualDisplay& first = primary();
  // The height both turns use as their axis: top-down to bottom-up here, and back again for the
  // result. The two must use the same value.
  const double primary_h = first.frame.height;
  // With a primary 800 high, a display at y = 0 and 600 high gets a bottom edge at 800 - 0 - 600 =
  // 200.
  const auto screen = [&](const VirtualDisplay& d) {
    // native::from_framework's turn, kept in doubles.
    const sys::native_ui::Rect r{d.frame.x, primary_h - d.frame.y - d.frame.height, d.frame.width, d.frame.height};
    return sys::native_ui::Screen{d.id, r, r};
  };
  std::vector<sys::native_ui::Screen> screens{screen(first)};
  for (const VirtualDisplay& d : displays_) {
    // Compared by address, not by value, so a second display with equal fields is still listed.
    if (&d != &first) screens.push_back(screen(d));
  }
  std::optional<std::array<double, 2>> at;
  // A point has no height to subtract, so only y is turned. Without a script pointer the placement
  // gets none.
  if (pointer) at = std::array{(*pointer)[0], primary_h - (*pointer)[1]};
  const auto placed = native::place_among(screens, at, {width, height}, request.requested, request.frame);
  const native::FRect r = native::to_framework(placed->rect, primary_h);  // there is always a display
  return Placed{placed->screen->id, r.x, r.y, r.width, r.height};
}

Placed VirtualDesktop::open_at(std::optional<PixelPoint> position, float width, float height) const {
  if (position) {
    const VirtualDisplay& d = display_at(position);
    // The pixel becomes the window's top-left corner. On a display at x = 1000 with scale 2, pixel
    // 2100 is 100 pixels in, so 50 points, giving 1050. The size passes through, and the window is
    // not pushed back inside the display.
    const double x = (position->x - d.frame.x * d.scale) / d.scale + d.frame.x;
    const double y = (position->y - d.frame.y * d.scale) / d.scale + d.frame.y;
    return Placed{d.id, float(x), float(y), width, height};
  }
  const VirtualDisplay& d = primary();
  // The offset is rounded to whole points: 301 wide on 1000 gives 349.5, so 350. A window wider
  // than the display gets a negative offset and overhangs both sides.
  const float x = float(d.frame.x) + std::round((float(d.frame.width) - width) * 0.5f);
  const float y = float(d.frame.y) + std::round((float(d.frame.height) - height) * 0.5f);
  return Placed{d.id, x, y, width, height};
}

// Uses the same conversion as open_at, so a pixel and a window opened at it agree. A pixel outside
// the displays is measured by the primary's scale.
std::array<float, 2> VirtualDesktop::to_points(int32_t x, int32_t y) const {
  const VirtualDisplay& d = display_at(PixelPoint{x, y});
  return {float((x - d.frame.x * d.scale) / d.scale + d.frame.x), float((y - d.frame.y * d.scale) / d.scale + d.frame.y)};
}

std::vector<windows::Display> VirtualDesktop::displays() const {
  std::vector<windows::Display> out;
  for (const VirtualDisplay& d : displays_) {
    windows::Display w;
    w.name = "headless";
    w.id = d.id;
    // Origin and size are each rounded on their own, from points to pixels.
    w.x = nearest<int32_t>(d.frame.x * d.scale);
    w.y = nearest<int32_t>(d.frame.y * d.scale);
    w.width = nearest<uint32_t>(d.frame.width * d.scale);
    w.height = nearest<uint32_t>(d.frame.height * d.scale);
    w.scale = d.scale;
    w.primary = d.primary;
    out.push_back(std::move(w));
  }
  return out;
}

}  // namespace vorn::desktop::displays

namespace vorn::tooling {

desktop::displays::VirtualDesktop desktop(const args::Args& options, const nlohmann::json* script) {
  const double scale = options.scale ? double(*options.scale) : 2.0;
  std::optional<std::array<double, 2>> hint;
  // The size option is read only together with a desktop image; on its own it gives no hint here.
  if (options.desktop) {
    if (options.size) {
      hint = std::array<double, 2>{(*options.size)[0], (*options.size)[1]};
    } else {
      auto pixels = desktop::backdrop::image_size(*options.desktop);
      if (!pixels) args::die(fmt::format("{}: {}", *options.desktop, pixels.error()));
      // The image is measured in pixels but the hint is in points: 2880 by 1800 at scale 2 gives
      // 1440 by 900.
      hint = std::array<double, 2>{(*pixels)[0] / scale, (*pixels)[1] / scale};
    }
  }
  auto built = desktop::displays::VirtualDesktop::from_script_sized(script, hint, scale);
  if (!built) args::die(built.error());
  return std::move(*built);
}

}  // namespace vorn::tooling
