#pragma once
// The playground's colour tokens: the sixteen colours its own chrome is painted with, in a
// light and a dark set. Every colour is an OKLab lightness and chroma at one cool hue.
#include <array>
#include <cstddef>

#include "vorn/src/core/color/color.h"

namespace vorn::tok {

struct Tokens {
  color::Color bg;               // the playground's backdrop
  color::Color surface;          // the filter field's fill
  color::Color border;           // the filter field's outline
  color::Color text;             // primary text
  color::Color muted;            // secondary text and icons
  color::Color divider;          // lines between columns and around the stage
  color::Color selected;         // active buttons and selected rows (light set)
  color::Color selected_strong;  // active buttons and selected rows (dark set)
  color::Color raised;
  color::Color bright;
  color::Color hover;            // under the pointer
  color::Color press;            // while pressed
  color::Color shade_1, shade_2, shade_3, shade_4;

  static constexpr size_t COUNT = 16;
  // The tokens in their fixed order, bg first.
  std::array<color::Color, COUNT> in_order() const;
  // The fill of an active button or of a selected row: the dark flag that chose the set also
  // picks the token.
  const color::Color& selection(bool dark) const { return dark ? selected_strong : selected; }
};

// The light set, or the dark one.
Tokens theme(bool dark);

}  // namespace vorn::tok
