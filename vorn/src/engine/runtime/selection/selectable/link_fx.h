#pragma once
// How a text's inline links look right now: the content painter asks which links are hovered,
// pressed or focused, turns each such link's look into an item here, and then asks the items for
// the glyph colour of a byte and for the boxes and underlines to draw behind the glyphs.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "vorn/src/core/color/color.h"

namespace sys::paragraph { class Layout; }
namespace vorn::el::text_spec { struct TextSpec; }
namespace vorn::runtime::types { class Node; }
namespace vorn::text::decorations { struct PaintedDeco; }

namespace vorn::runtime::links {

// The links of one text that are under the pointer, held by the primary press, and focused by
// the keyboard (indices into the text's links).
struct LinkStates {
  std::optional<uint32_t> hovered;
  std::optional<uint32_t> pressed;
  std::optional<uint32_t> focused;
  friend bool operator==(const LinkStates&, const LinkStates&) = default;
};

// One link whose look is not its resting look. Kinds are 1 when the part is present.
struct LinkFxItem {
  std::optional<color::Color> glyph;
  uint8_t fill_kind = 0;
  color::Color fill{0, 0, 0, 0};
  uint8_t border_kind = 0;
  color::Color border{0, 0, 0, 0};
  float border_width = 0;  // points
  uint8_t underline_kind = 0;
  color::Color underline{0, 0, 0, 0};
  uint32_t start = 0, end = 0;  // bytes of the text as drawn
  float inset = 2;              // points added on both sides of a box
  bool join = false;            // adjacent boxes of this link merge into one
};

struct LinkFx {
  std::vector<LinkFxItem> items;

  bool empty() const { return items.empty(); }
  // The glyph colour of the first item covering byte `i` that sets one.
  std::optional<color::Color> glyph_color(uint32_t i) const;
  // Appends each item's boxes and underlines over `layout` placed at `origin` (layout units) at
  // pixel scale `scale`; a box or underline landing on one already in `out` recolours it.
  void decos(const sys::paragraph::Layout& layout, std::array<float, 2> origin, float scale,
             std::vector<text::decorations::PaintedDeco>& out) const;
};

// The items for a text in the given states: a pressed link shows its press look (its hover look
// without one), a hovered link its hover look, a focused link its hover look or, when that sets
// nothing, a ring in the colour of the text under its first byte. Other links are left out.
LinkFx link_fx(const types::Node& node, const el::text_spec::TextSpec& spec, const LinkStates& states);

}  // namespace vorn::runtime::links
