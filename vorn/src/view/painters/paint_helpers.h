#pragma once
// Small record builders shared by element content painting, block decorations and the paint pass.
// All geometry is in device pixels and every colour passed in is already premultiplied.
#include <array>
#include <optional>

#include "vorn/src/render/renderer/instance.h"
#include "vorn/src/text/engine/atlas.h"

namespace vorn::pixels {
class ImageAtlas;
}
namespace vorn::text {
class TextSystem;
}

namespace vorn::runtime::paint_helpers {

// One glyph quad as a glyph record, or for an inline image (quad.color ≠ 0) an image record placed
// in the image atlas at the quad's size. Nothing when the atlas has no room for the image.
std::optional<render::Instance> glyph_or_image(const text::atlas::GlyphQuad& quad, text::TextSystem& text,
                                               pixels::ImageAtlas& images, const render::Vec4& color,
                                               const render::Vec4& clip, const render::Vec4& fades);

// The coverage exponent of a glyph: 1 unless text smoothing is on, else from 1.12 for dark text
// down to 0.45 for light text (by the premultiplied colour's luminance).
float glyph_gamma(const render::Vec4& color, bool smoothing);

// Maps a record from one origin to another by a uniform factor; a glyph keeps sampling its atlas
// footprint, so it is drawn scaled rather than cut.
render::Instance zoom_glyph(const render::Instance& record, std::array<float, 2> new_origin,
                            std::array<float, 2> old_origin, float factor);

// A plain rounded rectangle (kind 0) with the same radius at every corner.
render::Instance rect_inst(const render::Vec4& rect, const render::Vec4& color, const render::Vec4& clip,
                           const render::Vec4& fades, float radius);

}  // namespace vorn::runtime::paint_helpers
