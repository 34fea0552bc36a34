// The runtime's side of the component playground: which keyboard region (list, stage, side
// column) holds the keyboard, the playground's stages of key routing, keys sent to the stage,
// the states handlers receive, and what a commit does around the playground's requests. Every
// hook does nothing in a window without a playground.
#include <algorithm>
#include <compare>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vorn/src/text/edit/keys.h"
#include "vorn/src/view/playground/core.h"
#include "vorn/src/view/playground/split.h"
#include "vorn/src/view/playground/widths.h"
#include "vorn/src/engine/runtime/cx.h"
#include "vorn/src/engine/runtime/input/focus_record.h"
#include "vorn/src/engine/runtime/playground_view.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime {
namespace {

using playground::Nav;
using playground::Request;
using playground::live::Region;
using namespace edit::keys;

// Matched against node keys of the applied tree: the first two must equal the whole key, while the
// slot is recognised by its prefix, so anything may follow the last hyphen.
constexpr std::string_view kFilterKey = "playground-filter";
constexpr std::string_view kSideKey = "playground-side";
constexpr std::string_view kSlotPrefix = "playground-slot-";

template <class K>
bool key_is(const KeyEvent& e) {
  return std::holds_alternative<K>(e.key);
}

bool holds_any_modifier(const KeyEvent& e) { return e.shift || e.cmd || e.alt || e.ctrl; }

// Whether node `i` or one of its ancestors passes `test`.
template <class Test>
bool node_at_or_under(std::span<const types::Node> nodes, size_t i, Test test) {
  // The walk starts at the node itself and climbs by parent index. It ends at a node without a
  // parent or at an index past the list, so an index out of range simply answers false.
  for (std::optional<size_t> at = i; at && *at < nodes.size(); at = nodes[*at].parent)
    if (test(nodes[*at])) return true;
  return false;
}

bool keyed_side(const types::Node& n) { return n.key && *n.key == kSideKey; }
bool keyed_stage(const types::Node& n) { return n.key && playground::is_stage(*n.key); }

// The request kinds that put another item on the stage (or take the stage away); a replay or a
// new variant rebuilds the same item, so focus in the side column may stay.
bool new_item(const Request& r) {
  return r.changes_stage() && !std::holds_alternative<Request::Replay>(r.kind) &&
         !std::holds_alternative<Request::Variant>(r.kind);
}

}  // namespace

void Runtime::give_region(Region region) {
  if (!playground) return;
  // sync_region acts on a true answer from see_focus, so the focus is reported here before the
  // region is chosen; otherwise the next sync could treat it as a fresh move and replace that
  // choice.
  playground->see_focus(focus.path);
  if (playground->region == region) return;
  playground->region = region;
  app.dirty = true;
}

void Runtime::to_list() {
  // Focus is cleared first, so that give_region reports the empty path rather than the element
  // being left.
  set_focus(std::nullopt, false);
  give_region(Region::List);
}

void Runtime::sync_region() {
  if (!playground) return;
  // see_focus comes first in the condition because it has to hear of the focus even when the other
  // tests end the call. A cleared focus leaves the region alone, which lets playground_nav clear
  // focus and still hand the keyboard to the stage.
  if (!playground->see_focus(focus.path) || paint.hover_focus || !focus.path) return;
  const std::optional<size_t> focused = focus_record::first_at(tree.nodes, *focus.path);
  if (!focused) return;
  // List is the answer for a node under neither key. The side column is tested before the stage,
  // so a node under both counts as side.
  Region region = Region::List;
  if (node_at_or_under(tree.nodes, *focused, keyed_side)) region = Region::Side;
  else if (node_at_or_under(tree.nodes, *focused, keyed_stage)) region = Region::Stage;
  if (playground->region == region) return;
  playground->region = region;
  app.dirty = true;
}

std::optional<std::string> Runtime::key_path() const {
  for (const types::Node& n : tree.nodes)
    if (n.key && *n.key == kFilterKey) return n.path;
  return std::nullopt;
}

std::vector<std::string> Runtime::playground_side() const {
  std::vector<std::string> paths;
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    // Paths are collected in node order, and playground_nav relies on that order when it steps to
    // the next or previous stop.
    if (!focus_record::takes_focus(tree.nodes[i]) || !reachable(i) || subtree_exiting(i)) continue;
    if (node_at_or_under(tree.nodes, i, keyed_side)) paths.push_back(tree.nodes[i].path);
  }
  return paths;
}

