// The arms of the keyboard family (window focus, physical keys, keys, key releases, input-method
// events) and the input edit sequence that input-method, paste and accessibility edits share.
#include <utility>

#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/engine/runtime/input/arms.h"

namespace vorn::runtime {

// Runs one edit on the focused input, then settles its outcome in order: change handler,
// clipboard, blur, submit. False means no editable input had focus; an edit that changes nothing
// still returns true.
bool Runtime::input_edit(const std::function<edit::KeyOutcome(edit::TextEdit&)>& apply, el::tx::Tx& tx) {
  const el::InputSpec* input = focused_input();
  if (!input || !input->edit_accessor || !focus.path) return false;
  // The key, handlers and flags are copied out first, because the handlers may change the model
  // and a blur clears the focus path before submit logs the key.
  const std::string key = *focus.path;
  const auto accessor = input->edit_accessor;
  const auto submit = input->submit;
  const auto on_change = input->on_change;
  const bool single_line = input->flags[1] != 0, concealed = input->flags[0] != 0;
  const bool keeps_motion = input->flags[3] != 0;
  input_click.clear_last();  // a click after the edit does not count with one before it

  states::States s = handler_states();
  {
    edit::TextEdit& edit = (*accessor)(s);
    edit.line_mode = single_line ? 1 : 2;
    if (concealed && !edit.secure()) edit.set_secure(true);  // never switched back here
  }
  std::optional<SecretBuffer> before;
  // The old text is needed only to decide whether to call the change handler. A mere caret move
  // leaves the text equal, so the handler is not called.
  if (on_change) before.emplace((*accessor)(s).text());
  edit::KeyOutcome outcome = apply((*accessor)(s));
  // Only the first press of a held key submits or gives up focus.
  if (tx.repeat) outcome.submit = outcome.blur = false;
  // Set before the change handler runs, so that the handler can still override it.
  tx.instant = !keeps_motion;
  edits.text_edited = true;
  turn.caret_reveal = true;  // the next frame scrolls the caret into view
  if (on_change && (*accessor)(s).text() != before->view()) {
    (*on_change)(s, tx);
    (*accessor)(s).edited = true;
  }
  // HTML goes out only beside plain text: without copy it is ignored, and when empty the plain
  // copy is made alone.
  if (outcome.copy && outcome.copy_html && !outcome.copy_html->empty()) {
    tx.copy_rich(clipboard::content::ClipboardContent::of(std::move(*outcome.copy)).with_html(outcome.copy_html->view()));
  } else if (outcome.copy) {
    tx.copy_rich(clipboard::content::ClipboardContent::of(std::move(*outcome.copy)));
  }
  // Focus is given up before submit runs, so the blur cannot undo a focus change made by the
  // submit handler.
  if (outcome.blur) set_focus(std::nullopt, paint.focus_visible);
  if (outcome.submit) {
    if (submit) {
      arms::log(*this, [&] { return "submit " + key; });
      tx.instant = false;
      (*submit)(s, tx);
    } else {
      press_default_button(tx);
    }
  }
  return true;
}

namespace arms {

namespace {

using namespace action;

Exit window_focus(Runtime& rt, const WindowFocus& a, el::tx::Tx& tx) {
  if (!a.focused) rt.physical.held_key.reset();  // a key held while focus left cannot pair up later
  const std::optional<size_t> root = rt.window_root();
  if (!root || !rt.tree.nodes[*root].handlers.present() || !rt.tree.nodes[*root].handlers->window_focus) return kUnhandled;
  // Copied out of the node, so the call does not depend on the node staying in place.
  const el::FlagHandler handler = rt.tree.nodes[*root].handlers->window_focus;
  states::States s = rt.handler_states();
  (*handler)(s, a.focused, tx);
  return handled(true);
}

Exit physical(Runtime& rt, Physical& a, Frame& frame) {
  if (std::holds_alternative<input::physical_input::Lost>(a.input)) rt.physical.held_key.reset();
  bool result = rt.dispatch_physical(a.input, std::move(a.fallback), frame.frame_tx);
  // Read and reset in one step, so this event's mark does not carry over to the next use of the
  // frame's transaction.
  const uint8_t consumed = std::exchange(frame.frame_tx.consumed, el::tx::Tx::kConsumedUndecided);
  // An event both handled and marked consumed is recorded as a live update and passes false to
  // handled; without the mark its result stays true.
  if (consumed == el::tx::Tx::kConsumedYes && result) {
    ++rt.physical.live_updates;
    rt.physical.live_dirty = true;
    result = false;
  }
  return handled(result);
}

Exit key(Runtime& rt, Key& a, el::tx::Tx& tx) {
  if (rt.held_gate(input::physical_input::code::kNone, a.event.key, a.repeat)) return kUnhandled;
  // A modifier's press and release both arrive as a Key. Counting both, with one release routed,
  // would leave keys_down one too high.
  if (!std::holds_alternative<edit::keys::key::ModifierKey>(a.event.key)) rt.note_key_down(a.repeat);
  return handled(a.stage ? rt.route_stage_key(a.event, tx) : rt.route_key(a.event, a.repeat, tx));
}

bool has_text(const edit::ime::Ime& event) {
  if (const auto* p = std::get_if<edit::ime::Preedit>(&event)) return !p->text.empty();
  if (const auto* c = std::get_if<edit::ime::Commit>(&event)) return !c->text.empty();
  return false;
}

Exit ime(Runtime& rt, Ime& a, el::tx::Tx& tx) {
  const bool texty = std::holds_alternative<edit::ime::Preedit>(a.event) || std::holds_alternative<edit::ime::Commit>(a.event);
  const el::InputSpec* input = rt.focused_input();
  // A composition begun in the hook stays with it even if an input gains focus before it ends.
  const bool to_hook = (rt.edits.ime_hook && rt.edits.hook_composing) || !texty || !input;
  // Asked before the event is applied, since a commit can end the composition and composing()
  // would then miss it.
  const bool activity = rt.composing() || has_text(a.event);
  bool result = false;
  if (to_hook) {
    if (!rt.edits.ime_hook) return handled(false);
    // A preedit with text marks the hook as composing; a commit or an empty preedit ends that.
    if (texty) rt.edits.hook_composing = std::holds_alternative<edit::ime::Preedit>(a.event) && has_text(a.event);
    states::States s = rt.handler_states();
    result = (*rt.edits.ime_hook)(s, a.event, tx);
    if (!result) tx.consumed = el::tx::Tx::kConsumedUndecided;
  } else {
    result = rt.input_edit([&](edit::TextEdit& edit) { return edit.ime(a.event); }, tx);
  }
  // Makes release_swallowed drop the release of the key behind this event. Events with no text and
  // no composition leave the flag alone, so an ordinary release is still routed.
  if (result && activity) rt.keys.key_up_swallow = true;
  return handled(result);
}

}  // namespace

Exit keys(Runtime& rt, Action& action, el::tx::Tx& tx, Frame& frame) {
  switch (action.index()) {
    case index_of<WindowFocus>: return window_focus(rt, std::get<WindowFocus>(action), tx);
    // Physical input works on the frame's own transaction, not on tx, so its handlers' marks land
    // there.
    case index_of<Physical>: return physical(rt, std::get<Physical>(action), frame);
    case index_of<Key>: return key(rt, std::get<Key>(action), tx);
    case index_of<KeyUp>: return handled(rt.route_key_up(std::get<KeyUp>(action).event, tx));
    case index_of<Ime>: return ime(rt, std::get<Ime>(action), tx);
    default: return kUnhandled;
  }
}

}  // namespace arms
}  // namespace vorn::runtime
