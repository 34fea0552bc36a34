#pragma once
// The one rule by which a colour becomes a record colour, and the glyph and icon records built on
// it. Record colours are premultiplied by their alpha and the inherited opacity; when the window's
// surface stores sRGB values without converting them, the channels are encoded first.
#include <array>

#include "vorn/src/core/color/color.h"
#include "vorn/src/render/renderer/instance.h"
#include "vorn/src/text/engine/atlas.h"

namespace vorn::runtime::blend {

// One channel through the sRGB transfer function (linear segment up to 0.0031308).
float srgb_encode(float c);

// (r·a, g·a, b·a, a) with a = opacity · colour alpha; r, g, b sRGB-encoded first when `srgb`.
color::Color premul(const color::Color& color, bool srgb, float opacity);
render::Vec4 premul_vec(const color::Color& color, bool srgb, float opacity);

// The atlas page and the y within it of a glyph or icon quad's `v`; v saturates to 0 … 2^32 − 1
// before the page is taken.
struct AtlasRow {
  float page = 0;
  float y = 0;
};
AtlasRow atlas_row(float v);

// A kind-2 record for one glyph quad with an already premultiplied colour, gamma 1.
render::Instance glyph(const text::atlas::GlyphQuad& quad, const render::Vec4& color, const render::Vec4& clip,
                       const render::Vec4& fades);

// A single-colour icon: pixel-exact at rest, grown by one texel a side and sampled filtered when
// moved by a fraction, scaled or turned. `position` is the top-left, `size` the drawn size in
// pixels, `turn` radians about the centre.
render::Instance icon_inst(const text::atlas::GlyphQuad& quad, std::array<float, 2> position,
                           const render::Vec4& color, const render::Vec4& clip, const render::Vec4& fades,
                           float size, float turn);

}  // namespace vorn::runtime::blend
