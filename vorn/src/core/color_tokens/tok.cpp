/*
 * Builds the light or the dark token set from literal lightness, chroma and alpha values,
 * converting OKLab ones to linear RGB. Nothing is cached, so each call of theme converts again.
 */
#include "vorn/src/core/color_tokens/tok.h"

namespace vorn::tok {
namespace {

// Every token lies on hue 265°: a = C·cos 265°, b = C·sin 265°.
constexpr double COS_HUE = -0.08715574274765817;
constexpr double SIN_HUE = -0.9961946980917455;

// Scales the unit hue vector by the chroma: 0.010 gives a ≈ -0.00087 and b ≈ -0.00996, and 0 gives
// a neutral grey.
color::Color tok_oklab(double lightness, double chroma, float alpha = 1) {
  return color::Color::from_oklab({static_cast<float>(lightness), static_cast<float>(chroma * COS_HUE),
                                   static_cast<float>(chroma * SIN_HUE), alpha});
}

// Pure white and black skip the OKLab conversion, so their channels are exact.
color::Color tok_white(float alpha = 1) { return {1, 1, 1, alpha}; }
color::Color tok_black(float alpha = 1) { return {0, 0, 0, alpha}; }

}  // namespace

// The list has to name as many members as COUNT: std::array would silently fill a missing entry
// with transparent black.
std::array<color::Color, Tokens::COUNT> Tokens::in_order() const {
  return {bg, surface, border, text, muted, divider, selected, selected_strong,
          raised, bright, hover, press, shade_1, shade_2, shade_3, shade_4};
}

// Both sets name their fields in declaration order, as designated initialisers require; a token
// left out would become transparent black.
Tokens theme(bool dark) {
  if (!dark) {
    return Tokens{
        .bg = tok_oklab(0.958, 0.004),
        .surface = tok_white(),
        .border = tok_black(0.10f),
        .text = tok_oklab(0.225, 0.006),
        .muted = tok_oklab(0.50, 0.010),
        .divider = tok_black(0.13f),
        .selected = tok_oklab(0.20, 0.010, 0.13f),
        .selected_strong = tok_oklab(0.20, 0.010, 0.24f),
        .raised = tok_white(),
        .bright = tok_white(),
        .hover = tok_oklab(0.20, 0.010, 0.07f),
        .press = tok_oklab(0.20, 0.010, 0.12f),
        .shade_1 = tok_oklab(0.20, 0.020, 0.16f),
        .shade_2 = tok_oklab(0.20, 0.020, 0.07f),
        .shade_3 = tok_oklab(0.20, 0.020, 0.20f),
        .shade_4 = tok_oklab(0.20, 0.020, 0.30f),
    };
  }
  return Tokens{
      .bg = tok_oklab(0.185, 0.004),
      .surface = tok_oklab(0.232, 0.005),
      .border = tok_white(0.05f),
      .text = tok_oklab(0.955, 0.003),
      .muted = tok_oklab(0.72, 0.008),
      .divider = tok_white(0.055f),
      .selected = tok_white(0.05f),
      .selected_strong = tok_white(0.085f),
      .raised = tok_oklab(0.43, 0.006),
      .bright = tok_oklab(0.985, 0),
      .hover = tok_white(0.016f),
      .press = tok_white(0.03f),
      .shade_1 = tok_black(0.42f),
      .shade_2 = tok_black(0.28f),
      .shade_3 = tok_black(0.30f),
      .shade_4 = tok_black(0.30f),
  };
}

}  // namespace vorn::tok
