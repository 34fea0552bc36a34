#pragma once
// The glyph atlas: 8-bit coverage pages of 2048 x 2048 pixels, packed in shelves, with glyph and
// icon placement maps. Grows to at most eight pages and gives back the ones the frame no longer
// needs, oldest first, never touching pinned pages.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "base/src/fx_hash.h"

namespace vorn::text::atlas {

constexpr uint32_t kPageSide = 2048;
constexpr uint32_t kMaxExtraPages = 7;

// The key of a rasterised glyph: font instance, glyph, pixel size, subpixel phases and the
// smoothing settings that change its coverage.
struct GlyphKey {
  uint64_t font = 0;
  uint32_t index = 0;
  uint32_t glyph = 0;
  uint32_t size = 0;      // f32 bit pattern of the pixel size
  uint64_t coords = 0;
  uint8_t x_phase = 0;    // sixtieths of a pixel
  uint8_t y_phase = 0;    // quarters of a pixel
  uint32_t dilation = 0;  // f32 bit pattern
  uint8_t flags = 0;
  uint8_t skew = 0;
  bool operator==(const GlyphKey&) const = default;
  friend void fx_hash_value(vorn::FxState& s, const GlyphKey& k) {
    for (uint64_t w : {uint64_t(k.font), uint64_t(k.index), uint64_t(k.glyph), uint64_t(k.size), k.coords,
                       uint64_t(k.x_phase), uint64_t(k.y_phase), uint64_t(k.dilation), uint64_t(k.flags),
                       uint64_t(k.skew)})
      s.add(w);
  }
};

struct AtlasGlyph {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  int32_t left = 0, top = 0;
  uint16_t page = 0;
  bool operator==(const AtlasGlyph&) const = default;
};

// A colour glyph rendered as an RGBA image of the text system's colour glyph list.
struct ColorGlyph {
  uint32_t image = 0;  // 1-based position in the list
  int32_t left = 0, top = 0;
  uint32_t width = 0, height = 0;
  bool used = false;
};

// One glyph or icon to draw, in device pixels (y grows downward).
struct GlyphQuad {
  float x = 0, y = 0, w = 0, h = 0;
  float u = 0;           // atlas x
  float v = 0;           // page * 2048 + atlas y
  uint32_t text_index = 0;
  uint32_t color = 0;    // 0: coverage from the atlas; n: the n-th colour glyph image
  uint16_t style = 0;
};

struct Page {
  std::vector<uint8_t> pixels;
  uint64_t stamp = 0;
  uint32_t shelf_x = 1, shelf_y = 1, shelf_height = 0;
  uint32_t used = 0;
  bool touched = false, touched_before = false, full = false;
  bool dirty = false;
  uint32_t dirty_first = 0, dirty_end = 0;

  bool in_use() const { return shelf_x > 1 || shelf_y > 1 || shelf_height != 0; }
};

class Atlas {
 public:
  Atlas();

  // Places a width x height coverage image (rows packed) with its bearings; nothing when it is
  // empty, larger than 2046 in either dimension, or no page can take it.
  std::optional<AtlasGlyph> put(uint32_t width, uint32_t height, std::span<const uint8_t> coverage, int32_t left,
                                int32_t top);
  // Frame start: keeps the page count within the budget the last frame's drawing asks for.
  void begin_frame(uint32_t pinned);
  // Marks every page for a full upload, keeping all placements.
  void invalidate();
  // A placement drawn this frame: its page is touched and its area counted.
  void mark_drawn(uint16_t page, uint32_t area);

  size_t page_count() const { return 1 + extra_.size(); }
  const Page& page(size_t i) const { return i == 0 ? primary_ : *extra_[i - 1]; }
  Page& page(size_t i) { return i == 0 ? primary_ : *extra_[i - 1]; }
  void clear_dirty(size_t i) { page(i).dirty = false; }

  uint64_t generation() const { return generation_; }
  uint64_t evictions() const { return evictions_; }

  vorn::FxHashMap<GlyphKey, std::optional<AtlasGlyph>> glyphs;
  absl::flat_hash_map<std::pair<uint64_t, uint32_t>, std::optional<AtlasGlyph>> icons;
  // K1 -> K2 of the cached layer targets the renderer holds; rewritten by it every frame.
  absl::flat_hash_map<uint64_t, uint64_t> resident_layers;

 private:
  std::optional<std::pair<uint32_t, uint32_t>> shelf_fit(Page& page, uint32_t w, uint32_t h);
  void empty_page(size_t index);
  AtlasGlyph write(size_t index, uint32_t x, uint32_t y, uint32_t w, uint32_t h, std::span<const uint8_t> coverage,
                   int32_t left, int32_t top);

  Page primary_;
  std::vector<std::unique_ptr<Page>> extra_;
  uint64_t generation_ = 1;
  uint64_t evictions_ = 0;
};

}  // namespace vorn::text::atlas
