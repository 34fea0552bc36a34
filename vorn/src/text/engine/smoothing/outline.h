#pragma once
// Outline commands of the smoothing rasteriser, and the font face it reads them from.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sys/font_collection/font_collection.h"

namespace vorn::text::macos::smoothing {

struct Point {
  double x = 0, y = 0;
};

// One outline command, in pixels relative to the pen on the baseline, y up.
struct Cmd {
  enum Kind : uint8_t { Move = 0, Line = 1, Quad = 2, Cubic = 3, Close = 4 };
  Kind kind = Move;
  Point p[3];  // Move/Line: p[0]; Quad: control p[0], end p[1]; Cubic: p[0], p[1], end p[2]

  Point end() const { return kind == Quad ? p[1] : kind == Cubic ? p[2] : p[0]; }
};

// A font face opened for outlines (FreeType stays behind this class).
class FontFace {
 public:
  static std::unique_ptr<FontFace> open(sys::font_collection::FontBytes data, uint32_t index);
  ~FontFace();

  uint32_t units_per_em() const;
  void set_coords(std::span<const int16_t> coords);
  // The glyph's outline in font units, unhinted; none when it has no outline.
  std::optional<std::vector<Cmd>> outline(uint32_t glyph, double factor);
  uint32_t glyph_for(uint32_t code_point) const;  // 0 when missing
  std::vector<uint8_t> table(uint32_t tag) const;
  std::string postscript_name() const;
  bool has_color() const;
  // A colour glyph (colour layers first, then the best bitmap strike) as straight RGBA at `px`;
  // none when the glyph has no colour image.
  struct ColorImage {
    std::vector<uint8_t> rgba;
    uint32_t width = 0, height = 0;
    int32_t left = 0, top = 0;
  };
  std::optional<ColorImage> color_image(uint32_t glyph, float px);

  struct Impl;
  struct Library;

 private:
  explicit FontFace(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorn::text::macos::smoothing
