#pragma once
// The frame a window without a native title bar draws around its view: the view, and in the
// top-right corner a caption bar with minimise, maximise (or restore) and close buttons whose
// glyphs sit on device pixels.
#include <array>
#include <cstdint>
#include <vector>

#include "vorn/src/core/color/color.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/view/el/shape.h"

namespace vorn::titlebar {

enum class CaptionButton : uint8_t { Minimize = 0, Maximize = 1, Close = 2 };

struct CaptionState {
  float height = 0;      // the caption bar's height in points
  uint8_t pointer = 0;   // the pointer on `target`: 1 pressed, 3 hovered, else neither
  CaptionButton target = CaptionButton::Minimize;
  bool maximized = false;
  bool minimizable = false;
  bool maximizable = false;
  bool hide_buttons = false;
  friend bool operator==(const CaptionState&, const CaptionState&) = default;
};

}  // namespace vorn::titlebar

namespace vorn::titlebar::caption {

// Close alone when the window can be neither minimised nor maximised; else all three.
std::vector<CaptionButton> shown_buttons(const CaptionState& state);
// Wraps `view` (full width; full height unless `keep_height`) with the caption bar over it.
el::El frame(el::El view, const CaptionState& state, color::Color glyph, bool keep_height, float scale);
std::vector<el::El> buttons(const CaptionState& state, const std::vector<CaptionButton>& list, color::Color glyph,
                            float width, float height, float scale);
el::El caption_button(const CaptionState& state, CaptionButton button, color::Color glyph, float width, float height,
                      float scale);
// A rounded rectangle's outline from its corners (top-left, top-right, bottom-right, bottom-left;
// y down), each with its radius in device pixels: five points per rounded corner, points scaled by
// 1 / scale.
struct Corner {
  std::array<float, 2> at;
  float radius = 0;
};
std::vector<shape::Point> rounded(const std::array<Corner, 4>& corners, float scale);
// The glyph of a button in points, for tests: its shape's strokes and fills.
shape::Shape glyph(const CaptionState& state, CaptionButton button, color::Color color, float scale);

}  // namespace vorn::titlebar::caption
