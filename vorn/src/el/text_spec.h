#pragma once
// The text of a text element: its content and the attributes the element builders set. The
// text engine's span, link, decoration, pill and font data join this record with the text
// attributes; this is the part the element constructors need.
#include <string>

#include "vorn/src/color/color.h"

namespace vorn::el::text_spec {

struct TextSpec {
  std::string content;
  color::Color color{1, 1, 1, 1};
  bool wrap = false;
  bool conceal_glyphs = false;  // draw bullets' glyphs only; never cache the text
  bool secure = false;

  friend bool operator==(const TextSpec&, const TextSpec&) = default;
};

}  // namespace vorn::el::text_spec
