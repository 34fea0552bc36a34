// The element's pointer settings: hover delays, groups and curves, dragging out of the window,
// extra buttons and pointer regions.
#include <cmath>
#include <memory>

#include "vorn-motion/src/curve.h"
#include "vorn/src/view/el/canvas_input.h"
#include "vorn/src/view/el/el.h"

namespace vorn::el {

namespace {

// A delay the runtime can wait for: finite and at least 0, else none at all.
float usable_delay(float seconds) { return std::isfinite(seconds) && seconds >= 0 ? seconds : 0.0f; }

}  // namespace

El&& El::hover_delays(float on, float off) && {
  handlers.deref_mut().hover_pair = {usable_delay(on), usable_delay(off)};
  return std::move(*this);
}

El&& El::hover_alone() && {
  visual.cold.deref_mut().hover_alone = true;
  return std::move(*this);
}

El&& El::hover_with(std::string key) && {
  visual.cold.deref_mut().hover_key = std::move(key);
  return std::move(*this);
}

El&& El::hover_transition(const vorn_motion::curve::Anim& on, const vorn_motion::curve::Anim& off) && {
  visual.cold.deref_mut().hover_transition =
      std::make_shared<const std::pair<vorn_motion::curve::Anim, vorn_motion::curve::Anim>>(on, off);
  return std::move(*this);
}

El&& El::drag_out(Callback<std::optional<drag_out::DragItem>(const states::StatesRef&)> source) && {
  handlers.deref_mut().drag_out = std::move(source);
  return std::move(*this);
}

El&& El::drag_out_distance(float distance) && {
  if (std::isfinite(distance) && distance >= 0) handlers.deref_mut().drag_threshold = distance;
  return std::move(*this);
}

El&& El::canvas_buttons(uint8_t mask) && {
  auto& slot = handlers.deref_mut().canvas_input;
  if (!slot) slot = Owned<input::canvas_input::CanvasInput>::make();
  slot->buttons = mask;
  return std::move(*this);
}

El&& El::as_pointer_region() && {
  rare.deref_mut().pointer_region = 1;
  return std::move(*this);
}

El&& El::pass_through() && {
  rare.deref_mut().inert = true;
  return std::move(*this);
}

}  // namespace vorn::el
