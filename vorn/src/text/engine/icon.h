#pragma once
// Single-colour icons: a tiny SVG reader for five shape elements and a handful of presentation
// attributes, rasterised into an 8-bit coverage mask that is tinted at paint time.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "vorn/src/text/engine/atlas.h"

namespace vorn::text::icon {

// A static icon: SVG element markup without an enclosing svg element, drawn in a square view box.
// Icons are identified by their address.
struct Icon {
  std::string_view name;
  std::string_view source;
  float view = 16;
};

struct IconRaster {
  enum Kind : uint8_t { Empty, Placed, Failed };
  Kind kind = Empty;
  atlas::AtlasGlyph glyph;
};

// The value of `name` in one tag's text; none when absent or not closed by a double quote.
std::optional<std::string_view> attr(std::string_view tag, std::string_view name);

// size x size coverage bytes, rows from the top.
std::vector<uint8_t> icon_coverage(const Icon& icon, uint32_t size);

IconRaster rasterize_icon(const Icon& icon, uint32_t size, atlas::Atlas& atlas);

}  // namespace vorn::text::icon
