// Extra mouse buttons (middle, back, forward, others), the wheel gesture and trackpad gestures.
// Extra buttons press and drag the nearest element that asks for them; wheel and gesture input
// is offered along a chain of elements, innermost first, when the next frame dispatches it.
#include <algorithm>
#include <cmath>

#include "vorn/src/view/el/canvas_input.h"
#include "vorn/src/engine/runtime/input/node_traits.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime {

namespace {

using node_traits::finite;
using Point = std::array<float, 2>;

// Null when the node has no handlers or no canvas input. The pointer is borrowed from the node.
const input::canvas_input::CanvasInput* canvas_of(const types::Node& n) {
  return n.handlers.present() ? n.handlers->canvas_input.get() : nullptr;
}

bool scroll_viewport(const types::Node& n) { return n.cold->scroll && *n.cold->scroll != 2; }

// The mask bit of an extra button kind: middle 0, back 1, forward 2, other 3.
uint8_t button_bit(uint16_t kind) { return kind >= 2 && kind <= 5 ? uint8_t(1u << (kind - 2)) : 0; }

}  // namespace

// Kinds 0 and 1 go to the primary and secondary paths. For the others this records a capture,
// which button_up later releases; while any capture is held, a further extra button is ignored.
void Runtime::button_down(action::Button button, float x, float y) {
  const Point p{x, y};
  if (button.first == 0) return pointer_down(x, y);
  if (button.first == 1) return secondary_down(x, y);
  if (pointer.capture || !finite(p)) return;
  pointer.position = p;
  dismiss_help();
  std::optional<size_t> hit;
  for (size_t k = regions.hit_boxes.size(); k-- > 0 && !hit;) {
    if (!box_contains(regions.hit_boxes[k].node, regions.hit_boxes[k].rect, p)) continue;
    hit = hit_node(regions.hit_boxes[k].node);
    // The top-most box under the point decides. If its node is gone the press is dropped, not
    // passed to what lies beneath.
    if (!hit) return;
  }
  if (!hit) return;
  std::optional<size_t> target;
  // Climbs to the nearest element that asks for this button; one that is not live on the way ends
  // the press.
  for (std::optional<size_t> at = hit; at && !target; at = tree.nodes[*at].parent) {
    if (!live_for_hit(*at)) return;
    const types::Node& n = tree.nodes[*at];
    const input::canvas_input::CanvasInput* c = canvas_of(n);
    // Kind 3 gives bit 2, so a mask of 2 or 3 accepts it. A kind outside 2 to 5 gives 0 and
    // matches no mask. A non-null `c` also proves that the handlers are present.
    if (c && (c->buttons & button_bit(button.first)) && (n.handlers->press || n.handlers->drag)) target = at;
  }
  if (!target) return;
  const types::Node& t = tree.nodes[*target];
  el::Drag d;
  d.screen_point = screen_point_of(p);
  d.local = d.start = to_local(*target, p);
  d.size = {t.layout_result[2] - t.layout_result[0], t.layout_result[3] - t.layout_result[1]};
  d.clicks = 1;
  d.point = p;
  if (t.handlers->drag) frame_input.actions.push(action::Drag{{t.path, d, button}});
  // Forgets earlier clicks, so a click before this press cannot pair with one after it.
  pointer.drag_out_armed = pointer.double_press_pending = false;
  pointer.last_click.reset();
  press_clicks.clear();
  pointer.press_point = p;
  pointer.press_time = clock_reading();
  pointer.press_moved = pointer.press_scrolled = false;
  // Holds the key path, not the node index, which a rebuilt tree could give to another node.
  pointer.capture = pointer::PointerCapture{t.path, d};
  pointer.capture_button = button;
  pointer.click_armed = true;
}

void Runtime::button_up(action::Button button, float x, float y) {
  if (button.first == 1) return secondary_up(x, y);
  if (button.first == 0) return pointer_up(x, y);
  if (!pointer.capture || pointer.capture_button.first != button.first) return;
  // Kind 5 covers several buttons, so their second number must match too; otherwise releasing one
  // would end another's press.
  if (button.first == 5 && pointer.capture_button.second != button.second) return;
  release_capture(x, y);
}

// Returns the key paths of live elements that pass `test`, innermost first; an empty result means
// nobody wants the input.
std::vector<std::string> Runtime::gesture_chain(
    Point p, bool wheel, const std::function<bool(const input::canvas_input::CanvasInput&)>& test) const {
  std::optional<size_t> hit;
  for (size_t k = regions.hit_boxes.size(); k-- > 0;) {
    if (!box_contains(regions.hit_boxes[k].node, regions.hit_boxes[k].rect, p)) continue;
    hit = hit_node(regions.hit_boxes[k].node);
    break;
  }
  std::optional<size_t> start = hit;
  // Looks for a viewport separately, as the point may be over one that lies inside the hit
  // element. With a panel hit and a scrolling list within it, the chain starts at the list; with a
  // hit inside the list, it starts at the hit.
  for (size_t i = tree.nodes.size(); i-- > 0;) {
    if (!scroll_viewport(tree.nodes[i]) || !live_for_hit(i) || !node_contains(i, p)) continue;
    bool v_under_hit = false;
    if (hit)
      for (std::optional<size_t> at = tree.nodes[i].parent; at && !v_under_hit; at = tree.nodes[*at].parent) v_under_hit = *at == *hit;
    start = hit && !v_under_hit ? hit : std::optional(i);
    break;
  }
  std::vector<std::string> chain;
  for (std::optional<size_t> at = start; at; at = tree.nodes[*at].parent) {
    if (!live_for_hit(*at)) break;
    const types::Node& n = tree.nodes[*at];
    if (const auto* c = canvas_of(n); c && test(*c)) chain.push_back(n.path);
    // A wheel chain ends with the first scroll viewport, which is itself still offered the input,
    // so elements outside it do not take the wheel from it. Other gestures climb on to the root.
    if (wheel && scroll_viewport(n)) break;
  }
  return chain;
}

