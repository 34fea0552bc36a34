#pragma once
// What the playground's view reads of the window it is built for, and how it builds a view in a
// context of its own. The view context itself belongs to the runtime, so the playground holds it
// only by reference and leaves the re-typing to the runtime's `embed`.
#include <array>
#include <functional>

#include "vorn/src/core/color/color.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/core/handler_states/states.h"

namespace vorn::runtime::cx { class Cx; }

namespace vorn::playground::view {

// The application's view function over its model (or a staged copy of it).
using AppView = std::function<el::El(states::States&, runtime::cx::Cx&)>;

// How a view inside the playground gets its context: a plain copy of the window's, or the
// stage's, with its own darkness, no window-chrome insets and reduced motion when asked.
struct Embed {
  bool stage = false;
  bool dark = false;
  bool reduce_motion = false;
};

struct Frame {
  runtime::cx::Cx& window;  // the window's view context
  bool dark = false;
  color::Color accent;        // the system accent for the context's own appearance
  color::Color focus_ring;    // the keyboard-focus indicator, likewise
  float leading_inset = 0;    // room for the window buttons at the top left
  float trailing_inset = 0;
  float top_inset = 0;
  float width = 0, height = 0;  // the window, in points
  // Runs `build` in a copy of the window's context set up as `how` says, then merges the copy's
  // layout reads back into the window's.
  std::function<void(const Embed& how, const std::function<void(runtime::cx::Cx&)>& build)> embed;
};

}  // namespace vorn::playground::view
