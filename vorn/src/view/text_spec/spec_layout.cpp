#include "vorn/src/view/text_spec/spec_layout.h"

#include <bit>

namespace vorn::el::text_spec {

text::SharedLayout layout_for_spec(text::TextSystem& text, const TextSpec& spec, std::optional<float> width,
                                   uint8_t alignment, float scale) {
  text::LayoutRequest r;
  // The stored key holds only for the scale it was made at, compared bit for bit.
  if (spec.key_valid && std::bit_cast<uint32_t>(spec.key_scale) == std::bit_cast<uint32_t>(scale)) {
    r.key = spec.shape_key;
  }
  r.text = spec.content;
  r.spans = spec.spans;
  r.scale = scale;
  r.width = width;
  r.blocks = spec.rare->blocks;
  r.pills = spec.rare->pills;
  r.font = spec.font;
  r.alignment = alignment;
  r.avoid_orphans = spec.avoid_orphans;
  r.concealed = spec.conceal_glyphs;
  r.cached = !spec.secure;
  return text.layout_keyed(r);
}

}  // namespace vorn::el::text_spec
