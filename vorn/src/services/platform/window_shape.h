#pragma once
// Native traits of windows the framework draws entirely: rounded corners on the content, and a
// window shadow re-computed only once the first frame of a new shape is really on screen (before
// that the shadow would follow the old shape).
#include <cstdint>
#include <memory>
#include <optional>

#include "sys/native_ui/native_ui.h"

namespace vorn::platform::native::window_shape {

// Whether a window with these traits keeps a shadow in step with its shape.
bool resamples(const sys::native_ui::Window& window, bool drawn_shape);

class Shadow {
 public:
  enum class State : uint8_t { Idle, RedrawWanted, WaitingForFrame };

  // None without a window. `wanted`: the first shape still has to be shadowed.
  static std::optional<Shadow> make(std::shared_ptr<sys::native_ui::Window> window,
                                    std::shared_ptr<sys::native_ui::PresentLog> log, bool wanted);
  // The shape changed.
  void redraw();
  // After the host presented a frame: the drawable acquired next is the one to wait for.
  void presented();
  // Each turn of the event loop: invalidates the shadow once that drawable was presented; true
  // while there is still something to wait for.
  bool turn();

  State state() const { return state_; }
  uint64_t target() const { return target_; }

 private:
  Shadow() = default;
  std::shared_ptr<sys::native_ui::Window> window_;
  std::shared_ptr<sys::native_ui::PresentLog> log_;
  State state_ = State::Idle;
  uint64_t target_ = 0;
};

}  // namespace vorn::platform::native::window_shape
