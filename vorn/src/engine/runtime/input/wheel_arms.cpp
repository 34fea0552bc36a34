// Wheel steps and trackpad gestures, offered along the chain of elements under the pointer. A
// wheel gesture belongs to one element's handler for all its steps, or to default scrolling.
#include <algorithm>

#include "vorn/src/view/el/canvas_input.h"
#include "vorn/src/engine/runtime/input/arms.h"

namespace vorn::runtime {

namespace {

// The first node at `key` that can take a wheel step or a gesture: not leaving, not inert, and
// within the open modal's reach.
std::optional<size_t> wheel_node(const Runtime& rt, const std::string& key) {
  for (size_t i = 0; i < rt.tree.nodes.size(); ++i) {
    if (rt.tree.nodes[i].path != key) continue;
    if (!rt.live_for_hit(i)) continue;
    return i;
  }
  return std::nullopt;
}

const input::canvas_input::CanvasInput* canvas(const Runtime& rt, size_t i) {
  const types::Node& n = rt.tree.nodes[i];
  return n.handlers.present() ? n.handlers->canvas_input.get() : nullptr;
}

}  // namespace

// 2: nothing took it (gone, or no handler); 1: the handler took the step; 0: it declined.
uint8_t call_wheel(Runtime& rt, const std::string& key, const action::WheelEvent& event, el::tx::Tx& tx) {
  const std::optional<size_t> i = wheel_node(rt, key);
  const input::canvas_input::CanvasInput* c = i ? canvas(rt, *i) : nullptr;
  if (!c || !c->wheel) return 2;
  const auto handler = c->wheel;
  action::WheelEvent local = event;
  local.point = rt.to_local(*i, event.point);
  states::States s = rt.handler_states();
  if ((*handler)(s, local, tx)) return 1;
  tx.consumed = el::tx::Tx::kConsumedUndecided;
  return 0;
}

namespace arms {

namespace {

Exit wheel_step(Runtime& rt, action::Wheel& a, el::tx::Tx& tx) {
  scroll_x::WheelLock& lock = rt.wheel_lock;
  lock.sync_gesture(a.gesture);
  uint8_t outcome = 2;
  if (lock.owner) {
    outcome = call_wheel(rt, *lock.owner, a.event, tx);
    if (outcome == 2) lock.owner.reset();
  } else if (lock.axis == 2) {
    for (const std::string& key : a.chain) {
      if (call_wheel(rt, key, a.event, tx) != 1) continue;
      lock.owner = key;
      outcome = 1;
      break;
    }
  }
  if (outcome == 2) rt.wheel_scroll_for(a.gesture, a.event.point, a.event.delta);
  // The capture ends as soon as the gesture's last queued step has run.
  if (lock.gesture != a.gesture) {
    const bool more = std::any_of(rt.frame_input.actions.entries.begin(), rt.frame_input.actions.entries.end(), [&](const action::Queued& q) {
      const auto* w = std::get_if<action::Wheel>(&q.action);
      return w && w->gesture == a.gesture;
    });
    if (!more) lock.sync_gesture(lock.gesture);
  }
  return handled(outcome == 1);
}

Exit gesture(Runtime& rt, action::Gesture& a, el::tx::Tx& tx) {
  for (const std::string& key : a.chain) {
    const std::optional<size_t> i = wheel_node(rt, key);
    const input::canvas_input::CanvasInput* c = i ? canvas(rt, *i) : nullptr;
    if (!c) continue;
    const std::array<float, 2> local = rt.to_local(*i, a.point);
    states::States s = rt.handler_states();
    bool took = false;
    if (a.kind == 2) {
      if (!c->smart_magnify) continue;
      took = (*c->smart_magnify)(s, local, tx);
    } else {
      const auto& handler = a.kind == 0 ? c->magnify : c->rotate;
      if (!handler) continue;
      const auto held = handler;
      took = (*held)(s, {a.amount, local, a.phase}, tx);
    }
    if (took) return handled(true);
    tx.consumed = el::tx::Tx::kConsumedUndecided;
  }
  return handled(false);
}

}  // namespace

Exit wheel(Runtime& rt, action::Action& action, el::tx::Tx& tx, Frame&) {
  if (auto* w = std::get_if<action::Wheel>(&action)) return wheel_step(rt, *w, tx);
  return gesture(rt, std::get<action::Gesture>(action), tx);
}

}  // namespace arms
}  // namespace vorn::runtime
