#pragma once
// The pointer state the runtime keeps between events (`Runtime::pointer`) and its parts: the press
// in progress, a drag-out waiting for the platform, one node's wanted hover state, and the next
// ancestor-hover set. The operations that keep it are the runtime's (input/pointer.cpp and beside).
#include <array>
#include <cstdint>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "vorn-motion/src/curve.h"
#include "vorn-motion/src/props.h"
#include "vorn/src/view/el/drag_item.h"
#include "vorn/src/view/el/drag_outcome.h"
#include "vorn/src/view/el/handler_set.h"
#include "vorn/src/engine/runtime/action.h"

namespace vorn::runtime::pointer {

// The press in progress: the pressed element (or the text input the press went to) and the drag
// record its handler receives, as it was after the last event.
struct PointerCapture {
  std::string key_path;
  el::Drag drag;
};

// The one finger down on the window: where it came down, what it may scroll, how fast it moves
// along the axis it chose, and what it turned out to be (0 undecided, 1 pointer, 2 scrolling).
struct ActiveTouch {
  std::optional<vorn_motion::props::NodeId> target;  // the viewport it scrolls or may scroll
  uint64_t id = 0;
  std::array<float, 2> start{};  // points
  double last_time = 0;          // seconds, of the last velocity sample
  float last_offset = 0;         // displacement along the axis at that sample, points
  float velocity = 0;            // points a second along the axis
  bool horizontal = false;
  uint8_t mode = 0;
};

// A drag-out a move started and the frame has not handed to the platform yet.
struct PendingDragOut {
  std::string key_path;
  drag_out::DragItem item;
  std::array<float, 2> visible_origin{};
  std::array<float, 2> visible_size{};
  std::array<float, 4> element_rect{};  // x, y, width, height
  std::array<float, 2> press_point{};
};

// The last press that completed as a click on an element with a double-press handler.
struct LastClick {
  std::string key_path;
  double time = 0;
  std::array<float, 2> point{};
};

}  // namespace vorn::runtime::pointer

namespace vorn::runtime::gesture {

// One wheel input as the window host reports it.
struct WheelInput {
  std::array<float, 2> delta{};     // (dx, dy), window points
  std::array<float, 2> position{};  // window points
  uint8_t phase = 1;                // 0 began, 1 changed, 2 ended
  std::array<uint8_t, 5> modifiers{};  // shift, command, alt, control, primary
  uint8_t precise = 0;              // 1: exact pixel deltas; 0: line steps
};

}  // namespace vorn::runtime::gesture

namespace vorn::runtime::titlebar_press {

// What a press on the drawn title bar asks of the window host, read and reset after the press.
enum class Outcome : uint8_t { None, WindowDrag, DoubleClick };

}  // namespace vorn::runtime::titlebar_press

namespace vorn::runtime::hover {

// One node's wanted hover state, computed afresh on each update.
struct Flip {
  vorn_motion::curve::Anim anim;
  size_t index = 0;
  vorn_motion::props::NodeId node;
  bool on = false;
  bool changed = false;  // the "hover" track heads elsewhere
  bool forced = false;   // off because the node is not live for hover; applied even while held
};

// The next ancestor-hover set and the nodes that entered it under the pointer.
struct WithinNext {
  std::vector<std::string> paths;
  std::vector<size_t> entered;
};

// A key path holds itself and every path that continues it after a '/'.
bool holds(std::string_view held, std::string_view path);

}  // namespace vorn::runtime::hover

namespace vorn::runtime::pointer {

// Everything the pointer, hover and touch code keeps between events (input/pointer.cpp,
// hover.cpp, gesture.cpp, secondary.cpp, touch.cpp).
struct PointerRecord {
  std::optional<std::array<float, 2>> position;  // last known position; none outside the window
  std::optional<PointerCapture> capture;         // the press in progress
  action::Button capture_button{};               // the button holding `capture`; (0, 0) primary
  std::array<float, 2> press_point{};
  double press_time = 0;
  std::optional<LastClick> last_click;
  bool double_press_pending = false;
  bool press_moved = false;     // moved more than 4 points along an axis: no click
  bool press_scrolled = false;  // a wheel or fling scrolled the pressed element away
  bool click_armed = false;     // the pointer is still over the pressed element
  bool leave_pending = false;   // the pointer left the window while a press held it
  bool drag_out_ok = true;
  bool drag_out_armed = false;
  float drag_out_distance = 4;
  std::optional<PendingDragOut> pending_drag_out;
  size_t drag_outs_in_flight = 0;
  std::vector<std::pair<std::string, drag_out::DragOutcome>> drag_outcomes;  // reported since the last frame
  std::optional<std::pair<std::string, uint32_t>> pending_link;  // pressed element, link index
  std::optional<std::string> secondary_capture;
  std::optional<uint32_t> secondary_link;
  bool pressed_since_move = false;
  std::optional<std::array<int32_t, 2>> screen_origin;  // the window's top left, screen device pixels
  // Hover: the hovered element, the ancestor ("within") hover set, what was last reported to
  // elements with hover delays, the pending delayed changes (key path, on, due) and the handlers
  // of hovered elements that left the tree.
  std::optional<std::string> hovered;
  std::vector<std::string> within;
  std::vector<std::string> reported_hovers;
  std::vector<std::tuple<std::string, bool, double>> hover_delays;
  std::vector<std::pair<std::string, el::FlagHandler>> departed_hovers;
  bool hover_held = false;     // hover is held while layout motion carries nodes under the pointer
  bool hold_released = false;  // the user moved content or the pointer while layout moved
  std::vector<hover::Flip> hover_flips;  // scratch of `update_interaction`, empty between calls
  std::optional<ActiveTouch> active_touch;
};

}  // namespace vorn::runtime::pointer