// Queued steps carry the gesture number, which is how wheel_event tells those of the current
// gesture from older ones.
void Runtime::next_wheel_gesture() {
  scroll_x::WheelLock& lock = wheel_lock;
  const uint64_t g = lock.gesture + 1;
  // Steps of the old gesture still waiting keep its owner and axis until they have run.
  if (!frame_input.actions.holds(action::kWheel)) lock.sync_gesture(g);
  lock.gesture = g;
  lock.phased = lock.joined = false;
  lock.ended_at.reset();
}

// Each accepted step is either queued, to be offered to elements in the next frame, or scrolls at
// once through wheel_scroll_for.
void Runtime::wheel_event(const gesture::WheelInput& input) {
  // A delta or point that is not finite would leave a scroll offset NaN for good.
  if (!finite(input.delta) || !finite(input.position)) return;
  scroll_x::WheelLock& lock = wheel_lock;
  const double at = clock_reading();
  const auto waiting = [&](std::optional<uint64_t> gesture) {
    return std::any_of(frame_input.actions.entries.begin(), frame_input.actions.entries.end(), [&](const action::Queued& q) {
      const auto* w = std::get_if<action::Wheel>(&q.action);
      return w && (!gesture || w->gesture == *gesture);
    });
  };
  if (input.phase == 0) wheel_began(input);
  const bool moving = input.delta[0] != 0 || input.delta[1] != 0;
  if (moving) {
    dismiss_help();
    drop_scroll_holds();
    // Without phases, only time separates gestures: steps 0.05 apart belong together, steps 0.2
    // apart do not. Phased input is allowed pauses of up to 1.0.
    const double gap = lock.phased ? 1.0 : 0.1;
    // An unphased gesture locked to one axis ends when a step has no movement along it, so a turn
    // to the other axis starts afresh instead of being held to the old lock.
    const bool breaks = !lock.phased && lock.lock_gesture == lock.gesture && lock.axis != 2 &&
                        ((lock.axis == 0 && input.delta[1] == 0) || (lock.axis == 1 && input.delta[0] == 0));
    if (lock.ended_at || !lock.last_event_at || breaks || at - *lock.last_event_at > gap) next_wheel_gesture();
    lock.last_event_at = at;
  }
  // A step without movement is dropped only in phase 1; in phase 0 or 2 it goes on, as it still
  // marks a beginning or an end.
  if (!moving && input.phase == 1) return;
  const auto with_wheel = [](const input::canvas_input::CanvasInput& c) { return bool(c.wheel); };
  action::Wheel step;
  step.event.delta = input.delta;
  step.event.point = input.position;
  step.event.phase = input.phase;
  step.event.flags = {input.modifiers[0], input.modifiers[1], input.modifiers[2], input.modifiers[3]};
  step.event.extra = input.precise;
  step.event.word = lock.joined ? 1 : 0;
  step.gesture = lock.gesture;
  const bool held = waiting(lock.gesture);
  bool queue = false;
  // The chain is worked out only while the gesture may still find an owner. `held` queues a step
  // even with an empty chain, so it cannot overtake earlier steps of its gesture.
  if (lock.lock_gesture != lock.gesture || (!lock.owner && (lock.axis == 2 || held))) {
    step.chain = gesture_chain(input.position, true, with_wheel);
    queue = !step.chain.empty() || held;
  } else if (lock.owner) {
    // The owner is already settled, so the step is queued without a chain.
    queue = true;
  }
  if (queue) frame_input.actions.push(std::move(step));
  else wheel_scroll_for(lock.gesture, input.position, input.delta);
  // Set last, so this step still belongs to the gesture it ends; the next movement starts a new
  // one.
  if (input.phase == 2) lock.ended_at = at;
}

// Queued only if an element in the chain handles it; otherwise the gesture is dropped, with no
// scrolling to fall back on as the wheel has.
void Runtime::magnify_event(float value, Point position, uint8_t phase) {
  if (!std::isfinite(value) || !finite(position)) return;
  std::vector<std::string> chain = gesture_chain(position, false, [](const auto& c) { return bool(c.magnify); });
  if (!chain.empty()) frame_input.actions.push(action::Gesture{std::move(chain), 0, value, position, phase});
}

void Runtime::rotate_event(float value, Point position, uint8_t phase) {
  if (!std::isfinite(value) || !finite(position)) return;
  std::vector<std::string> chain = gesture_chain(position, false, [](const auto& c) { return bool(c.rotate); });
  if (!chain.empty()) frame_input.actions.push(action::Gesture{std::move(chain), 1, value, position, phase});
}

// A single event with no amount or progress, so value and phase are sent as 0.
void Runtime::smart_magnify(float x, float y) {
  if (!finite({x, y})) return;
  std::vector<std::string> chain = gesture_chain({x, y}, false, [](const auto& c) { return bool(c.smart_magnify); });
  if (!chain.empty()) frame_input.actions.push(action::Gesture{std::move(chain), 2, 0, {x, y}, 0});
}

}  // namespace vorn::runtime