void Runtime::pointer_region(float x) {
  if (!playground || !playground->open) return;
  const float width = window.viewport[0];
  const auto [list, side] = playground::widths::clamp_pair(playground->controls.list_width, playground->controls.side_width, width);
  // The list is tested first and wins where ranges meet. If clamp_pair gives 240 and 300 in a 1000
  // point window, x below 241 is the list, 241 up to but not including 700 is the stage, and 700
  // onwards is the side column.
  give_region(x < list + 1 ? Region::List : x < width - side ? Region::Stage : Region::Side);
}

bool Runtime::playground_nav(const KeyEvent& event, bool repeat, el::tx::Tx& tx, bool& key_fn_offered) {
  if (!playground) return false;
  playground::live::Core& l = *playground;
  // 1. The toggle shortcut, for a playground outside an on-screen window (the window's own
  // shortcut handling takes the chord there).
  if (l.toggle_shortcut && !l.windowed && l.toggle_shortcut->matches_key(event)) {
    // A held chord is still consumed but toggles once, so key repeat does not flip the playground
    // open and closed.
    if (!repeat) tx.toggle_playground();
    return true;
  }
  // 2. Letters typed into a staged text field reach the model before the playground's keys.
  if (l.open && app.on_key) {
    // This local hides the member of the same name, which is why the key function is reached
    // through this->app below.
    states::States app = states();
    if (l.typing_with(app)) {
      if (std::optional<states::States> s = l.key_states_with(app)) {
        // Set before the call, so the caller learns that the key function has had this key even
        // when it declines it.
        key_fn_offered = true;
        if ((*this->app.on_key)(*s, event, tx)) return true;
        // The key was declined, so a consumed mark the handler may have left is reset before the
        // later stages judge the key.
        tx.consumed = el::tx::Tx::kConsumedUndecided;
      }
    }
  }
  if (!l.open) return false;
  // 3. The regions.
  sync_region();
  const std::optional<size_t> focused = focus.path ? focus_record::first_at(tree.nodes, *focus.path) : std::nullopt;
  if (focused_input()) {
    // A text input other than the filter keeps its keys, and so does the filter when a modifier is
    // held. False lets the key travel on to the remaining routing.
    if (!focused || !tree.nodes[*focused].key || *tree.nodes[*focused].key != kFilterKey || holds_any_modifier(event)) return false;
    if (key_is<key::Escape>(event)) {
      // Escape works in two steps: with text in the filter it empties the field and keeps focus,
      // and with an empty field it gives up focus.
      if (!l.controls.filter.text().empty()) {
        l.controls.filter.replace_text("");
        app.dirty = true;
      } else {
        set_focus(std::nullopt, false);
      }
      return true;
    }
    if (key_is<key::Down>(event) || key_is<key::Enter>(event)) {
      // Down and Enter may choose different items, and either may find none. The filter loses
      // focus and the key counts as taken in both cases.
      const std::optional<size_t> item = key_is<key::Down>(event) ? l.first_shown() : l.first_match();
      if (item) tx.playground({Request::Select{*item}});
      set_focus(std::nullopt, false);
      return true;
    }
    return false;
  }
  if (!paint.hover_focus && focused && tree.nodes[*focused].key && tree.nodes[*focused].key->starts_with(kSlotPrefix)) {
    // Tested before the slot is offered the key, so these two keys lead out of the slot whatever
    // it holds. Other keys the slot declines continue to the key map below.
    if (key_is<key::Escape>(event) || key_is<key::Tab>(event)) {
      to_list();
      return true;
    }
    if (l.offer_side_key(event, tx)) return true;
  }
  const std::vector<std::string> side = playground_side();
  // Stays empty when the focused element is not a stop of the side column; the step case then
  // picks an end of the column instead of a neighbour.
  std::optional<size_t> position;
  if (!paint.hover_focus && focus.path) {
    if (const auto at = std::find(side.begin(), side.end(), *focus.path); at != side.end())
      position = static_cast<size_t>(at - side.begin());
  }
  const Nav nav = l.nav_with(event, l.region, l.trigger_keys());
  return std::visit(
      [&](const auto& answer) -> bool {
        using A = std::decay_t<decltype(answer)>;
        if constexpr (std::is_same_v<A, Nav::Pass>) {
          return false;
        } else if constexpr (std::is_same_v<A, Nav::Swallow>) {
          return true;
        } else if constexpr (std::is_same_v<A, Nav::Request>) {
          const bool fires = std::holds_alternative<Request::Replay>(answer.request.kind) ||
                             std::holds_alternative<Request::Trigger>(answer.request.kind);
          // Replay and trigger fire on the first press and not on repeats; other requests go
          // through on repeats too. The key is consumed either way.
          if (!(repeat && fires)) tx.playground(answer.request);
          return true;
        } else if constexpr (std::is_same_v<A, Nav::ToSide>) {
          // With no focusable element in the side column the region still moves there, and focus
          // stays as it was.
          if (!side.empty()) set_focus(side.front(), true);
          give_region(Region::Side);
          return true;
        } else if constexpr (std::is_same_v<A, Nav::ToStage>) {
          set_focus(std::nullopt, false);
          give_region(Region::Stage);
          return true;
        } else if constexpr (std::is_same_v<A, Nav::ToFilter>) {
          const std::optional<std::string> filter = key_path();
          // Without a filter field in the tree the key is not taken and remains available to later
          // routing.
          if (!filter) return false;
          set_focus(*filter, true);
          return true;
        } else if constexpr (std::is_same_v<A, Nav::ToList>) {
          to_list();
          return true;
        } else {
          if (side.empty()) return true;
          const auto n = static_cast<std::ptrdiff_t>(side.size());
          // With no current stop, a step below 1 enters at the last stop and any other step at the
          // first.
          size_t target = answer.step < 1 ? side.size() - 1 : 0;
          // The remainder of a negative number is negative in C++, hence the second wrap. With
          // four stops, position 0 and step -1 give (-1 + 4) % 4 = 3, and position 3 with step 1
          // gives 0.
          if (position) target = static_cast<size_t>(((static_cast<std::ptrdiff_t>(*position) + answer.step) % n + n) % n);
          set_focus(side[target], true);
          // Scrolling is asked for by key, so a stop without a key receives focus but is not
          // scrolled to.
          if (const std::optional<size_t> i = focus_record::first_at(tree.nodes, side[target]); i && tree.nodes[*i].key)
            tx.scroll_into_view(*tree.nodes[*i].key);
          return true;
        }
      },
      nav.kind);
}

