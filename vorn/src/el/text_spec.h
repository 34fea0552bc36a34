#pragma once
// The text of a text element: its content and the attributes the element builders set. The
// text engine's link, decoration, pill and layout data join this record with the text
// attributes; this is the part the element constructors need.
#include <string>
#include <vector>

#include "vorn/src/base/secret_buffer.h"
#include "vorn/src/color/color.h"
#include "vorn/src/text/font_spec.h"
#include "vorn/src/text/span/span.h"

namespace vorn::el::text_spec {

struct TextSpec {
  text::FontSpec font = default_font();
  std::string content;
  std::vector<text::span::Span> spans;  // styling runs over display byte ranges
  color::Color color{1, 1, 1, 1};
  bool wrap = false;
  bool conceal_glyphs = false;  // draw bullets' glyphs only; never cache the text
  bool secure = false;

  // The default family at 13 points, weight 400.
  static text::FontSpec default_font() {
    text::FontSpec font;
    font.size = 13;
    return font;
  }

  TextSpec() = default;
  TextSpec(const TextSpec&) = default;
  TextSpec(TextSpec&&) = default;
  // Copies are made by copy-on-write, never by overwriting a record: assigning would let
  // secure content go without the wipe below.
  TextSpec& operator=(const TextSpec&) = delete;
  TextSpec& operator=(TextSpec&&) = delete;
  // Secure content (a revealed secret) is wiped before its memory goes back.
  ~TextSpec() {
    if (secure) secure_zero(content.data(), content.capacity());
  }
};

}  // namespace vorn::el::text_spec
