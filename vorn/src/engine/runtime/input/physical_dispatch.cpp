// Physical keys: the window's modifier state, the focused element's first look at raw keys, the
// held-key gate that keeps an auto-repeat from falling through to another element after the
// press moved focus, Escape cancelling a drag, and the fallback to key routing and the deferred
// menu command.
#include <utility>

#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime {

namespace {

using input::physical_input::KeyChange;
using input::physical_input::Lost;
using input::physical_input::ModifierChange;
using input::physical_input::PhysicalInput;
namespace code = input::physical_input::code;

bool escape_press(const PhysicalInput& input) {
  const auto* k = std::get_if<KeyChange>(&input);
  return k && k->pressed && k->code == code::kEscape;
}

// Keys that act on press and so must not repeat into another element: Enter, Space, Escape.
bool holding_code(uint8_t c) { return c == code::kEnter || c == code::kSpace || c == code::kKeypadEnter || c == code::kEscape; }
bool holding_key(const edit::keys::Key& key) {
  if (const auto* t = std::get_if<edit::keys::key::Text>(&key)) return t->text == " ";
  return std::holds_alternative<edit::keys::key::Enter>(key) || std::holds_alternative<edit::keys::key::Escape>(key);
}

// The deferred menu command a key that nothing took runs; an auto-repeat runs only menu actions.
bool run_unhandled(const physical_dispatch::Unhandled& command, bool repeat, el::tx::Tx& tx) {
  using Kind = physical_dispatch::Unhandled::Kind;
  if (repeat && command.kind != Kind::MenuAction) return false;
  switch (command.kind) {
    case Kind::Close: tx.close_window(); return true;
    case Kind::Minimize: tx.minimize = true; return true;
    case Kind::MenuAction:
      if (command.action && *command.action) (*command.action)();
      return true;
  }
  return false;
}

}  // namespace

void Runtime::observe_mods(PhysicalInput input) {
  if (const auto* k = std::get_if<KeyChange>(&input)) {
    physical.modifiers = k->modifiers;
    selection.held.shift = k->modifiers.shift;
    if (k->pressed) dismiss_help();
  } else if (const auto* m = std::get_if<ModifierChange>(&input)) {
    physical.modifiers = m->modifiers;
    physical.shift_held = selection.held.shift = m->modifiers.shift;
  } else {
    physical.modifiers = {};
    physical.shift_held = selection.held.shift = false;
    dismiss_help();
  }
}

void Runtime::physical_input(PhysicalInput input) {
  observe_mods(input);
  if (escape_press(input) && cancel_drag()) return;
  frame_input.actions.push(action::Physical{std::nullopt, input});
}

bool Runtime::physical_then(PhysicalInput input, std::optional<edit::keys::KeyEvent> key, uint32_t modifiers_word,
                            std::optional<physical_dispatch::Unhandled> unhandled) {
  if (escape_press(input) && cancel_drag()) return true;
  const auto* change = std::get_if<KeyChange>(&input);
  if (key) {
    if (!change || change->pressed) dismiss_help();
    frame_input.actions.push(action::Physical{physical_dispatch::Fallback{std::move(unhandled), std::move(*key), modifiers_word}, input});
    return true;
  }
  if ((change && !change->pressed) || std::holds_alternative<ModifierChange>(input)) return physical_observation(input);
  dismiss_help();
  frame_input.actions.push(action::Physical{std::nullopt, input});
  return true;
}

bool Runtime::physical_observation(PhysicalInput input) {
  observe_mods(input);
  if (!frame_input.actions.empty() || app.dirty) {
    const bool was_empty = frame_input.actions.empty();
    frame_input.actions.push(action::Physical{std::nullopt, input});
    return was_empty;
  }
  el::tx::Tx now = transaction();
  const bool handled = dispatch_physical(input, std::nullopt, now);
  const uint8_t consumed = std::exchange(now.consumed, el::tx::Tx::kConsumedUndecided);
  latch_requests(now);
  action::merge(frame_input.tx, std::move(now));
  if (handled && consumed == el::tx::Tx::kConsumedYes) {
    ++physical.live_updates;
    physical.live_dirty = true;
  } else if (handled) {
    app.dirty = true;  // later observations wait behind the frame that commits this change
  }
  return handled;
}