bool Runtime::playground_escape(const KeyEvent& event, el::tx::Tx& tx) {
  if (!playground || !playground->open || !key_is<key::Escape>(event) || holds_any_modifier(event)) return false;
  // The region is brought in line with focus before it is judged. From the stage or side column
  // one Escape returns to the list, and a second one then closes the playground.
  sync_region();
  if (playground->region != Region::List) {
    set_focus(std::nullopt, false);
    give_region(Region::List);
  } else {
    tx.close_playground();
  }
  return true;
}

bool Runtime::route_stage_key(const KeyEvent& event, el::tx::Tx& tx) {
  if (!playground || !playground->open) return route_key(event, false, tx);
  const Region region = playground->region;
  std::optional<std::string> taken;
  if (focus.path) {
    if (const std::optional<size_t> focused = focus_record::first_at(tree.nodes, *focus.path);
        focused && !node_at_or_under(tree.nodes, *focused, keyed_stage)) {
      // The path is lifted out directly rather than through set_focus, so route_key finds nothing
      // focused outside the stage and no focus change is announced. Focus already on the stage is
      // left in place.
      taken = std::exchange(focus.path, std::nullopt);
    }
  }
  playground->region = Region::Stage;
  playground->stage_key_routing = true;
  const bool handled = route_key(event, false, tx);
  playground->stage_key_routing = false;
  // If routing the key focused something itself, that new focus stands and the old path is
  // dropped.
  if (taken && !focus.path) {
    // Put back as it was, without focus handlers: the list keeps its focus.
    focus.path = taken;
    // Reports the restored path, so the next sync_region does not mistake it for a move.
    playground->see_focus(focus.path);
  }
  // The region comes back also when nothing was focused: a key a step sends never takes the
  // keyboard out of the list by itself.
  playground->region = region;
  return handled;
}

states::States Runtime::handler_states() {
  states::States app = states();
  if (!playground) return app;
  return playground->states_with(app);
}

