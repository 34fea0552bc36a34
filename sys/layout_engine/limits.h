#pragma once
// The range of numbers the engine lays out with. Every length a host hands in (style lengths,
// the space offered to the root, measured content) is brought into ±kMaxLength pixels, every
// percentage, flex factor and aspect ratio into its own range, and a NaN becomes zero, so that
// no sum or product inside the algorithms can reach infinity or NaN: a rectangle is always
// finite and every loop that settles on a sign or a difference ends.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "sys/layout_engine/geometry.h"
#include "sys/layout_engine/style.h"
#include "sys/layout_engine/tree.h"

namespace layout_engine {

inline constexpr float kMaxLength = 1e7f;          // pixels, either sign
inline constexpr float kMaxPercent = 1e5f;         // as a fraction: 10,000,000 %
inline constexpr float kMaxFactor = 1e7f;          // flex grow and shrink, fr
inline constexpr float kMinAspectRatio = 1e-4f;    // width / height
inline constexpr float kMaxAspectRatio = 1e4f;

// `v` within ±`most`; NaN is zero.
inline float limit(float v, float most) { return std::isnan(v) ? 0.0f : std::clamp(v, -most, most); }
inline float limit_length(float v) { return limit(v, kMaxLength); }

inline Dim limit_dim(Dim d) {
  switch (d.kind) {
    case DimKind::Percent: d.value = limit(d.value, kMaxPercent); break;
    case DimKind::Fr: d.value = std::max(limit(d.value, kMaxFactor), 0.0f); break;
    default: d.value = limit_length(d.value); break;
  }
  return d;
}

inline std::optional<float> limit_aspect_ratio(std::optional<float> ratio) {
  if (!ratio || !(*ratio > 0.0f)) return ratio;  // zero, negative and NaN ratios already mean none
  return std::clamp(*ratio, kMinAspectRatio, kMaxAspectRatio);
}

// Every number of a style brought into range.
inline void limit_style(Style& s) {
  auto sides = [](Sides<Dim>& e) {
    for (Dim* d : {&e.left, &e.right, &e.top, &e.bottom}) *d = limit_dim(*d);
  };
  sides(s.inset);
  sides(s.margin);
  sides(s.padding);
  sides(s.border);
  for (Dim* d : {&s.width, &s.height, &s.min_width, &s.min_height, &s.max_width, &s.max_height, &s.column_gap,
                 &s.row_gap, &s.flex_basis})
    *d = limit_dim(*d);
  for (auto* tracks : {&s.grid_template_rows, &s.grid_template_columns, &s.grid_auto_rows, &s.grid_auto_columns}) {
    for (TrackSize& t : *tracks) t = {limit_dim(t.min), limit_dim(t.max)};
  }
  s.scrollbar_width = std::max(limit_length(s.scrollbar_width), 0.0f);
  s.flex_grow = std::max(limit(s.flex_grow, kMaxFactor), 0.0f);
  s.flex_shrink = std::max(limit(s.flex_shrink, kMaxFactor), 0.0f);
  s.aspect_ratio = limit_aspect_ratio(s.aspect_ratio);
}

inline AvailableSpace limit_available(AvailableSpace a) {
  if (a.is_definite()) a.value = std::isnan(a.value) ? 0.0 : std::clamp(a.value, 0.0, static_cast<double>(kMaxLength));
  return a;
}

// A host's measure function whose answers are kept within range (a size of zero to kMaxLength).
class LimitedMeasure final : public MeasureFunction {
 public:
  explicit LimitedMeasure(const MeasureFunction& inner) : inner_(inner) {}
  Size<float> measure(std::optional<uint32_t> node, Size<std::optional<float>> known,
                      Size<AvailableSpace> available) const override {
    Size<float> s = inner_.measure(node, known, available);
    return {std::max(limit_length(s.width), 0.0f), std::max(limit_length(s.height), 0.0f)};
  }
  bool width_ignores_height(std::optional<uint32_t> node) const override { return inner_.width_ignores_height(node); }

 private:
  const MeasureFunction& inner_;
};

}  // namespace layout_engine