bool Runtime::held_gate(uint8_t key_code, const std::optional<edit::keys::Key>& key, bool repeat) {
  if (repeat) {
    if (!physical.held_key) return false;
    const bool same = key_code == code::kNone ? physical.held_key->key == key : physical.held_key->code == key_code;
    if (!same) return false;
    return physical.held_key->focus != focus.path;  // one absent, or both present and different
  }
  if (code::is_modifier(key_code)) return false;
  if (key && std::holds_alternative<edit::keys::key::ModifierKey>(*key)) return false;
  if (holding_code(key_code) || (key && holding_key(*key))) {
    physical.held_key = physical_dispatch::HeldKey{focus.path, key, key_code};
  } else {
    physical.held_key.reset();
  }
  return false;
}

bool Runtime::offer_physical(PhysicalInput input, el::tx::Tx& into, uint8_t& consumed) {
  if (!focus.path) return false;
  const std::optional<size_t> i = node(*focus.path);
  if (!i || !tree.nodes[*i].handlers.present() || !tree.nodes[*i].handlers->physical_key) return false;
  const el::PhysicalKeyHandler handler = tree.nodes[*i].handlers->physical_key;
  el::tx::Tx own = transaction();
  if (const auto* k = std::get_if<KeyChange>(&input)) own.repeat = k->repeat;
  states::States s = handler_states();
  const bool took = (*handler)(s, input, own);
  if (took) {
    if (consumed != el::tx::Tx::kConsumedNo) consumed = own.consumed;
  } else {
    own.consumed = el::tx::Tx::kConsumedUndecided;
  }
  action::merge(into, std::move(own));
  return took;
}

bool Runtime::dispatch_physical(PhysicalInput input, std::optional<physical_dispatch::Fallback> fallback,
                                el::tx::Tx& into) {
  const auto* change = std::get_if<KeyChange>(&input);
  if (change && change->pressed) {
    const std::optional<edit::keys::Key> logical =
        fallback ? std::optional<edit::keys::Key>(fallback->key.key) : std::nullopt;
    if (held_gate(change->code, logical, change->repeat)) return false;
  } else if (change) {
    if (physical.held_key && physical.held_key->code == change->code) physical.held_key.reset();
    // A release only observed (no logical event follows) still pays off a key of the composition.
    if (!fallback && !code::is_modifier(change->code) && composing() && keys.composing_keys > 0) --keys.composing_keys;
  } else if (std::holds_alternative<Lost>(input)) {
    // The keyboard went elsewhere: no release of a key held now will arrive, so nothing may wait
    // for one, or the next release would be routed to the element of a press long gone.
    physical.held_key.reset();
    keys.key_down_focus.reset();
    keys.keys_down = 0;
    keys.composing_keys = 0;
    keys.composed_key = false;
    keys.key_up_swallow = false;
  }

  uint8_t consumed = el::tx::Tx::kConsumedUndecided;
  if (offer_physical(input, into, consumed)) {
    into.consumed = consumed == el::tx::Tx::kConsumedYes ? consumed : el::tx::Tx::kConsumedNo;
    return true;
  }
  bool handled = false;
  if (fallback && change) {
    el::tx::Tx own = transaction();
    own.modifiers_word = fallback->modifiers_word;
    own.physical_code = change->code;
    // A press the routing chain sees is remembered for its release, as a key action's is.
    if (change->pressed && !std::holds_alternative<edit::keys::key::ModifierKey>(fallback->key.key)) {
      note_key_down(change->repeat);
    }
    if (!change->pressed) {
      handled = route_key_up(fallback->key, own);
    } else if (fallback->key.edit_command() == U'v' && accepts_paste()) {
      turn.latched.paste = paste_purpose();  // the clipboard client reads it at the end of the frame
    } else {
      handled = route_key(fallback->key, change->repeat, own);
      if (!handled && fallback->unhandled) handled = run_unhandled(*fallback->unhandled, change->repeat, own);
    }
    action::merge(into, std::move(own));
  }
  into.consumed = handled && consumed == el::tx::Tx::kConsumedYes ? consumed : el::tx::Tx::kConsumedNo;
  return handled;
}

}  // namespace vorn::runtime
