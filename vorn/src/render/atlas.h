#pragma once
// The atlas pages the renderer uploads: the glyph atlas (8-bit coverage pages) and the image
// atlas (RGBA pages), as the text engine presents them, each page with its dirty rows.
#include <cstdint>
#include <vector>

#include "vorn/src/base/fx_hash.h"

namespace vorn::render {

struct AtlasPage {
  std::vector<std::uint8_t> pixels;  // row-major; empty for a freed page
  std::uint32_t width = 0, height = 0;
  bool dirty = false;
  std::uint32_t dirty_start = 0, dirty_end = 0;  // rows [start, end)

  void mark_all_dirty() {
    dirty = true;
    dirty_start = 0;
    dirty_end = height;
  }
};

constexpr std::uint32_t GLYPH_PAGE_SIZE = 2048;

struct GlyphAtlas {
  AtlasPage primary;
  std::vector<AtlasPage> extra;
  // Cached layer targets the renderer holds: K1 -> K2, rewritten every frame.
  FxHashMap<std::uint64_t, std::uint64_t> resident_layers;

  // An empty atlas with a blank primary page.
  static GlyphAtlas blank();
  // A further page; blank and wholly dirty.
  static AtlasPage blank_page();
};

struct ImageAtlas {
  std::vector<AtlasPage> pages;  // RGBA, 4 bytes a texel
};

}  // namespace vorn::render
