#pragma once
// A panel's view of the pointer: whether it takes mouse events right now (everywhere, nowhere, or
// only over its input regions), which press it captured and when that press ends, whether a custom
// cursor still applies, and where the pointer was last seen over it. Mouse monitors keep it up to
// date while the panel is shown and something needs watching.
#include <cstdint>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sys/native_ui/native_ui.h"

namespace vorn::overlay::options {
enum class OverlayInput : uint8_t { Legacy, None, Regions, All };
const char* name(OverlayInput input);
}  // namespace vorn::overlay::options

namespace vorn::platform::native {

using overlay::options::OverlayInput;
using Wake = std::shared_ptr<const std::function<void()>>;

struct LocalPoint {
  float x = 0, y = 0;
  friend bool operator==(LocalPoint, LocalPoint) = default;
};

struct PointerState {
  struct Sample {
    LocalPoint point;
    bool press = false;
  };
  std::vector<std::array<float, 4>> regions;  // x0, y0, x1, y1 in top-down panel points
  std::optional<std::string> cursor;           // the custom cursor applied to the panel
  bool screen_known = false;
  uint32_t screen = 0;
  std::deque<Sample> samples;
  std::optional<std::pair<double, LocalPoint>> release_since;
  std::optional<LocalPoint> moved;  // pending, taken from outside
  std::optional<LocalPoint> last_position;
  std::optional<LocalPoint> release;  // pending, taken from outside
  OverlayInput mode = OverlayInput::All;
  bool captured = false;
  bool inside = false;
  bool watch_screens = false;

  // Re-evaluates everything from the server's pointer, buttons and clock against the panel's
  // frame; true when the pointer is over the panel or has just left it.
  bool observe(sys::native_ui::Window& panel, const Wake& wake);
  // Keeps the custom cursor while it applies, else drops it for the arrow.
  void reapply_cursor(sys::native_ui::Window& panel);
  // One trace line when tracing is on.
  void trace(const sys::native_ui::Window& panel, const char* source, const sys::native_ui::KeyEvent* event,
             int kind = 0, double event_x = 0, double event_y = 0) const;
  // The local monitor's handling of a left button press or release on the panel.
  void local_button(sys::native_ui::Window& panel, bool press, double window_x, double window_y, const Wake& wake);
  // Forgets every press, position and pending point (the panel hides).
  void reset();

  LocalPoint local(const sys::native_ui::Window& panel) const;
  bool in_region(LocalPoint p) const;
};

// The global and local monitors; dropping them removes both.
class MouseMonitors {
 public:
  MouseMonitors();
  ~MouseMonitors();
  MouseMonitors(const MouseMonitors&) = delete;
  MouseMonitors& operator=(const MouseMonitors&) = delete;
};

// Tests: the trace goes to `sink` (on) or back to the environment's choice (null).
void set_trace_sink_for_tests(std::function<void(const std::string&)> sink);

}  // namespace vorn::platform::native
