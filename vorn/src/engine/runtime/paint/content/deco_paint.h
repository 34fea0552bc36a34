#pragma once
// Paints a text's collected decoration rectangles (chip backgrounds, rings, highlights, strikes,
// link boxes) as rounded-rectangle records.
#include <array>
#include <span>
#include <vector>

#include "vorn/src/render/renderer/instance.h"
#include "vorn/src/engine/runtime/paint/content/reveal.h"
#include "vorn/src/text/engine/decorations.h"

namespace vorn::runtime::paint_content {

struct DecoPaint {
  std::array<float, 2> deco_origin{};  // where the decorations were collected
  std::array<float, 2> text_origin{};  // where the text is drawn
  float zoom = 1;
  std::array<float, 2> phase{};
  float opacity = 1;
  Reveal reveal;  // fades ring decorations with their words
  bool srgb = false;
  render::Vec4 clip{};
  render::Vec4 fades{};
};

// `sort` when the text has rings or bordered highlights: rounded fills first, then rounded
// rings, then every square decoration, each group in collection order, so square borders are
// never covered by a rounded box painted after them.
void paint_decorations(std::vector<render::Instance>& out, std::vector<text::decorations::PaintedDeco>& decos,
                       bool sort, const DecoPaint& p);

}  // namespace vorn::runtime::paint_content
