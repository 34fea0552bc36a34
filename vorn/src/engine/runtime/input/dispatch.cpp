// The action run and the dispatch frame: every queued action runs in a transaction of its own,
// which reaches the frame's transaction only when the action was handled.
#include <chrono>
#include <utility>

#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/engine/runtime/input/arms.h"

namespace vorn::runtime {

namespace arms {

// A key path without a node gives nullopt, while a node without handlers gives a pointer to the
// shared static empty set, so the handler pointer in a found entry needs no null check. That
// pointer otherwise refers into the tree's own node.
std::optional<Found> handlers_at(const Runtime& rt, std::string_view key) {
  static const el::handler_set::Handlers kEmpty;
  const std::optional<size_t> i = rt.node(key);
  if (!i) return std::nullopt;
  const types::Node& n = rt.tree.nodes[*i];
  return Found{*i, n.handlers.present() ? &n.handlers.get() : &kEmpty};
}

}  // namespace arms

namespace {

// Labels that do not depend on a handler having run; the others are set by their arm.
const char* fixed_label(const action::Action& action) {
  using namespace action;
  // A null label means that only the arm can supply one. The label matters beyond naming:
  // dispatch_action lets a consumed key mute an action's motion only when a label is set.
  switch (action.index()) {
    case index_of<WindowFocus>: return "on_window_focus";
    case index_of<LayoutTx>: return "on_layout_tx";
    case index_of<DrawnLayout>: return "on_drawn_layout_tx";
    case index_of<Visible>: return "on_visible";
    case index_of<Press>: return "on_press";
    case index_of<DoublePress>: return "on_double_press";
    case index_of<Link>: return "on_link";
    case index_of<LinkSecondary>: return "on_link_secondary";
    case index_of<SecondaryPress>: return "on_secondary_press";
    case index_of<Drag>: case index_of<DragRepeat>: return "on_drag";
    case index_of<DragStart>: return "on_drag_start";
    case index_of<DragEnd>: return "on_drag_end";
    case index_of<Key>: return "on_key";
    case index_of<KeyUp>: return "on_key_up";
    case index_of<Wheel>: return "on_wheel";
    case index_of<Gesture>: {
      static constexpr const char* kGestures[] = {"on_magnify", "on_rotate", "on_smart_magnify"};
      const uint32_t kind = std::get<action::Gesture>(action).kind;
      // A kind of 1 gives "on_rotate"; 3 or more gives no label instead of reading past the table.
      return kind < 3 ? kGestures[kind] : nullptr;
    }
    default: return nullptr;
  }
}

// Picks the arm by the action's variant alternative. Only the keys, wheel and pointer arms get the
// frame; the others see just the action's own transaction and cannot set a label.
arms::Exit run_arm(Runtime& rt, action::Action& action, el::tx::Tx& tx, arms::Frame& frame) {
  using namespace action;
  switch (action.index()) {
    case index_of<WindowFocus>:
    case index_of<Physical>:
    case index_of<Key>:
    case index_of<KeyUp>:
    case index_of<Ime>:
      return arms::keys(rt, action, tx, frame);
    case index_of<ScrollAtEnd>:
    case index_of<ScrollNearEnd>:
    case index_of<VisibleRows>:
    case index_of<LayoutTx>:
    case index_of<Layout>:
    case index_of<DrawnLayout>:
    case index_of<Visible>:
      return arms::report(rt, action, tx);
    case index_of<Files>:
    case index_of<Paste>:
    case index_of<ClipboardReply>:
    case index_of<FileDialog>:
      return arms::content(rt, action, tx);
    case index_of<Wheel>:
    case index_of<Gesture>:
      return arms::wheel(rt, action, tx, frame);
    case index_of<InputPointer>: return arms::text_pointer(rt, std::get<InputPointer>(action), tx);
    case index_of<A11y>: return arms::a11y(rt, std::get<A11y>(action), tx);
    // Any alternative not listed above lands in the pointer arm, so a new kind of action that
    // belongs elsewhere needs its own case here.
    default: return arms::pointer(rt, action, tx, frame);
  }
}

}  // namespace

bool Runtime::dispatch_action(action::Action action, el::tx::Tx& frame_tx) {
  el::tx::Tx own = transaction();
  arms::Frame frame{frame_tx, fixed_label(action)};
  const arms::Exit exit = run_arm(*this, action, own, frame);
  // Returning here drops `own`, so whatever the arm wrote to it never reaches the frame's
  // transaction.
  if (!exit.handled) return false;
  bool result = exit.result;
  // A physical-key handler consumed the key: a labelled action shows its change without moving
  // anything, so its motion requests stay behind and it counts as a live update, not a change.
  const uint8_t consumed = std::exchange(own.consumed, el::tx::Tx::kConsumedUndecided);
  // The verdict has already been swapped out of `own`, so the merge below carries an undecided
  // value and one action's verdict does not reach the next through the frame.
  const bool consumed_key = frame.label && consumed == el::tx::Tx::kConsumedYes;
  if (consumed_key) {
    own.instant = own.no_layout_motion = own.moving_only = false;
    own.spring.reset();
    own.curve.reset();
  }
  // The motion fields have to be cleared before this point, because the merge takes `own` as it
  // stands.
  action::merge(frame_tx, std::move(own));
  if (consumed_key && result) {
    ++physical.live_updates;
    physical.live_dirty = true;
    result = false;
  }
  return result;
}

bool Runtime::run_action(action::Action action, el::tx::Tx& frame_tx) {
  std::optional<interaction_timing::Note> note;
  input::time::Instant start{};
  if (dispatch.timing.gate != interaction_timing::Timing::Gate::Off && dispatch.timing.on()) {
    note = timing_note(action);
    if (note) start = std::chrono::steady_clock::now();
  }
  // The name and key are read before the action is moved into dispatch_action. The key is built
  // only when a hook is there to receive it.
  const char* const kind = action::name(action);
  const std::string key = dispatch.on_dispatched ? action::key_of(action) : std::string();
  const bool handled = dispatch_action(std::move(action), frame_tx);
  if (dispatch.on_dispatched) dispatch.on_dispatched(kind, key, handled);
  // The elapsed time is read here, after the on_dispatched hook has returned, so it includes the
  // time spent in that hook.
  if (note && handled && dispatch.timing.hooks.noted)
    dispatch.timing.hooks.noted(*note, input::time::current(), start, std::chrono::steady_clock::now() - start);
  return handled;
}

}  // namespace vorn::runtime
