// Monochrome icons drawn like glyphs: placed once per (icon, size) in the glyph atlas.
#include "vorn/src/text/engine/icon.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::text {

std::optional<atlas::GlyphQuad> TextSystem::icon_quad(const icon::Icon& icon, uint32_t size, float origin_x,
                                                       float origin_y) {
  // The icon's address is the key, so an Icon must stay in place and unchanged while its entry
  // exists; a different icon at that address would get the old raster.
  std::pair<uint64_t, uint32_t> key{reinterpret_cast<uintptr_t>(&icon), size};
  std::optional<atlas::AtlasGlyph> placement;
  if (auto it = atlas_.icons.find(key); it != atlas_.icons.end()) {
    // An entry without a placement records an icon that came out empty, which spares rasterising
    // it on each call.
    if (!it->second) return std::nullopt;
    placement = it->second;
    atlas_.mark_drawn(placement->page, placement->width * placement->height);
  } else {
    icon::IconRaster r = icon::rasterize_icon(icon, size, atlas_);
    if (r.kind == icon::IconRaster::Failed) return std::nullopt;  // tried again next frame
    if (r.kind == icon::IconRaster::Empty) {
      atlas_.icons[key] = std::nullopt;
      return std::nullopt;
    }
    atlas_.icons[key] = r.glyph;
    placement = r.glyph;
  }
  atlas::GlyphQuad q;
  q.x = origin_x;
  q.y = origin_y;
  q.w = q.h = float(size);
  q.u = float(placement->x + 1);
  // Pages count as stacked downwards: page 2 with y 10 gives 2 * kPageSide + 11.
  q.v = float(uint32_t(placement->page) * atlas::kPageSide + placement->y + 1);
  return q;
}

}  // namespace vorn::text
