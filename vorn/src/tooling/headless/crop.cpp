/*
 * Selects parts of a captured RGBA frame and assembles them into images. snap_rect_of finds an
 * element by key or path and converts its bounds to a pixel rectangle, which crop can cut out. For
 * strips, tile stacks the chosen regions of one frame into a tile, and write_strip lays the tiles
 * out in a grid and saves a PNG. size_of holds the shared arithmetic, so tiles and strip must be
 * made with the same frame size, regions and gap.
 */
#include "vorn/src/tooling/headless/crop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fmt/format.h>

#include "vorn/src/view/playground/split.h"
#include "vorn/src/view/playground/testing.h"
#include "vorn/src/render/renderer/png.h"

namespace vorn::tooling::crop {

namespace {

// Non-negative, saturated to 32 bits (NaN gives 0).
std::uint32_t to_u32(float v) {
  // Written as a negated test so that NaN, which fails every ordered comparison, lands here along
  // with negatives.
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0f) return 4294967295u;
  return static_cast<std::uint32_t>(v);
}

// Elements on their way out are skipped, so a key they share with a live element finds the live
// one. The pointer refers into the caller's span.
const Element* find_key(std::span<const Element> elements, const std::string& key) {
  for (const Element& e : elements) {
    if (e.exiting) continue;
    if ((e.key && *e.key == key) || e.path == key) return &e;
  }
  return nullptr;
}

// The element keyed or at the path `key` on the playground's stage: under an element whose own
// key is a stage key, found by walking its parents.
const Element* find_on_stage(std::span<const Element> elements, const std::string& key) {
  std::vector<playground::testing::StageElementView> views;
  views.reserve(elements.size());
  // Exiting elements get a view too: the index found below is used on the original span, so both
  // must keep the same order and length.
  for (const Element& e : elements) {
    views.push_back({e.key ? std::optional<std::string_view>(*e.key) : std::nullopt, e.path, e.parent, e.exiting});
  }
  const std::optional<size_t> found = playground::testing::stage_element(views, key);
  return found ? &elements[*found] : nullptr;
}

}  // namespace

// Copies row by row into a packed buffer of rect.w x 4 bytes a row. The rectangle must lie inside
// the frame, as those from to_pixels do.
std::vector<std::uint8_t> crop(std::span<const std::uint8_t> pixels, std::uint32_t frame_width, PixelRect rect) {
  std::vector<std::uint8_t> out;
  out.reserve(std::size_t(rect.w) * rect.h * 4);
  for (std::uint32_t r = 0; r < rect.h; ++r) {
    const std::size_t start = std::size_t((rect.y + r) * frame_width + rect.x) * 4;
    out.insert(out.end(), pixels.begin() + std::ptrdiff_t(start), pixels.begin() + std::ptrdiff_t(start + std::size_t(rect.w) * 4));
  }
  return out;
}

std::optional<PixelRect> to_pixels(float x, float y, float w, float h, float scale, std::uint32_t frame_width,
                                   std::uint32_t frame_height) {
  // Edges round outward so partly covered pixels are kept: x 10.25 and width 5.5 at scale 2 give
  // columns 20 to 32, a width of 12. A negative left edge becomes 0 and shortens the rectangle.
  const std::uint32_t left = to_u32(std::floor(x * scale));
  const std::uint32_t top = to_u32(std::floor(y * scale));
  const std::uint32_t right = std::min(to_u32(std::ceil((x + w) * scale)), frame_width);
  const std::uint32_t bottom = std::min(to_u32(std::ceil((y + h) * scale)), frame_height);
  // Comparing before subtracting matters because the values are unsigned; an element beyond the
  // right edge has left above the clamped right, and the difference would wrap.
  if (right <= left || bottom <= top) return std::nullopt;
  return PixelRect{left, top, right - left, bottom - top};
}

std::optional<PixelRect> snap_rect_of(std::span<const Element> elements, const args::Args& options,
                                      std::uint32_t frame_width, std::uint32_t frame_height, float scale) {
  auto convert = [&](const Element& e) { return to_pixels(e.x, e.y, e.w, e.h, scale, frame_width, frame_height); };
  // Dereferences the crop key for its message, so it may be called only once the key is known to
  // be set.
  auto named = [&](const Element* e) -> std::optional<PixelRect> {
    auto rect = convert(*e);
    if (!rect) args::die(fmt::format("--crop {}: the element is empty or outside the frame", *options.crop_key));
    return rect;
  };
  // In playground mode the stage limits the search, and without a key it is itself the crop. A key
  // found solely outside the stage is an error, but when no stage is present the search falls
  // through to the whole window.
  if (options.playground && !options.whole_window) {
    auto stage = std::find_if(elements.begin(), elements.end(),
                              [](const Element& e) { return !e.exiting && e.key && playground::is_stage(*e.key); });
    if (stage != elements.end()) {
      if (!options.crop_key) return convert(*stage);
      if (const Element* found = find_on_stage(elements, *options.crop_key)) return named(found);
      args::die(fmt::format("--crop {}: no element on the playground's stage has that key or path; --whole-window "
                            "searches the whole window",
                            *options.crop_key));
    }
  }
  // An absent result means no crop was asked for; a key that cannot be resolved ends in args::die
  // instead.
  if (!options.crop_key) return std::nullopt;
  // The key is tried before the path within each element, and the earlier element wins.
  if (const Element* found = find_key(elements, *options.crop_key)) return named(found);
  args::die(fmt::format("--crop {}: no element has that key or path", *options.crop_key));
}

}  // namespace vorn::tooling::crop

