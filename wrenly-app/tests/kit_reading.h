#pragma once
// Small readers the widget tests share: the two build flags set for one test scope, a colour
// compared to four places, and an element's shape and full layout style.
#include <cmath>

#include "sys/layout_engine/style.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/view/el/shape.h"
#include "wrenly-app/src/lang.h"
#include "wrenly-app/src/ui.h"

namespace wrenly_app::kit_reading {

// Sets the palette and language flags, and puts back what was there when the scope ends.
class Flags {
 public:
  Flags(bool dark, bool zh) : dark_(ui::DARK), zh_(lang::ZH) {
    ui::DARK = dark;
    lang::ZH = zh;
  }
  ~Flags() {
    ui::DARK = dark_;
    lang::ZH = zh_;
  }
  Flags(const Flags&) = delete;
  Flags& operator=(const Flags&) = delete;

 private:
  bool dark_, zh_;
};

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