void Runtime::leave_stage() {
  if (!playground || playground->requests.empty()) return;
  const std::vector<Request>& pending = playground->requests;
  // Both answers are worked out before apply_with runs, because pending refers to the playground's
  // own request list.
  const bool new_stage = std::any_of(pending.begin(), pending.end(), new_item);
  const bool changes_stage = std::any_of(pending.begin(), pending.end(), [](const Request& r) { return r.changes_stage(); });
  if (focus.path) {
    if (new_stage) {
      set_focus(std::nullopt, false);
    } else if (changes_stage) {
      const std::optional<size_t> focused = focus_record::first_at(tree.nodes, *focus.path);
      // A replay or new variant keeps focus in the side column, so a control there can be used
      // repeatedly. Focus elsewhere, or on a path that no longer has a node, is cleared.
      if (!focused || !node_at_or_under(tree.nodes, *focused, keyed_side)) set_focus(std::nullopt, false);
    }
  }
  if (!playground) return;
  // Remembered before the requests are applied, since they may open the playground; the time scale
  // below depends on the earlier state.
  const bool was_open = playground->open;
  states::States app = states();
  if (!playground->apply_with(app, clock.now)) return;
  // Entries made before the requests took effect must not be reused by this commit's view, even
  // when the stage item stays the same.
  tree.memo.clear();
  if (changes_stage) {
    // The old stage's leaving content goes at once, and nothing of the pointer may point into it.
    for (const types::Node& n : tree.nodes) {
      const auto phase = motion.scene.phase(n.id);
      if (phase && phase->first == vorn_motion::scene::Phase::Exiting) motion.scene.unmount(n.id);
    }
    cancel_pointer();
    press_clicks.clear();
    // A playground that was already open imposes its time scale on the clock. One that was not
    // takes over the clock's, so opening it at half speed keeps half speed.
    if (was_open) clock.time_scale = playground->time_scale;
    else playground->time_scale = clock.time_scale;
  }
  if (playground->open && playground->wants_tick()) {
    // Timers stay sorted and without duplicates. With 1, 2 and 3 waiting, a time of 2 adds
    // nothing, while 2.5 goes between 2 and 3.
    const auto at = std::lower_bound(clock.timers.begin(), clock.timers.end(), clock.now,
                                     [](double t, double w) { return std::strong_order(t, w) < 0; });
    if (at == clock.timers.end() || std::strong_order(*at, clock.now) != 0) clock.timers.insert(at, clock.now);
  }
}

bool Runtime::stage_tick(el::tx::Tx& frame_tx) {
  if (!playground || !playground->wants_tick()) return false;
  // The tick writes into a transaction of its own, which is merged into the frame's afterwards
  // whether or not the tick reports a change.
  el::tx::Tx tick_tx = transaction();
  const bool changed = playground->tick(tick_tx, clock.now);
  for (KeyEvent& key : playground->take_stage_keys()) {
    // Logged before the event is moved into the queue.
    log_event("press " + describe(key.key));
    queue_key(std::move(key), true);
  }
  action::merge(frame_tx, std::move(tick_tx));
  return changed;
}

void Runtime::take_playground_requests(el::tx::Tx& request) {
  if (request.playground_requests.empty()) return;
  // Set as soon as there is a request, before the check for a playground, so it holds even when
  // the requests are then dropped.
  request.instant = true;
  if (!playground) {
    request.playground_requests.clear();  // no playground in this window: dropped
    return;
  }
  // The exchange empties the transaction's list, so the same requests cannot be handed over twice.
  // They wait in the playground until leave_stage applies them, and the dirty mark asks for that
  // rebuild.
  for (Request& r : std::exchange(request.playground_requests, {})) playground->requests.push_back(std::move(r));
  app.dirty = true;
}

el::El root_view(Runtime& rt, states::States& app, cx::Cx& cx) {
  if (!rt.playground) return rt.app.view ? rt.app.view(app, cx) : el::group();
  playground::view::Frame frame{cx};
  frame.dark = cx.dark;
  // The palette holds light and dark values in pairs: entries 0 and 1 serve the accent, 2 and 3
  // the focus ring.
  frame.accent = cx.accent[cx.dark ? 1 : 0];
  frame.focus_ring = cx.accent[cx.dark ? 3 : 2];
  frame.leading_inset = cx.chrome_insets.values[0];
  frame.trailing_inset = cx.chrome_insets.values[1];
  frame.top_inset = cx.chrome_insets.values[2];
  frame.width = rt.window.viewport[0];
  frame.height = rt.window.viewport[1];
  // The callback holds the context by reference, so it may be called only while this build's
  // context is alive.
  frame.embed = [&cx](const playground::view::Embed& how, const std::function<void(cx::Cx&)>& build) {
    cx::Cx inner = cx.retype();
    if (how.stage) {
      // The stage is no window: it has no window buttons to keep clear of.
      inner.dark = how.dark;
      inner.title_inset = 0;
      inner.chrome_insets = {};
      // Reduced motion can be switched on for the stage but not off: without the request, the
      // inherited value stays.
      if (how.reduce_motion) inner.reduce_motion = true;
    }
    build(inner);
    // Absorbed after the build, because the inner context is what the build has been writing to.
    cx.absorb(std::move(inner));
  };
  return rt.playground->view_with(app, rt.app.view, frame);
}

void Runtime::note_slot_focus() {
  if (!playground) return;
  const std::optional<size_t> focused = focus.path ? focus_record::first_at(tree.nodes, *focus.path) : std::nullopt;
  // Written afresh on each call, so the mark falls back to false once focus is cleared, its node
  // is gone, or it sits on an element without the slot prefix.
  playground->slot_focus = focused && tree.nodes[*focused].key && tree.nodes[*focused].key->starts_with(kSlotPrefix);
}

}  // namespace vorn::runtime