namespace vorn::tooling::strip {

namespace {

// Applies to width and height separately. At the limit a strip takes 16384 x 16384 x 4 bytes,
// which is 1 GiB, and both sides fit the 32-bit arguments of the PNG writer.
constexpr std::uint64_t kMaxSide = 16384;
constexpr std::uint8_t kGrey[4] = {128, 128, 128, 255};

void fill_grey(std::vector<std::uint8_t>& image) {
  for (std::size_t i = 0; i < image.size(); i += 4) std::memcpy(image.data() + i, kGrey, 4);
}

}  // namespace

// Regions of 100x40 and 60x20 with gap 4 make a 100x64 tile: the widest width and the summed
// heights plus the gap. Five such tiles in 2 columns need 3 rows, so the strip is 204x200.
Size size_of(std::uint32_t frame_width, std::uint32_t frame_height, std::span<const PixelRect> regions,
             std::uint32_t gap, std::uint64_t cols, std::uint64_t tiles) {
  Size s;
  if (regions.empty()) {
    s.tile_w = frame_width;
    s.tile_h = frame_height;
  } else {
    for (const PixelRect& r : regions) {
      s.tile_w = std::max<std::uint64_t>(s.tile_w, r.w);
      s.tile_h += r.h;
    }
    s.tile_h += std::uint64_t(gap) * (regions.size() - 1);
  }
  // Without tiles the column count would become 0 and the row division below would divide by it.
  if (tiles == 0) return s;
  // Zero columns count as one, and more columns than tiles are reduced so that no empty column is
  // added.
  s.columns = std::min(std::max<std::uint64_t>(cols, 1), tiles);
  s.rows = (tiles + s.columns - 1) / s.columns;
  s.width = s.tile_w * s.columns + std::uint64_t(gap) * (s.columns - 1);
  s.height = s.tile_h * s.rows + std::uint64_t(gap) * (s.rows - 1);
  return s;
}

std::optional<std::string> too_large(const std::string& path, std::uint32_t frame_width, std::uint32_t frame_height,
                                     std::span<const PixelRect> regions, std::uint32_t gap, std::uint64_t cols,
                                     std::uint64_t tiles) {
  // Counting at least one tile lets the check run before any frame is captured and still measure a
  // real size.
  Size s = size_of(frame_width, frame_height, regions, gap, cols, std::max<std::uint64_t>(tiles, 1));
  if (s.width <= kMaxSide && s.height <= kMaxSide) return std::nullopt;
  return fmt::format("--strip {}: {}x{} pixels is too large", path, s.width, s.height);
}

std::expected<std::vector<std::uint8_t>, std::string> tile(std::span<const std::uint8_t> pixels,
                                                           std::uint32_t frame_width, std::uint32_t frame_height,
                                                           std::span<const PixelRect> regions, std::uint32_t gap) {
  if (regions.empty()) return std::vector<std::uint8_t>(pixels.begin(), pixels.end());
  // Every edge is checked in 64 bits: a huge region must not wrap around and read outside.
  for (const PixelRect& r : regions) {
    if (std::uint64_t(r.x) + r.w > frame_width || std::uint64_t(r.y) + r.h > frame_height) {
      return std::unexpected(std::string("--crop outside the frame"));
    }
  }
  const Size s = size_of(frame_width, frame_height, regions, gap, 1, 1);
  std::vector<std::uint8_t> out(s.tile_w * s.tile_h * 4);
  // Grey remains visible in the gaps and to the right of regions narrower than the tile.
  fill_grey(out);
  std::uint64_t top = 0;
  for (const PixelRect& r : regions) {
    for (std::uint32_t i = 0; i < r.h; ++i) {
      // The row offset is computed in 64 bits, and the check above guarantees that the whole row
      // lies in the frame.
      const std::uint8_t* from = pixels.data() + ((std::uint64_t(r.y) + i) * frame_width + r.x) * 4;
      std::memcpy(out.data() + (top + i) * s.tile_w * 4, from, std::size_t(r.w) * 4);
    }
    top += std::uint64_t(r.h) + gap;
  }
  return out;
}

std::expected<void, std::string> write_strip(const std::string& path, std::span<const std::vector<std::uint8_t>> tiles,
                                             std::uint32_t frame_width, std::uint32_t frame_height,
                                             std::span<const PixelRect> regions, std::uint32_t gap,
                                             std::uint64_t cols) {
  // No tiles counts as success, and no file is written.
  if (tiles.empty()) return {};
  if (auto refused = too_large(path, frame_width, frame_height, regions, gap, cols, tiles.size())) {
    return std::unexpected(*refused);
  }
  const Size s = size_of(frame_width, frame_height, regions, gap, cols, tiles.size());
  std::vector<std::uint8_t> strip(s.width * s.height * 4);
  // Fills the gaps between tiles and any unused cells at the end of the last row.
  fill_grey(strip);
  for (std::size_t k = 0; k < tiles.size(); ++k) {
    // Tiles run left to right, then down. In the 2-column example, tile 3 goes to column 1 of row
    // 1, at x 104 and y 68.
    const std::uint64_t x0 = (k % s.columns) * (s.tile_w + gap);
    const std::uint64_t y0 = (k / s.columns) * (s.tile_h + gap);
    for (std::uint64_t row = 0; row < s.tile_h; ++row) {
      // Reads tile_h rows of tile_w pixels, so a tile's buffer must have exactly the layout that
      // tile produces for these regions.
      std::memcpy(strip.data() + ((y0 + row) * s.width + x0) * 4, tiles[k].data() + row * s.tile_w * 4,
                  s.tile_w * 4);
    }
  }
  auto written = render::write_png(path, std::uint32_t(s.width), std::uint32_t(s.height), strip);
  if (!written) return std::unexpected(written.error().message);
  return {};
}

}  // namespace vorn::tooling::strip
