/*
 * Builds zeroed 2048 by 2048 pages of one byte a texel; the primary page ends with its dirty flag
 * down though its row range still spans the page.
 */
#include "vorn/src/render/atlas.h"

namespace vorn::render {

AtlasPage GlyphAtlas::blank_page() {
  AtlasPage page;
  page.width = page.height = GLYPH_PAGE_SIZE;
  page.pixels.assign(std::size_t(GLYPH_PAGE_SIZE) * GLYPH_PAGE_SIZE, 0);
  page.mark_all_dirty();
  return page;
}

GlyphAtlas GlyphAtlas::blank() {
  GlyphAtlas atlas;
  atlas.primary = blank_page();
  atlas.primary.dirty = false;  // a fresh texture is already blank
  return atlas;
}

}  // namespace vorn::render
