#pragma once
// What a text's paragraph blocks draw around its glyphs: code block backgrounds, quote bars and
// list markers (bullets and numbers).
#include <array>
#include <vector>

#include "vorn/src/core/color/color.h"
#include "vorn/src/render/renderer/instance.h"
#include "vorn/src/text/engine/atlas.h"

namespace sys::paragraph { class Layout; }
namespace vorn::el::text_spec { struct TextSpec; }
namespace vorn::pixels { class ImageAtlas; }
namespace vorn::text { class TextSystem; }

namespace vorn::runtime::paint_helpers {

// Where and how the text is drawn: its origin o, the scale-motion kind, the pixel phase, the text
// colour (linear, straight) and the record clip.
struct BlockPaint {
  std::array<float, 2> origin{};
  uint8_t scale_motion = 0;
  std::array<float, 2> phase{};
  color::Color text_color;
  bool srgb = false;
  render::Vec4 clip{};
  render::Vec4 fades{};
};

// A list marker: the list level's text indent x (device pixels, unzoomed), the baseline of the
// paragraph's first line, the block kind (bullet or numbered), the level and the number shown.
struct ListMarker {
  float x = 0, baseline = 0;
  uint8_t kind = 0;
  uint8_t level = 0;
  uint32_t number = 0;
};

// The markers a text's list paragraphs show, in paragraph order. Numbering counts per level: a
// deeper item starts its own count without ending the outer one, and a plain paragraph that is
// not a continuation of a list item ends every count.
std::vector<ListMarker> list_markers(const el::text_spec::TextSpec& spec, const sys::paragraph::Layout& layout,
                                     float scale, float zoom, float origin_y);

// `left` and `right` are the text's content edges less the phase; `scale` the device pixel scale,
// `zoom` the node's scale and `raster` the scale glyphs are rasterised at. Code and quote runs
// become one record per contiguous stretch of lines.
void emit_block_decorations(std::vector<render::Instance>& out, text::TextSystem& text, pixels::ImageAtlas& images,
                            std::vector<text::atlas::GlyphQuad>& glyphs, const el::text_spec::TextSpec& spec,
                            const sys::paragraph::Layout& layout, float left, float right, float scale, float zoom,
                            float raster, float opacity, const BlockPaint& paint);

}  // namespace vorn::runtime::paint_helpers
