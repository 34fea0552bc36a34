#pragma once
// Cutting rectangles out of read-back frames (tight RGBA rows), and choosing the rectangle a
// snapshot keeps when `--crop` names an element.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vorn/src/core/dev_options/args.h"

namespace vorn::tooling::crop {

struct PixelRect {
  std::uint32_t x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(PixelRect, PixelRect) = default;
};

// The rectangle's rows; the caller keeps it inside the frame.
std::vector<std::uint8_t> crop(std::span<const std::uint8_t> pixels, std::uint32_t frame_width, PixelRect rect);

// A rectangle in points as the pixels it touches at `scale`: leading edges floored, trailing
// edges raised, cut to the frame. None when nothing is left.
std::optional<PixelRect> to_pixels(float x, float y, float w, float h, float scale, std::uint32_t frame_width,
                                   std::uint32_t frame_height);

// What the snapshot search reads of one element of the runtime's listing.
struct Element {
  std::string path;
  std::optional<std::string> key;
  float x = 0, y = 0, w = 0, h = 0;
  bool exiting = false;
  std::optional<std::size_t> parent;  // index in the same list
};

// The snapshot's rectangle for the options' crop key, searched in tree order (key before path,
// exiting elements skipped); none without a key. A key that finds nothing, or an element that
// is empty or outside the frame, ends the run.
std::optional<PixelRect> snap_rect_of(std::span<const Element> elements, const args::Args& options,
                                      std::uint32_t frame_width, std::uint32_t frame_height, float scale);

}  // namespace vorn::tooling::crop

namespace vorn::tooling::strip {

using crop::PixelRect;

// The size of each tile and of the whole strip, in pixels.
struct Size {
  std::uint64_t tile_w = 0, tile_h = 0, width = 0, height = 0, columns = 0, rows = 0;
};

// Lays out `tiles` tiles of the regions (whole frames without regions) `cols` to a row, sized
// in 64 bits. A strip past 16384 pixels a side is refused with
// "--strip {path}: {w}x{h} pixels is too large".
std::optional<std::string> too_large(const std::string& path, std::uint32_t frame_width, std::uint32_t frame_height,
                                     std::span<const PixelRect> regions, std::uint32_t gap, std::uint64_t cols,
                                     std::uint64_t tiles);
Size size_of(std::uint32_t frame_width, std::uint32_t frame_height, std::span<const PixelRect> regions,
             std::uint32_t gap, std::uint64_t cols, std::uint64_t tiles);

// One frame's tile: the regions stacked top to bottom, left-aligned, `gap` grey rows between.
// A region outside the frame gives "--crop outside the frame".
std::expected<std::vector<std::uint8_t>, std::string> tile(std::span<const std::uint8_t> pixels,
                                                           std::uint32_t frame_width, std::uint32_t frame_height,
                                                           std::span<const PixelRect> regions, std::uint32_t gap);

// The tiles in a grid, in capture order, written as one PNG; no tiles writes nothing. The
// error is the path and the I/O error, or the too-large text.
std::expected<void, std::string> write_strip(const std::string& path, std::span<const std::vector<std::uint8_t>> tiles,
                                             std::uint32_t frame_width, std::uint32_t frame_height,
                                             std::span<const PixelRect> regions, std::uint32_t gap,
                                             std::uint64_t cols);

}  // namespace vorn::tooling::strip
