#include "vorn/src/runtime/runtime.h"

#include "vorn/src/live/live.h"
#include "vorn/src/text/text_system.h"

namespace vorn::runtime {

Runtime::Runtime(bool dark_theme, std::unique_ptr<text::TextSystem> text_system, float width, float height,
                 float scale)
    : dark(dark_theme),
      pixel_scale(scale),
      viewport{width, height},
      text(std::move(text_system)),
      // Until the host installs its own waker, notifications only raise the pending flag.
      live_wake(live::Wake::make([] {})) {
  scene.set_pixel_scale(pixel_scale);
}

Runtime::~Runtime() = default;

}  // namespace vorn::runtime
