// The arms of focus actions, pointer reports, presses and drags. The pointer entries decided
// which element an input is for when they queued it; these arms target exactly the element the
// action names, with no bubbling to ancestors.
#include <fmt/format.h>

#include "vorn/src/engine/runtime/input/arms.h"

namespace vorn::runtime::arms {

namespace {

using namespace action;

// A node that is animating out takes no context press.
bool leaving(const Runtime& rt, size_t i) {
  // An id the scene has no phase for gives an empty result, and that counts as not leaving.
  const auto phase = rt.motion.scene.phase(rt.tree.nodes[i].id);
  return phase && phase->first == vorn_motion::scene::Phase::Exiting;
}

// Picks one handler in a fixed order: the one on the element the key lookup finds, then the
// recorded one, then, for a hover going off only, the one on a tree node with that path. A change
// to on with neither of the first two is unhandled.
Exit hover_change(Runtime& rt, HoverChange& a, el::tx::Tx& tx, Frame& frame) {
  // A recorded leave handler is consumed by the first change for its key, whatever runs.
  el::FlagHandler recorded;
  // At most one record is used per change. The loop has to stop right after the erase, because the
  // erase invalidates the iterator.
  for (auto it = rt.pointer.departed_hovers.begin(); it != rt.pointer.departed_hovers.end(); ++it) {
    if (it->first != a.key) continue;
    recorded = std::move(it->second);
    rt.pointer.departed_hovers.erase(it);
    break;
  }
  el::FlagHandler handler;
  if (const auto found = handlers_at(rt, a.key); found && found->handlers->hover_change) {
    handler = found->handlers->hover_change;
  } else if (recorded) {
    // Reached when the lookup finds nothing and also when the element it finds has no hover
    // handler.
    handler = std::move(recorded);
  } else if (!a.hovered) {
    // The key-path lookup skips leaving elements; one that leaves still hears the pointer go.
    for (const types::Node& n : rt.tree.nodes) {
      // The first node with this path decides: if it has no hover handler the search still ends.
      if (n.path != a.key) continue;
      if (n.handlers.present() && n.handlers->hover_change) handler = n.handlers->hover_change;
      break;
    }
  }
  if (!handler) return kUnhandled;
  states::States s = rt.handler_states();
  (*handler)(s, a.hovered, tx);
  frame.label = "on_hover_change";
  return handled(true);
}

// Serves both `Drag` and `DragRepeat`; `repeat` reaches the handler through `tx.repeat`. The
// number a handler leaves in `a.drag.value` is carried from one step to the next in
// `rt.dispatch.drag_carry`.
Exit drag(Runtime& rt, DragStep& a, bool repeat, el::tx::Tx& tx) {
  const auto found = handlers_at(rt, a.key);
  if (!found || !found->handlers->drag) return kUnhandled;
  // The call goes through a local copy, so it does not depend on the found record while the
  // handler runs.
  const el::DragHandler handler = found->handlers->drag;
  if (a.drag.phase == el::Phase::Move) tx.instant = true;
  tx.repeat = repeat;
  tx.pressed_button = a.button;
  // A Down starts from 0 and any other phase from what the last step left. If the handler sets 30
  // on Down, the first Move arrives with 30; if that Move sets 35, the next step arrives with 35.
  a.drag.value = a.drag.phase == el::Phase::Down ? 0 : rt.dispatch.drag_carry;
  states::States s = rt.handler_states();
  (*handler)(s, a.drag, tx);
  // Has to follow the call, since it is the handler's final value that the next step starts from.
  rt.dispatch.drag_carry = a.drag.value;
  // The exchange takes the request out of `tx`, so it is armed once and does not travel on with
  // the transaction. `arm_press_repeat` ignores it unless this element still holds the press.
  if (const auto delay = std::exchange(tx.press_repeat, std::nullopt)) rt.arm_press_repeat(a.key, *delay);
  // Moves are left out of the log; the other phases are written.
  if (a.drag.phase != el::Phase::Move) log(rt, [&] { return fmt::format("drag {} {}", el::phase_name(a.drag.phase), a.key); });
  return handled(true);
}

}  // namespace

// Runs the arm for the action's type and reports whether anything took it. An arm that finds no
// element or no matching handler returns `kUnhandled`.
Exit pointer(Runtime& rt, Action& action, el::tx::Tx& tx, Frame& frame) {
  states::States s = rt.handler_states();
  switch (action.index()) {
    case index_of<FocusPress>: {
      rt.set_focus(std::get<FocusPress>(action).key, false);
      return handled(true);
    }
    case index_of<FocusHover>: {
      auto& a = std::get<FocusHover>(action);
      // Without a key only the hover mark is dropped and the focus stays where it is. The old mark
      // is the result, so a second such action in a row reports false.
      if (!a.key) return handled(std::exchange(rt.paint.hover_focus, false));
      rt.set_focus(std::move(a.key), false);
      rt.paint.hover_focus = true;  // after set_focus, which clears it on every change
      tx.instant = true;
      return handled(true);
    }
    case index_of<Dismiss>: {
      const auto found = handlers_at(rt, std::get<Dismiss>(action).key);
      // A modal without a callback stops here, before the focus is touched, so an unhandled
      // dismiss leaves the focus alone.
      if (!found || !found->handlers->modal || !found->handlers->modal->callback) return kUnhandled;
      // Copied before `set_focus`, so the call does not rest on the found record after the focus
      // changes.
      const el::TxHandler handler = found->handlers->modal->callback;
      rt.set_focus(std::nullopt, rt.paint.focus_visible);  // the handler runs with focus already gone
      (*handler)(s, tx);
      return handled(true);
    }
    case index_of<Blur>: {
      // With nothing focused there is nothing to clear, and the action counts as unhandled.
      if (!rt.focus.path) return kUnhandled;
      rt.set_focus(std::nullopt, rt.paint.focus_visible);
      return handled(true);
    }
    case index_of<PointerMove>: {
      auto& a = std::get<PointerMove>(action);
      const auto found = handlers_at(rt, a.key);
      if (!found || !found->handlers->pointer_move_local) return kUnhandled;
      const el::PointsHandler handler = found->handlers->pointer_move_local;
      (*handler)(s, {a.local[0], a.local[1], a.window[0], a.window[1]}, tx);
      frame.label = "on_pointer_move_local";
      return handled(true);
    }
    case index_of<Hover>: {
      const auto found = handlers_at(rt, std::get<Hover>(action).key);
      if (!found || !found->handlers->hover) return kUnhandled;
      const el::TxHandler handler = found->handlers->hover;
      (*handler)(s, tx);
      frame.label = "on_hover";
      return handled(true);
    }
    case index_of<HoverChange>: return hover_change(rt, std::get<HoverChange>(action), tx, frame);
    case index_of<SelectionChange>: {
      auto& a = std::get<SelectionChange>(action);
      const auto found = handlers_at(rt, a.key);
      if (!found || !found->handlers->selection_change) return kUnhandled;
      const auto handler = found->handlers->selection_change;
      (*handler)(s, a.report, tx);
      // Checked after the handler has run, so that a request it made is marked as coming from a
      // selection change.
      if (tx.select_request) tx.select_from_change = true;
      frame.label = "on_selection_change";
      return handled(true);
    }
    case index_of<Press>: {
      auto& a = std::get<Press>(action);
      // Set before the lookup, so `tx` carries the button even when the element has no press
      // handler.
      tx.pressed_button = a.button;
      const auto found = handlers_at(rt, a.key);
      if (!found || !found->handlers->press) return kUnhandled;
      const el::TxHandler handler = found->handlers->press;
      log(rt, [&] { return "press " + a.key; });
      (*handler)(s, tx);
      return handled(true);
    }
    case index_of<DoublePress>: {
      auto& a = std::get<DoublePress>(action);
      const auto found = handlers_at(rt, a.key);
      if (!found || !found->handlers->double_press) return kUnhandled;
      const el::TxHandler handler = found->handlers->double_press;
      log(rt, [&] { return "double press " + a.key; });
      (*handler)(s, tx);
      return handled(true);
    }
    case index_of<Link>: {
      auto& a = std::get<Link>(action);
      // Links need no handler lookup here: `press_link` does the work and its result decides
      // whether the action was handled.
      return handled(rt.press_link(a.key, a.index, tx));
    }
    case index_of<LinkSecondary>: {
      auto& a = std::get<LinkSecondary>(action);
      return handled(rt.secondary_press_link(a.key, a.index, a.window[0], a.window[1], tx));
    }
    case index_of<SecondaryPress>: {
      auto& a = std::get<SecondaryPress>(action);
      const auto found = handlers_at(rt, a.key);
      // `found` must be tested first, because `leaving` needs its index. An element on its way out
      // refuses the press even if it has a handler.
      if (!found || leaving(rt, found->index) || !found->handlers->secondary_press) return kUnhandled;
      const el::PointsHandler handler = found->handlers->secondary_press;
      log(rt, [&] { return "secondary press " + a.key; });
      (*handler)(s, {a.local[0], a.local[1], a.window[0], a.window[1]}, tx);
      return handled(true);
    }
    case index_of<Drag>: return drag(rt, std::get<Drag>(action), false, tx);
    case index_of<DragRepeat>: return drag(rt, std::get<DragRepeat>(action), true, tx);
    case index_of<DragStart>: {
      const auto found = handlers_at(rt, std::get<DragStart>(action).key);
      if (!found || !found->handlers->drag_start) return kUnhandled;
      const el::TxHandler handler = found->handlers->drag_start;
      (*handler)(s, tx);
      return handled(true);
    }
    case index_of<DragEnd>: {
      auto& a = std::get<DragEnd>(action);
      // Logged before the lookup, so the outcome is on record even when the element is gone or has
      // no handler.
      log(rt, [&] { return fmt::format("drag-end {} {}", drag_out::outcome_name(a.outcome), a.key); });
      const auto found = handlers_at(rt, a.key);
      if (!found || !found->handlers->drag_end) return kUnhandled;
      const auto handler = found->handlers->drag_end;
      (*handler)(s, a.outcome, tx);
      return handled(true);
    }
    default: return kUnhandled;
  }
}

}  // namespace vorn::runtime::arms
