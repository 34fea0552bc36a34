/*
 * Turns the paint of one element at one frame into numbers that can be compared, and into text for
 * messages. Each entry of the channel table pairs a function giving six scaled components with one
 * giving a weight from the paint and its visible size. Colours are composited, converted to OKLab
 * and scaled, while sizes, effects and image signatures are mapped straight into the same six
 * slots. The functions keep no state, so a result depends only on its arguments.
 */
#include "vorn/src/core/motion_rules/paint.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "vorn-motion/src/value.h"

namespace vorn::motion_gate::check::paint {

namespace {

// Lightness with the OKLab toe, and the chroma scaled along with it.
Value::value_type toe(float l) {
  constexpr float k1 = 0.206f, k3 = 1.1708738f, k2k3x4 = 0.14050485f;
  // Maps 0 to 0 and 1 to about 1: for l = 1, t is 0.965, the root is 1.035 and half their sum is
  // 1. The max keeps a slightly negative l from putting a negative number under the root.
  const float t = k3 * l - k1;
  return (t + std::sqrt(std::max(0.0f, t * t + k2k3x4 * l))) / 2;
}

float area_curve(float x) {
  // Zero below 16 square units, and for NaN as well. Above that the weight grows with the fourth
  // root of the area: 100 gives 0.5, 1600 gives 1, and 62500 reaches the cap of 2.5.
  if (!(x >= 16)) return 0;
  return std::clamp(std::pow(x / 1600.0f, 0.25f), 0.5f, 2.5f);
}

// Each side is clamped before multiplying, since two negative sides would otherwise give a
// positive area.
float area(float w, float h) { return std::max(w, 0.0f) * std::max(h, 0.0f); }

// The smaller of the clipped rectangle's w × h and `other`; a product that is not a number
// leaves `other`.
float edge_area(float w, float h, float other) {
  const float product = w * h;
  return std::isnan(product) ? other : std::min(product, other);
}

Value one(float v) { return {v, 0, 0, 0, 0, 0}; }

// The mean of two values; swapping them changes nothing.
Value half_sum(const Value& a, const Value& b) {
  Value out;
  for (size_t i = 0; i < 6; ++i) out[i] = (a[i] + b[i]) * 0.5f;
  return out;
}

}  // namespace

Value lab(const color::Color& c) {
  Value out;
  for (int over = 0; over < 2; ++over) {
    // Compositing over both black and white makes alpha count: an opaque colour gives the same
    // result twice, a translucent one gives two different results, and a fully transparent one
    // gives plain black and white whatever its r, g and b are.
    const float base = over ? 1.0f - c.a : 0.0f;
    const auto o = vorn_motion::value::linear_to_oklab(c.r * c.a + base, c.g * c.a + base, c.b * c.a + base);
    const float lr = toe(o.l);
    // Avoids dividing by a lightness near zero; chroma becomes 0 there.
    const float s = o.l > 0.0001f ? lr / o.l : 0.0f;
    out[over * 3 + 0] = lr;
    out[over * 3 + 1] = o.a * s;
    out[over * 3 + 2] = o.b * s;
  }
  // The divisor is 0.08 × √2. An opaque colour change shows up in both halves, which makes its
  // six-component distance √2 times larger, so a change of 0.08 comes out as 1.
  for (float& v : out) v /= 0.11313708f;
  return out;
}

Value image_point(uint64_t s0, uint64_t s1) {
  constexpr uint64_t kMul = 0xFF51AFD7ED558CCDull;
  const uint64_t h = (s0 * 31 + s1) ^ 0x9E3779B97F4A7C15ull;
  uint64_t a = (h ^ (h >> 33)) * kMul;
  Value out;
  for (size_t k = 0; k < 6; ++k) {
    if (k > 0) {
      const uint64_t y = a ^ (a >> 29);
      a = (y ^ (y >> 33)) * kMul;
    }
    // The top 24 bits become a number from -1 up to but not including 1, then shrink to about
    // ±0.71. Equal signatures give equal points, so an unchanged image makes no step.
    out[k] = (float(double(a >> 40) * 0x1p-24 * 2 - 1)) / 1.41f;
  }
  return out;
}

// The order is part of the contract: an entry's index is its bit in Paint::at_once, where blur
// must stay at 8, and painted() treats index 0 as the fill. Names must match those tested in
// value().
const std::array<Channel, kChannelCount> CHANNELS = {{
    {"fill", [](const Paint& p) { return lab(p.fill); }, [](const Paint&, float w, float h) { return area_curve(area(w, h)); }},
    {"border", [](const Paint& p) { return lab(p.border); },
     [](const Paint& p, float w, float h) {
       // The border's area is its perimeter times its width, taken as at least 1, and capped by
       // the rectangle itself. For 100 × 50 and width 1 that is 300, and six times that gives a
       // weight of about 1.03.
       return area_curve(6 * edge_area(w, h, std::max(p.border_width, 1.0f) * 2 * (w + h)));
     }},
    {"text-color", [](const Paint& p) { return lab(p.text_color); },
     [](const Paint&, float w, float h) { return area_curve(0.4f * area(w, h)); }},
    {"shadow", [](const Paint& p) { return lab(p.shadow); },
     [](const Paint&, float w, float h) { return area_curve(0.5f * area(w, h)); }},
    {"gradient", [](const Paint& p) { return half_sum(lab(p.gradient_from), lab(p.gradient_to)); },
     [](const Paint&, float w, float h) { return area_curve(area(w, h)); }},
    {"outline", [](const Paint& p) { return lab(p.outline); },
     [](const Paint&, float w, float h) { return area_curve(6 * edge_area(w, h, 4 * (w + h))); }},
    {"radius", [](const Paint& p) { return one(p.radius / 3); },
     [](const Paint& p, float, float) {
       // A radius change counts only where something with visible corners is painted.
       const bool paints = p.fill.a > 0.02f || (p.border.a > 0.02f && p.border_width > 0) || p.gradient_from.a > 0.02f ||
                           p.backdrop_blur > 0;
       return paints ? 1.0f : 0.0f;
     }},
    {"border-width", [](const Paint& p) { return one(p.border_width); },
     [](const Paint& p, float, float) { return p.border.a > 0.05f ? 1.0f : 0.0f; }},
    {"blur", [](const Paint& p) { return one(p.blur * 0.5f); }, [](const Paint&, float, float) { return 1.0f; }},
    {"backdrop-blur", [](const Paint& p) { return one(p.backdrop_blur * 0.25f); },
     [](const Paint&, float, float) { return 1.0f; }},
    {"shadow-blur", [](const Paint& p) { return one(p.shadow_blur * 0.25f); },
     [](const Paint& p, float, float) { return p.shadow.a > 0.05f ? 1.0f : 0.0f; }},
    {"effect",
     [](const Paint& p) {
       if (!p.effect) return Value{};
       const auto& e = *p.effect;
       // The last component is 2 whenever an effect is present, so even one with four zero
       // parameters stands two steps away from no effect.
       return Value{2 * e[0], 2 * e[1], 2 * e[2], 2 * e[3], 0, 2};
     },
     [](const Paint&, float w, float h) { return area(w, h) >= 16 ? 1.0f : 0.0f; }},
    {"image", [](const Paint& p) { return p.image ? image_point(p.image->first, p.image->second) : Value{}; },
     [](const Paint&, float w, float h) { return area(w, h) >= 16 ? 1.0f : 0.0f; }},
}};

std::string value(const Paint& p, std::string_view channel) {
  if (channel == "fill") return p.fill.hex();
  if (channel == "border") return p.border.hex();
  if (channel == "text-color") return p.text_color.hex();
  if (channel == "shadow") return p.shadow.hex();
  if (channel == "gradient") return p.gradient_from.hex();
  if (channel == "outline") return p.outline.hex();
  if (channel == "radius") return fmt::format("{:.1f}", p.radius);
  if (channel == "border-width") return fmt::format("{:.1f}", p.border_width);
  if (channel == "blur") return fmt::format("{:.1f}", p.blur);
  if (channel == "backdrop-blur") return fmt::format("{:.1f}", p.backdrop_blur);
  if (channel == "shadow-blur") return fmt::format("{:.1f}", p.shadow_blur);
  if (channel == "effect") {
    if (!p.effect) return "none";
    const auto& e = *p.effect;
    return fmt::format("[{:.2f} {:.2f} {:.2f} {:.2f}]", e[0], e[1], e[2], e[3]);
  }
  if (channel == "image") return p.image ? fmt::format("#{}.{}", p.image->first, p.image->second) : "none";
  if (channel == "z-order") return fmt::format("{}", p.z);
  return "";
}

}  // namespace vorn::motion_gate::check::paint
