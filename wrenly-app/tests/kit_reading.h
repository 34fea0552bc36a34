#pragma once
// Small readers the widget tests share: a colour compared to four places, and an element's shape
// and full layout style.
#include <cmath>

#include "sys/layout_engine/style.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/view/el/shape.h"
#include "wrenly-app/src/ui.h"

namespace wrenly_app::kit_reading {

inline bool near4(ui::Color a, ui::Color b) {
  return std::abs(a.r - b.r) < 5e-5f && std::abs(a.g - b.g) < 5e-5f && std::abs(a.b - b.b) < 5e-5f &&
         std::abs(a.a - b.a) < 5e-5f;
}

inline const vorn::shape::Shape& shape_of(const vorn::el::El& el) {
  static const vorn::shape::Shape none;
  return el.visual.cold->shape ? *el.visual.cold->shape : none;
}

inline layout_engine::Style style_of(const vorn::el::El& el) { return el.style.to_style(); }

}  // namespace wrenly_app::kit_reading
