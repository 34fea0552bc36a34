#pragma once
// Drawing the help tag: a small rounded box with the help text next to its owner, appended after
// every other record of the frame.
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "vorn/src/render/renderer/instance.h"
#include "vorn/src/engine/runtime/help.h"
#include "vorn/src/text/engine/atlas.h"

namespace vorn::text { class TextSystem; }
namespace vorn::pixels { class ImageAtlas; }

namespace vorn::runtime::help {

struct TagInputs {
  std::string_view text;
  Rect anchor{};                 // window points: left, top, right, bottom
  std::array<float, 2> window{}; // points
  float scale = 1;
  bool dark = false;             // the window's backdrop is dark
  bool srgb = false;
  bool prefer_above = false;
};

// The tag's background record at `at` (window points).
render::Instance tag_background(const Placement& at, float scale, bool dark, bool srgb);

// Lays out the text, places the tag, appends its background and glyph records to `out` and
// answers what is shown. `glyphs` is the runtime's reusable glyph list.
Shown draw_tag(text::TextSystem& text, pixels::ImageAtlas& images, std::vector<render::Instance>& out,
               std::vector<text::atlas::GlyphQuad>& glyphs, const TagInputs& in);

}  // namespace vorn::runtime::help
