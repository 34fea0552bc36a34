// Paint builders: the hot paint record, the cold paint part, cursor and press scale.
#include <algorithm>
#include <cmath>

#include "vorn/src/view/el/el.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/view/el/shape.h"
#include "vorn-motion/src/transition.h"

namespace vorn::el {

El&& El::border(float width, color::Color value) && {
  visual.border_width = width;
  visual.border_color = value;
  if (visual.cold.present()) visual.cold.deref_mut().border_bottom_color.reset();
  return std::move(*this);
}

El&& El::border_dash(float dash, float gap) && {
  const bool valid = dash > 0 && gap > 0 && std::isfinite(dash) && std::isfinite(gap);
  if (valid) {
    visual.cold.deref_mut().border_dash = std::array{dash, gap};
  } else if (visual.cold.present()) {
    visual.cold.deref_mut().border_dash.reset();
  }
  return std::move(*this);
}

El&& El::box_shadow(Shadow value) && {
  visual.cold.deref_mut().shadows.push_back(value);
  return std::move(*this);
}

El&& El::shadow(float y, float blur, color::Color value) && {
  return std::move(*this).box_shadow(Shadow{0, y, blur, 0, value, false});
}

El&& El::outline(float width, float offset, color::Color value) && {
  visual.cold.deref_mut().outline = Outline{value, width, offset};
  return std::move(*this);
}

El&& El::clip_rounded(float radius) && {
  auto& cold = visual.cold.deref_mut();
  cold.clip_radii.reset();
  cold.clip_radius = std::max(radius, 0.0f);
  return std::move(*this);
}

El&& El::shape(vorn::shape::Shape value) && {
  if (!value.ops.empty()) {
    visual.cold.deref_mut().shape = Rc<vorn::shape::Shape>::make(std::move(value));
  } else if (visual.cold.present()) {
    visual.cold.deref_mut().shape.reset();
  }
  return std::move(*this);
}

El canvas(vorn::shape::Shape value) {
  El el = group().shape(std::move(value));
  el.role = "image";
  return el;
}

El&& El::linear_gradient(float angle, std::array<GradientStop, 3> stops) && {
  if (!std::isfinite(angle)) return std::move(*this);
  auto gradient = normalize_gradient_stops(LinearGeometry{angle}, {stops.begin(), stops.end()});
  if (!gradient) return std::move(*this);
  visual.cold.deref_mut().gradient = Owned<Gradient>::make(std::move(*gradient));
  return std::move(*this);
}

El&& El::fill(color::Color value) && {
  visual.fill = value;
  return std::move(*this);
}

El&& El::radius(float value) && {
  // A negative radius would read as a continuous corner: never let a bad value switch kinds.
  const float r = std::isfinite(value) && value > 0 ? value : 0.0f;
  visual.radii = {r, r, r, r};
  return std::move(*this);
}

El&& El::hover_color(color::Color value) && {
  visual.hover_color = value;
  return std::move(*this);
}

El&& El::press_color(color::Color value) && {
  visual.press_color = value;
  return std::move(*this);
}

El&& El::opacity(float value) && {
  visual.opacity = std::isnan(value) ? 1.0f : std::clamp(value, 0.0f, 1.0f);
  return std::move(*this);
}

El&& El::color(color::Color value) && {
  if (text) {
    auto& spec = text_mut();
    spec.color = value;
    spec.color_set = true;
  }
  if (visual.cold.present()) {
    auto& cold = visual.cold.deref_mut();
    if (cold.icon) {
      cold.icon_color = value;
      cold.icon_color_set = true;
    }
  }
  // A text input's styled runs take their underline colour from the text colour. Most elements
  // have no rare part: asking for its presence first spares them the call for the defaults.
  if (rare.present() && rare->input) return std::move(*this).sync_input_rich();
  return std::move(*this);
}

El&& El::press_scale(float scale) && {
  const bool store = std::isfinite(scale) && scale > 0 && scale != 1.0f;
  if (store) {
    handlers.deref_mut().press_scale = scale;
  } else if (handlers.present()) {
    handlers.deref_mut().press_scale.reset();
  }
  return std::move(*this);
}

El&& El::cursor(Cursor value) && {
  handlers.deref_mut().cursor = std::move(value);
  return std::move(*this);
}

El&& El::transition(const vorn_motion::transition::Transition& value) && {
  rare.deref_mut().transition_ = Owned<vorn_motion::transition::Transition>::make(value);
  return std::move(*this);
}

El&& El::motion(float duration, float bounce) && {
  rare.deref_mut().motion_ = vorn_motion::spring::Spring{duration, bounce};
  // The instant spring: the motion scene moves the element at once.
  const bool instant = bounce == 0.0f && duration == 1e-6f;
  // Switching the instant flag off only matters when it was on: never allocate to clear it.
  if (instant || visual.cold->instant_motion) visual.cold.deref_mut().instant_motion = instant;
  return std::move(*this);
}

}  // namespace vorn::el
