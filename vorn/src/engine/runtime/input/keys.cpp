// The key routing chain: a key press is queued as a "key" action, and its dispatch offers it to a
// fixed sequence of stages until one takes it. The order settles what wins: a modifier key never
// reaches an element, a composition keeps Return and Escape, the focused element and its
// ancestors see a key before the default button, the text input and the application's key
// function, and copy, select-all, the menu key, paging and the playground's Escape come last.
#include <utility>

#include "vorn/src/text/edit/keys.h"
#include "vorn/src/view/playground/core.h"
#include "vorn/src/engine/runtime/event_log.h"
#include "vorn/src/engine/runtime/input/focus_record.h"
#include "vorn/src/engine/runtime/paint/regions.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/edit_caret.h"

namespace vorn::runtime {
namespace {

using namespace edit::keys;
using keys_detail::is;

// Command, alt, control and the platform's shortcut flag; shift is never one of them.
bool command_class(const KeyEvent& e) { return e.cmd || e.alt || e.ctrl || e.logo; }

bool any_modifier(const KeyEvent& e) { return e.shift || command_class(e); }

// Keys that move focus or a caret: pressing one without a command-class flag shows focus rings.
bool navigation(const KeyEvent& e) {
  return is<key::Left>(e) || is<key::Right>(e) || is<key::Up>(e) || is<key::Down>(e) || is<key::Home>(e) ||
         is<key::End>(e) || is<key::PageUp>(e) || is<key::PageDown>(e) || is<key::Tab>(e);
}

// Whether the text-input stage gets the key: editing keys, the edit-command letters a, c, x and
// z (b, i and u only where the edit formats with them).
bool editing_key(const KeyEvent& e, const el::InputSpec* input) {
  if (is<key::Command>(e)) {
    const std::optional<char32_t> letter = e.edit_command();
    if (!letter) return false;
    if (*letter == U'a' || *letter == U'c' || *letter == U'x' || *letter == U'z') return true;
    if (*letter == U'b' || *letter == U'i' || *letter == U'u') return input && input->edit.format_chord(e).has_value();
    return false;
  }
  if (is<key::Text>(e) && (e.cmd || e.ctrl || e.logo)) return false;
  return !(is<key::PageUp>(e) || is<key::PageDown>(e) || is<key::Insert>(e) || is<key::PrintScreen>(e) ||
           is<key::ScrollLock>(e) || is<key::Pause>(e) || is<key::Tab>(e) || is<key::Function>(e) ||
           is<key::ContextMenu>(e));
}

// The text an input's secure entry shows in the event log in place of the key.
constexpr std::string_view kRedacted = "[redacted]";

}  // namespace

void Runtime::queue_key(edit::keys::KeyEvent event, bool stage) {
  dismiss_help();
  // An Escape spent on cancelling a drag is not a key any more; its text is wiped with it.
  if (is<key::Escape>(event) && cancel_drag()) return;
  frame_input.actions.push(action::Key{std::move(event), false, stage});
}

std::optional<std::string> Runtime::focused_key() const {
  if (!focus.path) return std::nullopt;
  const std::optional<size_t> i = focus_record::first_at(tree.nodes, *focus.path);
  if (i) {
    const types::Node& n = tree.nodes[*i];
    if (focus.focused_link && *focus.focused_link < focus_record::link_count(n)) return n.text->rare->links[*focus.focused_link].url;
    if (n.key) return *n.key;
  }
  const size_t slash = focus.path->rfind('/');
  return slash == std::string::npos ? *focus.path : focus.path->substr(slash + 1);
}

const el::InputSpec* Runtime::focused_input() const {
  if (!focus.path) return nullptr;
  if (const std::optional<size_t> i = node(*focus.path); i && tree.nodes[*i].input) return tree.nodes[*i].input.get();
  if (const auto kept = tree.input_specs.find(*focus.path); kept != tree.input_specs.end() && kept->second) return kept->second.get();
  return nullptr;
}

bool Runtime::composing() const {
  const el::InputSpec* input = focused_input();
  if (!input) return edits.ime_hook && edits.hook_composing;
  if (!input->edit_accessor) return input->edit.preedit.has_value();
  states::States s = const_cast<Runtime*>(this)->handler_states();
  return (*input->edit_accessor)(s).preedit.has_value();
}

bool Runtime::secure_focus() const {
  const el::InputSpec* input = focused_input();
  return input && (input->flags[0] != 0 || input->edit.secure());
}

bool Runtime::element_key(size_t start, const edit::keys::KeyEvent& event, el::tx::Tx& tx) {
  // The handlers are collected first: a handler may change the model, never the walk.
  std::vector<el::focus::KeyHandler> handlers;
  for (std::optional<size_t> at = start; at; at = tree.nodes[*at].parent) {
    if (tree.nodes[*at].inert || behind_modal(*at) || subtree_exiting(*at)) break;
    if (const auto& h = focus_record::spec_of(tree.nodes[*at]).key_handler) handlers.push_back(h);
  }
  states::States s = handler_states();
  for (const el::focus::KeyHandler& handler : handlers) {
    if ((*handler)(s, event, tx)) return true;
    tx.consumed = el::tx::Tx::kConsumedUndecided;
  }
  return false;
}

bool Runtime::with_focused(const edit::keys::KeyEvent& event, el::tx::Tx& tx) {
  const el::InputSpec* input = focused_input();
  if (!input || !input->edit_accessor) return false;
  // Caret moves by visual line read the input's display text as the edit holds it now.
  const std::shared_ptr<sys::paragraph::Layout> shown = focused_layout();
  std::optional<text::LayoutCaret> layout;
  if (shown) layout.emplace(*shown);
  return input_edit([&](edit::TextEdit& edit) { return edit.key(event, layout ? &*layout : nullptr); }, tx);
}

bool Runtime::offer_key_fn(const edit::keys::KeyEvent& event, el::tx::Tx& tx) {
  if (!app.on_key) return false;
  // With a playground the key function gets the model on its stage, and none for a story.
  std::optional<states::States> s = states();
  if (playground) s = playground->key_states_with(*s);
  if (!s) return false;
  if ((*app.on_key)(*s, event, tx)) return true;
  tx.consumed = el::tx::Tx::kConsumedUndecided;
  return false;
}

bool Runtime::route_modifier(const edit::keys::KeyEvent& event, el::tx::Tx& tx) {
  tx.repeat = false;
  if (const auto* m = std::get_if<key::ModifierKey>(&event.key); m && !m->pressed) return route_key_up(event, tx);
  if (focus.path) {
    if (const el::InputSpec* input = focused_input(); input && input->input_key) {
      const auto own = input->input_key;
      states::States s = handler_states();
      if ((*own)(s, event, tx)) return true;
      tx.consumed = el::tx::Tx::kConsumedUndecided;
    }
  }
  return offer_key_fn(event, tx);
}

bool Runtime::route_key(const edit::keys::KeyEvent& event, bool repeat, el::tx::Tx& tx) {
  // 1. Handlers read the key the application sees as focused.
  tx.focused_key = focused_key();
  // 2. A modifier key alone never reaches an element.
  if (is<key::ModifierKey>(event)) return repeat ? false : route_modifier(event, tx);
  // 3. Later stages ask whether highlights showed when the key arrived: before this change.
  const bool highlights_showed = paint.focus_visible || paint.hover_focus;
  tx.repeat = repeat;
  if (!command_class(event) && navigation(event)) paint.focus_visible = true;
  // 4. The input method owns Return and Escape while it composes.
  if ((is<key::Enter>(event) || is<key::Escape>(event)) && composing()) return true;

  const bool focus_at_arrival = focus.path.has_value();
  const std::optional<size_t> focused = focus.path ? focus_record::first_at(tree.nodes, *focus.path) : std::nullopt;
  const el::InputSpec* input = focused_input();
  // 5. The focused element's key handlers, nearest first.
  if (focused && !input && focus_record::takes_focus(tree.nodes[*focused]) && reachable(*focused) &&
      element_key(*focused, event, tx))
    return true;
  // 6. Return presses the default button unless the focused element takes Return itself.
  const bool focused_takes_return = focused.has_value() && takes_return(focused.value_or(0));
  if (is<key::Enter>(event) && !any_modifier(event) && !input && !focused_takes_return && press_default_button(tx))
    return true;
  // 7. The playground's keys; it may make the key-function offer itself.
  bool offered = false;
  if (playground_nav(event, repeat, tx, offered)) return true;
  // 8. The focused input's own key handler, or the key function when nothing had focus.
  if (focus_at_arrival && input) {
    input_click.clear_last();
    if (const auto own = input->input_key) {
      states::States s = handler_states();
      if ((*own)(s, event, tx)) return true;
      tx.consumed = el::tx::Tx::kConsumedUndecided;
      input = focused_input();  // the handler may have moved focus
    }
  } else if (!focus_at_arrival && !offered) {
    offered = true;
    if (offer_key_fn(event, tx)) return true;
  }
  // 9. Tab indents a list or enters a code block of a multi-line, unconcealed input.
  if (is<key::Tab>(event) && !(event.cmd || event.alt || event.ctrl) && input && input->flags[1] == 0 &&
      !input->edit.secure() && input->flags[0] == 0 &&
      (input->edit.selection_in_list() || (!event.shift && input->edit.active_block().kind == edit::model::CodeBlock)) &&
      with_focused(event, tx))
    return true;
  // 10. Focus keys: Tab order, Escape, step keys, groups, activation.
  if (!command_class(event) && focus_key(event, tx, highlights_showed)) return true;
  // 11. Editing keys into the focused input.
  if (editing_key(event, input) && with_focused(event, tx)) return true;
  // 12. The application's key function, when something had focus.
  if (focus_at_arrival && !offered && offer_key_fn(event, tx)) {
    // Characters typed into a secure input never reach the log.
    if (tracing.names) {
      const bool conceal = is<key::Text>(event) && secure_focus();
      event_log::push(tracing.log, "key " + (conceal ? "Text(" + std::string(kRedacted) + ")" : describe(event.key)));
    }
    return true;
  }
  // 13. Select all and copy of a text selection.
  if (!repeat && selection_key(event, tx)) return true;
  // 14. The menu key.
  if (!repeat && menu_key(event, tx)) return true;
  // 15. Keyboard paging.
  if (page_key(event)) return true;
  // 16. Escape out of the playground.
  return playground_escape(event, tx);
}

bool Runtime::menu_key(const edit::keys::KeyEvent& event, el::tx::Tx& tx) {
  if (event.cmd || event.alt || event.ctrl || event.logo) return false;
  const auto* f = std::get_if<key::Function>(&event.key);
  if (!is<key::ContextMenu>(event) && !(f && f->number == 10 && event.shift)) return false;
  if (!focus.path) return false;
  const std::optional<size_t> focused = focus_record::first_at(tree.nodes, *focus.path);
  if (!focused || !focus_record::takes_focus(tree.nodes[*focused]) || !reachable(*focused)) return false;
  const types::Node& n = tree.nodes[*focused];
  const auto& r = n.layout_result;
  // A focused link opens its own menu at its first box.
  if (focus.focused_link && *focus.focused_link < focus_record::link_count(n)) {
    const regions::Rect box = r[6] > 0 || r[7] > 0 ? regions::Rect{r[0], r[1], r[0] + r[6], r[1] + r[7]}
                                                   : regions::Rect{r[0], r[1], r[2], r[3]};
    for (const auto& [link, at] : link_boxes(*focused, box)) {
      if (link != *focus.focused_link) continue;
      if (secondary_press_link(n.path, link, at[0], at[3], tx)) return true;
      break;
    }
  }
  const std::array<float, 2> anchor = r[6] > 0 || r[7] > 0 ? std::array<float, 2>{r[0], r[1] + r[7]}
                                                           : std::array<float, 2>{r[0], r[3]};
  for (std::optional<size_t> at = focused; at; at = tree.nodes[*at].parent) {
    if (tree.nodes[*at].inert || behind_modal(*at)) return false;
    if (!tree.nodes[*at].handlers.present() || !tree.nodes[*at].handlers->secondary_press) continue;
    const el::PointsHandler handler = tree.nodes[*at].handlers->secondary_press;
    if (tracing.names) event_log::push(tracing.log, "secondary press " + tree.nodes[*at].path);
    states::States s = handler_states();
    const std::array<float, 2> local = to_local(*at, anchor);
    (*handler)(s, {local[0], local[1], anchor[0], anchor[1]}, tx);
    return true;
  }
  return false;
}

}  // namespace vorn::runtime
