/*
 * Turns a picture's alpha channel into a short list of rectangles and sends such a list to the X
 * server as a window's bounding shape. row_runs finds the covered stretches of one row, and
 * covered_rects merges equal neighbouring rows into bands. The order it emits them in is the one
 * shape_bounding declares.
 */
#include "sys/native_ui/x11/coverage_shape.h"

#include <xcb/shape.h>

#include <algorithm>

namespace sys::native_ui::x11 {

namespace {

// Half covered: anti-aliased edges round to the nearer side, and a soft shadow's faint tail
// (which would show as black) stays out.
constexpr uint8_t kCovered = 0x80;

struct Run {
  uint16_t x, width;
  friend bool operator==(Run, Run) = default;
};

std::vector<Run> row_runs(const uint8_t* row, uint32_t width) {
  std::vector<Run> runs;
  for (uint32_t x = 0; x < width;) {
    if (row[size_t(x) * 4 + 3] < kCovered) {
      ++x;
      continue;
    }
    const uint32_t from = x;
    while (x < width && row[size_t(x) * 4 + 3] >= kCovered) ++x;
    runs.push_back({uint16_t(from), uint16_t(x - from)});
  }
  return runs;
}

}  // namespace

std::vector<xcb_rectangle_t> covered_rects(const uint8_t* bgra, uint32_t width, uint32_t height, size_t stride) {
  // Rectangle positions are signed 16-bit, so anything beyond 32767 pixels is left out.
  width = std::min<uint32_t>(width, INT16_MAX);
  height = std::min<uint32_t>(height, INT16_MAX);
  std::vector<xcb_rectangle_t> out;
  std::vector<Run> band;
  uint32_t band_top = 0;
  const auto close_band = [&](uint32_t bottom) {
    for (const Run& r : band) out.push_back({int16_t(r.x), int16_t(band_top), r.width, uint16_t(bottom - band_top)});
  };
  for (uint32_t y = 0; y < height; ++y) {
    std::vector<Run> runs = row_runs(bgra + size_t(y) * stride, width);
    if (y > 0 && runs == band) continue;
    // If rows 0 and 1 have the run {2, 3} and row 2 differs, this emits x 2, y 0, width 3, height
    // 2.
    close_band(y);
    band = std::move(runs);
    band_top = y;
  }
  close_band(height);
  return out;
}

void shape_bounding(xcb_connection_t* c, xcb_window_t window, const std::vector<xcb_rectangle_t>& rects) {
  // YX_BANDED promises rectangles sorted by y, then x, with equal tops and heights inside a band;
  // a list in another order breaks that promise.
  xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_YX_BANDED, window, 0, 0,
                       uint32_t(rects.size()), rects.data());
}

}  // namespace sys::native_ui::x11
