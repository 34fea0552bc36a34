// Key releases: each press remembers where focus was, so that its release reaches the element
// that saw the press even when focus moved in between; releases that belong to an input-method
// composition are swallowed, and a release typed into a secure input is logged without its key.
#include <algorithm>

#include "vorn/src/text/edit/keys.h"
#include "vorn/src/engine/runtime/event_log.h"
#include "vorn/src/engine/runtime/input/focus_record.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime {

void Runtime::note_key_down(bool repeat) {
  if (composing()) {
    if (!repeat) ++keys.composing_keys;
    keys.composed_key = true;
    return;
  }
  if (repeat) return;  // a held key's one release comes later
  keys.composing_keys = 0;
  keys.composed_key = false;
  keys.key_down_focus = focus.path;
  ++keys.keys_down;
}

bool Runtime::release_swallowed() {
  if (composing()) {
    if (keys.composing_keys > 0) --keys.composing_keys;
    return true;
  }
  if (keys.composing_keys > 0) {
    if (--keys.composing_keys == 0) keys.composed_key = false;
    return true;
  }
  // An input-method edit that took text also owns the release of the key that made it.
  const bool swallowed = std::exchange(keys.composed_key, false) | std::exchange(keys.key_up_swallow, false);
  return swallowed;
}

void Runtime::count_release() {
  if (keys.keys_down > 0) --keys.keys_down;
  if (keys.keys_down == 0) keys.key_down_focus.reset();
}

void Runtime::key_up(edit::keys::KeyEvent event) {
  if (!keys.has_key_up_handlers && frame_input.actions.empty() && !app.dirty) {
    // No element can take it and nothing pending could add one; the bookkeeping still runs, or
    // the count of held keys would only grow and the press focus would go stale.
    if (!release_swallowed()) count_release();
    return;
  }
  if (!frame_input.actions.empty() || app.dirty || !release_swallowed()) {
    frame_input.actions.push(action::KeyUp{std::move(event)});
    return;
  }
  count_release();
}

bool Runtime::route_key_up(const edit::keys::KeyEvent& event, el::tx::Tx& tx) {
  if (release_swallowed()) return false;
  tx.focused_key = focused_key();
  auto live_at = [&](const std::optional<std::string>& path) -> std::optional<size_t> {
    if (!path) return std::nullopt;
    for (size_t i = 0; i < tree.nodes.size(); ++i)
      if (tree.nodes[i].path == *path && !subtree_exiting(i)) return i;
    return std::nullopt;
  };
  const std::optional<size_t> press = live_at(keys.key_down_focus), focused = live_at(focus.path);
  auto secure_at = [&](std::optional<size_t> i) {
    return i && tree.nodes[*i].input && (tree.nodes[*i].input->flags[0] != 0 || tree.nodes[*i].input->edit.secure());
  };
  const bool secure = secure_at(press) || secure_at(focused);
  count_release();

  std::vector<size_t> listed;
  auto walk = [&](std::optional<size_t> from) {
    for (std::optional<size_t> at = from; at; at = tree.nodes[*at].parent) {
      if (tree.nodes[*at].inert || behind_modal(*at)) break;
      if (std::find(listed.begin(), listed.end(), *at) == listed.end()) listed.push_back(*at);
    }
  };
  walk(press);
  walk(focused);
  const bool on_modal = focus.modal && focused == focus.modal && (!press || press == focused);
  if (listed.empty() || on_modal) {
    // Nothing holds the release: every handler is offered it, the latest in document order first.
    for (size_t i = tree.nodes.size(); i-- > 0;) {
      if (!focus_record::spec_of(tree.nodes[i]).on_key_up || tree.nodes[i].inert || behind_modal(i)) continue;
      if (std::find(listed.begin(), listed.end(), i) == listed.end()) listed.push_back(i);
    }
  } else if (press && focused && press != focused) {
    // The press branch below the common ancestor first, bottom-up; then the focus chain upward.
    std::vector<size_t> chain;
    for (std::optional<size_t> at = focused; at; at = tree.nodes[*at].parent) chain.push_back(*at);
    auto rank = [&](size_t i) {
      const auto at = std::find(chain.begin(), chain.end(), i);
      return at == chain.end() ? -1 : int64_t(at - chain.begin());
    };
    std::stable_sort(listed.begin(), listed.end(), [&](size_t a, size_t b) { return rank(a) < rank(b); });
  }

  std::vector<el::focus::KeyHandler> handlers;
  for (const size_t i : listed)
    if (const auto& h = focus_record::spec_of(tree.nodes[i]).on_key_up) handlers.push_back(h);
  states::States s = handler_states();
  for (const el::focus::KeyHandler& handler : handlers) {
    if ((*handler)(s, event, tx)) {
      if (tracing.names)
        event_log::push(tracing.log, secure ? std::string("key-up [redacted]") : "key-up " + edit::keys::describe(event.key));
      return true;
    }
    tx.consumed = el::tx::Tx::kConsumedUndecided;
  }
  return false;
}

}  // namespace vorn::runtime
