/*
 * Builds a window's frame as elements: the view in a group and, unless hidden, a row of caption
 * buttons pinned to its top. Each button takes its colours from the caption state and carries a
 * glyph drawn as a vector shape. Sizes are rounded in device pixels and then divided by the scale,
 * so that edges meet whole pixels at fractional scales too. A press changes nothing here; it only
 * records a request on the transaction it is given.
 */
#include "vorn/src/view/caption/caption.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "vorn/src/view/el/tx.h"

namespace vorn::titlebar::caption {

namespace {

constexpr float kButtonWidth = 46, kGlyphBox = 10, kRestoreOffset = 2, kCloseWiden = 1.05f;
// Components are linear, not sRGB encoded: E8 is 232 / 255 = 0.91 encoded and about 0.807 linear.
constexpr color::Color kCloseRed{0.8075f, 0.0058f, 0.0169f, 1.0f};  // #E81123
constexpr float kHoverAlpha = 26.0f / 255, kPressAlpha = 0.2f, kClosePressAlpha = 152.0f / 255,
                kDisabledAlpha = 92.0f / 255;
constexpr color::Color kWhite{1, 1, 1, 1};

// Device pixels for `points`, half away from zero.
float pixels(float points, float scale) { return std::round(points * scale); }

bool enabled(const CaptionState& s, CaptionButton b) {
  if (b == CaptionButton::Minimize) return s.minimizable;
  if (b == CaptionButton::Maximize) return s.maximizable;
  return true;
}

// Multiplies rather than replaces, so a colour with alpha 0.5 and factor 0.2 ends at 0.1.
color::Color with_alpha(color::Color c, float factor) {
  c.a *= factor;
  return c;
}

const char* key_of(CaptionButton b) {
  switch (b) {
    case CaptionButton::Minimize: return "vorn-caption-minimize";
    case CaptionButton::Maximize: return "vorn-caption-maximize";
    case CaptionButton::Close: break;
  }
  return "vorn-caption-close";
}

void as_row(el::El& e) {
  e.style.modify_cold([](auto& s) { s.flex_direction = decltype(s.flex_direction)::Row; });
}

}  // namespace

// Takes corners in device pixels, in the order top left, top right, bottom right, bottom left,
// which the two tables rely on, and returns points divided by the scale. With y pointing down,
// growing angles run clockwise: a top left corner at 0,0 with radius 2 has its centre at 2,2 and
// its arc goes from 0,2 to 2,0.
std::vector<shape::Point> rounded(const std::array<Corner, 4>& corners, float scale) {
  static constexpr float kStart[4] = {180, 270, 0, 90};
  static constexpr float kInward[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  std::vector<shape::Point> out;
  for (size_t i = 0; i < 4; ++i) {
    const Corner& c = corners[i];
    // A zero, negative or NaN radius leaves a sharp corner of one point.
    if (!(c.radius > 0)) {
      out.push_back({c.at[0] / scale, c.at[1] / scale});
      continue;
    }
    const float cx = c.at[0] + kInward[i][0] * c.radius, cy = c.at[1] + kInward[i][1] * c.radius;
    // Five points 22.5 degrees apart span the quarter circle, both ends included.
    for (int k = 0; k <= 4; ++k) {
      const double angle = (kStart[i] + 22.5 * k) * std::numbers::pi / 180;
      out.push_back({float((cx + c.radius * std::cos(angle)) / scale), float((cy + c.radius * std::sin(angle)) / scale)});
    }
  }
  return out;
}

shape::Shape glyph(const CaptionState& state, CaptionButton button, color::Color color, float scale) {
  const float g = pixels(kGlyphBox, scale), l = std::max(pixels(1, scale), 1.0f);
  const auto pt = [scale](float x, float y) { return shape::Point{x / scale, y / scale}; };
  shape::Shape out;
  switch (button) {
    case CaptionButton::Close:
      return std::move(out)
          .stroke_with({pt(0, 0), pt(g, g)}, color, l * kCloseWiden / scale, false, false)
          .stroke_with({pt(g, 0), pt(0, g)}, color, l * kCloseWiden / scale, false, false);
    case CaptionButton::Minimize: {
      // A whole pixel row keeps the bar sharp: with a box of 15 and a line of 2 it fills rows 7
      // and 8.
      const float y = std::floor(g / 2);
      return std::move(out).fill({pt(0, y), pt(g, y), pt(g, y + l), pt(0, y + l)}, color);
    }
    case CaptionButton::Maximize: break;
  }
  // A stroke is centred on its path, so insetting by half the line keeps its outer edge inside the
  // box. The radius is 1 pixel at scale 1 and 2 at scale 1.5.
  const float h = l / 2, r = std::floor(1.5f * scale);
  if (!state.maximized)
    return std::move(out).stroke_with(
        rounded({Corner{{h, h}, r}, Corner{{g - h, h}, r}, Corner{{g - h, g - h}, r}, Corner{{h, g - h}, r}}, scale),
        color, l / scale, true, true);
  // The front square sits at the lower left, the back one at the upper right. At scale 1 the front
  // spans 0 to 8 across and 2 to 10 down.
  const float d = kRestoreOffset * scale;
  auto front = rounded({Corner{{h, d + h}, r}, Corner{{g - d - h, d + h}, r}, Corner{{g - d - h, g - h}, r},
                        Corner{{h, g - h}, r}},
                       scale);
  // Only the bottom left corner falls under the front square. It is last in the list, so the
  // points that remain form one unbroken line, which is stroked open because closing it would cut
  // across the front.
  std::vector<shape::Point> back;
  for (const shape::Point& p :
       rounded({Corner{{d + h, h}, r}, Corner{{g - h, h}, r}, Corner{{g - h, g - h - d}, r}, Corner{{d + h, g - h - d}, r}},
               scale))
    // Only the part of the back square the front one does not cover.
    if (p.x * scale > g - d || p.y * scale < d) back.push_back(p);
  return std::move(out).stroke_with(std::move(front), color, l / scale, true, true)
      .stroke_with(std::move(back), color, l / scale, false, true);
}

el::El caption_button(const CaptionState& state, CaptionButton button, color::Color c, float width, float height,
                      float scale) {
  const bool on = enabled(state, button);
  const bool target = state.target == button;
  color::Color background{0, 0, 0, 0}, ink = on ? c : with_alpha(c, kDisabledAlpha);
  // Pointer value 1 selects the pressed colours and 3 the hover ones, for an enabled target only;
  // otherwise the background stays transparent.
  if (on && target && state.pointer == 1) {
    background = button == CaptionButton::Close ? with_alpha(kCloseRed, kClosePressAlpha) : with_alpha(c, kPressAlpha);
    if (button == CaptionButton::Close) ink = kWhite;
  } else if (on && target && state.pointer == 3) {
    background = button == CaptionButton::Close ? kCloseRed : with_alpha(c, kHoverAlpha);
    if (button == CaptionButton::Close) ink = kWhite;
  }
  const char* label = button == CaptionButton::Minimize ? "Minimize"
                      : button == CaptionButton::Close  ? "Close"
                      : state.maximized                 ? "Restore"
                                                        : "Maximize";
  const float g = pixels(kGlyphBox, scale);
  // Centred and then floored to a whole pixel: at scale 1.25 a 58 pixel button and a 13 pixel
  // glyph leave 45, so the offset is 22 pixels.
  el::El glyph_el = el::group()
                        .pin(std::floor((pixels(width, scale) - g) / 2) / scale,
                             std::floor((pixels(height, scale) - g) / 2) / scale, std::nullopt, std::nullopt)
                        .size(g / scale, g / scale)
                        .shape(glyph(state, button, ink, scale));
  el::El b = el::group().key(key_of(button)).label(label).focusable(false).disabled(!on).size(width, height).fill(background);
  b.role = "button";
  b = std::move(b).child(std::move(glyph_el));
  // A disabled button keeps its key, label and glyph but gets no press handler.
  if (!on) return b;
  // The button is captured by value because the callback outlives this call.
  return std::move(b).set_press(el::make_callback<void(states::States&, el::tx::Tx&)>([button](states::States&, el::tx::Tx& tx) {
    if (button == CaptionButton::Minimize) tx.minimize = true;
    else if (button == CaptionButton::Maximize) tx.toggle_maximized = true;
    else tx.close_window();
  }));
}

// If just one of minimize and maximize is possible, both still appear and the other is drawn
// disabled.
std::vector<CaptionButton> shown_buttons(const CaptionState& state) {
  if (!state.minimizable && !state.maximizable) return {CaptionButton::Close};
  return {CaptionButton::Minimize, CaptionButton::Maximize, CaptionButton::Close};
}

std::vector<el::El> buttons(const CaptionState& state, const std::vector<CaptionButton>& list, color::Color glyph_color,
                            float width, float height, float scale) {
  std::vector<el::El> out;
  for (CaptionButton b : list) out.push_back(caption_button(state, b, glyph_color, width, height, scale));
  return out;
}

el::El frame(el::El view, const CaptionState& state, color::Color glyph_color, bool keep_height, float scale) {
  view = std::move(view).w_full();
  if (!keep_height) view = std::move(view).h_full();
  el::El out = el::group().key("vorn-frame").child(std::move(view));
  if (state.hide_buttons) return out;
  // At scale 1.25, 46 points are 57.5 pixels, rounded to 58, which gives 46.4 points. The minimum
  // of one pixel keeps a tiny size from becoming zero.
  const float w = std::max(pixels(kButtonWidth, scale), 1.0f) / scale;
  const float h = std::max(pixels(state.height, scale), 1.0f) / scale;
  el::El bar = el::group().key("vorn-caption").pin(std::nullopt, 0, 0, std::nullopt);
  as_row(bar);
  bar = std::move(bar).children(buttons(state, shown_buttons(state), glyph_color, w, h, scale));
  return std::move(out).child(std::move(bar));
}

}  // namespace vorn::titlebar::caption
