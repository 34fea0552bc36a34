// Hover: the hovered element, the hover and press tracks the paint pass shows, ancestor
// ("within") hover with its reports, hover holds while layout motion carries elements under a
// resting pointer, and delayed hover reports.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <compare>

#include "vorn/src/view/el/focus.h"
#include "vorn/src/engine/runtime/paint/tracks/tracks.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime {

namespace hover {

// Compares whole path segments: "a/b" holds "a/b" and "a/b/c" but not "a/bc", because the
// character after the prefix must be a slash. The size test comes first so that the index stays
// inside `path`.
bool holds(std::string_view held, std::string_view path) {
  return path == held || (path.size() > held.size() && path.starts_with(held) && path[held.size()] == '/');
}

}  // namespace hover

namespace {

using vorn_motion::props::PropId;
using vorn_motion::scene::kFrame, vorn_motion::scene::kOffset, vorn_motion::scene::kTravel;
using vorn_motion::props::PaintProp;

const el::visual::VisualCold& cold_of(const types::Node& n) { return *n.visual.cold; }

bool hover_styled(const types::Node& n) { return n.visual.hover_color.a > 0 || n.visual.marks.hover_track; }
std::optional<float> press_scale_of(const types::Node& n) {
  return n.handlers.present() ? n.handlers->press_scale : std::nullopt;
}
// One non-zero entry is enough, and then both directions are reported through settle_hover_delays
// instead of directly by apply_within.
bool has_delays(const types::Node& n) {
  return n.handlers.present() && (n.handlers->hover_pair[0] != 0 || n.handlers->hover_pair[1] != 0);
}
bool hears_hover_change(const types::Node& n) { return n.handlers.present() && bool(n.handlers->hover_change); }

// The node's (on, off) hover curves: its own, else the inherited pair, else instant on and a
// 0.1 s ease-out off.
std::pair<vorn_motion::curve::Anim, vorn_motion::curve::Anim> transition_of(const types::Node& n) {
  if (const auto& own = cold_of(n).hover_transition) return *own;
  if (n.hover_anims) return *n.hover_anims;
  vorn_motion::curve::Anim off;
  off.curve = vorn_motion::curve::Timed{0.1f, vorn_motion::easing::CubicBezier{0.0f, 0.0f, 0.58f, 1.0f}};
  return {vorn_motion::curve::Anim{}, off};
}
// Tells a chosen curve from the built-in fallback; update_interaction re-aims unchanged hover
// tracks only for nodes that have one.
bool has_transition(const types::Node& n) { return cold_of(n).hover_transition || n.hover_anims; }

// Reads where the track is heading, not its present value, so a fade halfway to 1 already counts
// as on. `none` stands in when the store has no target.
float track_target(const vorn_motion::scene::Scene& scene, vorn_motion::props::NodeId id, PropId prop, float none) {
  return vorn_motion::store::target<float>(scene.store, id, prop).value_or(none);
}

// Looks at the node's own phase only; hover_live asks about the whole subtree instead.
bool exiting(const Runtime& rt, const types::Node& n) {
  const auto phase = rt.motion.scene.phase(n.id);
  return phase && phase->first == vorn_motion::scene::Phase::Exiting;
}

bool live_for_hover(const Runtime& rt, size_t i) { return !rt.tree.nodes[i].inert && !rt.behind_modal(i); }

bool contains_pointer(const Runtime& rt, size_t i) { return rt.pointer.position && rt.node_contains(i, *rt.pointer.position); }

// Whether an active track of the scene (of `node` only, when given) moves layout.
bool layout_track_running(const Runtime& rt, std::optional<vorn_motion::props::NodeId> node) {
  const auto& store = rt.motion.scene.store;
  for (const uint32_t track : store.running_list) {
    // An index in the running list is trusted only while it is in range and its entry is still
    // live.
    if (track >= store.meta.size() || !store.meta[track].live) continue;
    const auto& m = store.meta[track];
    if (node && m.node != *node) continue;
    if (m.prop == kFrame || m.prop == kOffset || m.prop == kTravel) return true;
  }
  return false;
}

std::optional<size_t> first_with_path(const Runtime& rt, std::string_view path) {
  for (size_t i = 0; i < rt.tree.nodes.size(); ++i)
    if (rt.tree.nodes[i].path == path) return i;
  return std::nullopt;
}

// Inserts a wake `delay` seconds from now at its sorted place, once.
void insert_wake(Runtime& rt, double due) {
  // strong_order is a total order over doubles, which lower_bound needs and which also settles
  // equality. With timers 1.0 and 2.0, a due time of 1.5 lands between them, while 2.0 adds
  // nothing.
  const auto at = std::lower_bound(rt.clock.timers.begin(), rt.clock.timers.end(), due,
                                   [](double t, double d) { return std::strong_order(t, d) < 0; });
  if (at == rt.clock.timers.end() || std::strong_order(*at, due) != 0) rt.clock.timers.insert(at, due);
}

}  // namespace

std::optional<size_t> Runtime::hovered_alone() const {
  if (!pointer.position) return std::nullopt;
  std::optional<size_t> best;
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    const types::Node& n = tree.nodes[i];
    if (!cold_of(n).hover_alone || exiting(*this, n) || !live_for_hover(*this, i) || !contains_pointer(*this, i)) continue;
    // Among nested candidates the longest path is the innermost one. The `>=` lets the later node
    // in tree order win a tie.
    if (!best || n.path.size() >= tree.nodes[*best].path.size()) best = i;
  }
  return best;
}

// Keys may repeat when several nodes share one; hover_flip only tests for membership, so
// duplicates do no harm.
std::vector<std::string> Runtime::shared_hovered() const {
  std::vector<std::string> out;
  if (!pointer.position) return out;
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    const types::Node& n = tree.nodes[i];
    const auto& key = cold_of(n).hover_key;
    if (key && !exiting(*this, n) && live_for_hover(*this, i) && contains_pointer(*this, i)) out.push_back(*key);
  }
  return out;
}

// Returns (live, index). When nothing matches, the index equals the node count, so callers must
// test the flag before using it. Several nodes can carry the same path, so the search goes on past
// one that is exiting or missing from the scene.
std::pair<bool, size_t> Runtime::hover_live(std::string_view path) const {
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    if (tree.nodes[i].path != path || subtree_exiting(i)) continue;
    bool present = true;
    // The node and its whole parent chain must be in the motion scene; one absent ancestor rules
    // this candidate out.
    for (std::optional<size_t> at = i; at && present; at = tree.nodes[*at].parent) present = motion.scene.contains(tree.nodes[*at].id);
    if (present) return {live_for_hover(*this, i), i};
  }
  return {false, tree.nodes.size()};
}

// Works out the hover state a node should have and whether its track is already heading there. It
// changes nothing, so decide_hold can run it as a trial before update_interaction acts. No value
// means the node has no hover look or is leaving.
std::optional<hover::Flip> Runtime::hover_flip(size_t index, const std::optional<std::string>& pressed,
                                               std::optional<size_t> alone, const std::vector<std::string>& shared) const {
  const types::Node& n = tree.nodes.at(index);
  if (!hover_styled(n) || exiting(*this, n)) return std::nullopt;
  const auto& key = cold_of(n).hover_key;
  // A shared key lights each live node that carries it as soon as the pointer is over one of them.
  const bool under = contains_pointer(*this, index) || (key && std::find(shared.begin(), shared.end(), *key) != shared.end());
  // A secondary press counts as over the node by position, a primary one by whether its click is
  // still armed.
  const bool press_over = pointer.secondary_capture ? under : pointer.click_armed;
  const bool pressed_here = pressed && *pressed == n.path && press_over;
  hover::Flip f;
  f.index = index;
  f.node = n.id;
  if (!live_for_hover(*this, index)) {
    // A forced flip is one that a hold may not delay: an inert node, or one behind a modal, must
    // lose its hover even while layout moves.
    f.forced = true;
  } else {
    f.on = pressed_here || under;
    // A hover_alone element takes the hover from its ancestors: with "a/b/c" alone, "a" and "a/b"
    // go off, while a sibling branch such as "a/d" is left as it was.
    if (alone && *alone != index && hover::holds(n.path, tree.nodes[*alone].path)) f.on = false;
    // During a press only the pressed element and its ancestors keep hover. With "list/row"
    // pressed, "list" stays on, but "list/row/icon" and "menu" go off.
    if (f.on && pressed) f.on = hover::holds(n.path, *pressed);
  }
  const auto [on_curve, off_curve] = transition_of(n);
  f.anim = f.on ? on_curve : off_curve;
  f.changed = track_target(motion.scene, n.id, PaintProp::Hover, 0.0f) != (f.on ? 1.0f : 0.0f);
  return f;
}

// `hold` is 1 to hold, 2 to decide here, and any other value for no hold. Press tracks are settled
// inside the node loop and are not subject to the hold; hover flips are gathered first, because
// decide_hold needs the full set before one is applied. Returns whether a press or hover target
// changed.
bool Runtime::update_interaction(uint8_t hold) {
  // Takes over the vector for its storage; it goes back emptied at the end, so its capacity serves
  // the next pass.
  std::vector<hover::Flip> flips = std::exchange(pointer.hover_flips, {});
  // A primary capture wins over a secondary one when both are set.
  const std::optional<std::string> pressed = pointer.capture ? std::optional(pointer.capture->key_path) : pointer.secondary_capture;
  const std::optional<size_t> alone = hovered_alone();
  const std::vector<std::string> shared = shared_hovered();
  bool changed = false;
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    const types::Node& n = tree.nodes[i];
    const std::optional<float> scale = press_scale_of(n);
    const bool pressable = n.visual.press_color.a > 0 || scale;
    if (!(hover_styled(n) || pressable) || exiting(*this, n)) continue;
    if (const std::optional<hover::Flip> flip = hover_flip(i, pressed, alone, shared)) {
      if (flip->changed) {
        flips.push_back(*flip);
      } else if (has_transition(n)) {
        // Keeps a custom curve in step with the state; `Inherit` leaves a track already heading
        // for the same target alone instead of restarting its fade every frame.
        if (!motion.scene.store.find(n.id, PaintProp::Hover)) motion.scene.set<float>(n.id, PaintProp::Hover, 3, 0.0f);
        vorn_motion::curve::Anim anim = flip->anim;
        anim.velocity = vorn_motion::curve::Inherit{};
        motion.scene.animate<float>(n.id, PaintProp::Hover, 3, flip->on ? 1.0f : 0.0f, anim);
      }
    }
    if (!pressable) continue;
    const bool press_over = pointer.secondary_capture ? contains_pointer(*this, i) : pointer.click_armed;
    const bool pressed_node = live_for_hover(*this, i) && pressed && *pressed == n.path && press_over;
    const float press_target = pressed_node && n.visual.press_color.a > 0 ? 1.0f : 0.0f;
    changed |= track_target(motion.scene, n.id, PaintProp::Press, 0.0f) != press_target;
    if (paint_tracks::ready_from_rest(motion.scene, n.id, PaintProp::Press, 3, 0.0f, press_target))
      motion.scene.animate<float>(n.id, PaintProp::Press, 3, press_target,
                           vorn_motion::spring::Spring{press_target > 0 ? 0.1f : 0.25f, 0.0f});
    if (scale) {
      // Reduced motion pins the scale at 1, so a press then shows only through its colour.
      const float target = !pressed_node || clock.reduced_motion ? 1.0f : *scale;
      if (paint_tracks::ready_from_rest(motion.scene, n.id, PaintProp::PressScale, 1, 1.0f, target))
        motion.scene.animate<float>(n.id, PaintProp::PressScale, 1, target,
                             target == 1.0f ? vorn_motion::spring::Spring{0.25f, 0.15f} : vorn_motion::spring::Spring{0.1f, 0.0f});
    }
  }
  bool held = hold == 1;
  // This has to follow the node loop, since the decision weighs the flips just collected.
  if (hold == 2) {
    const std::optional<hover::WithinNext> next = within_next();
    const std::optional<size_t> target = pointer.position && !pointer.capture && !pointer.hold_released ? primary_target(*pointer.position) : std::nullopt;
    held = decide_hold(target, next ? &*next : nullptr, &flips);
  }
  std::vector<bool> nothing;
  bool fetched = false;
  for (const hover::Flip& f : flips) {
    // A held flip is dropped, not queued. Its track keeps the old target, so the next pass finds
    // the same difference again and applies it once the hold ends.
    if (held && !f.forced) continue;
    changed = true;
    const float on = f.on ? 1.0f : 0.0f;
    if (!paint_tracks::ready_from_rest(motion.scene, f.node, PaintProp::Hover, 3, 0.0f, on)) continue;
    // Computed at most once per pass, and only when a flip gets this far. A node that drew nothing
    // has its value set at once instead of fading.
    if (!fetched) nothing = drew_nothing(), fetched = true;
    if (f.index < nothing.size() && nothing[f.index]) motion.scene.set<float>(f.node, PaintProp::Hover, 3, on);
    else motion.scene.animate<float>(f.node, PaintProp::Hover, 3, on, f.anim);
  }
  flips.clear();
  pointer.hover_flips = std::move(flips);
  pointer.hover_held = held;
  return changed;
}

// Moves the hovered element to what lies under (x, y) and queues the matching actions; the return
// value is the hold decision, not whether something changed. During a hold the old element stays
// hovered for as long as it is live.
bool Runtime::refresh_hover(float x, float y) {
  // A released hold stays released until the layout comes to rest, so the same motion cannot start
  // holding again.
  if (pointer.hold_released && !layout_moving()) pointer.hold_released = false;
  std::optional<size_t> target = primary_target({x, y});
  std::optional<hover::WithinNext> next = within_next();
  const bool hold = decide_hold(target, next ? &*next : nullptr, nullptr);
  pointer.hover_held = hold;
  if (next) apply_within(std::move(*next), hold);
  if (hold) {
    if (!pointer.hovered) return hold;
    // The target under the pointer is ignored during a hold. If the old element is no longer live,
    // the target becomes empty and the code below clears the hover.
    const auto [live, i] = hover_live(*pointer.hovered);
    target = live ? std::optional(i) : std::nullopt;
  }
  if (target) {
    const types::Node& t = tree.nodes[*target];
    // The same element as before ends here, so neither a Hover action nor a focus change is queued
    // again.
    if (pointer.hovered == t.path) return hold;
    pointer.hovered = t.path;
    frame_input.actions.push(action::Hover{t.path});
    // The nearest focusable node, starting with the target itself, decides alone. If it cannot
    // take hover focus, the walk stops without trying nodes further up, and an existing hover
    // focus is dropped below.
    for (std::optional<size_t> at = target; at; at = tree.nodes[*at].parent) {
      const types::Node& a = tree.nodes[*at];
      if (!(a.focus && a.focus->focusable)) continue;
      if (a.focus->highlight && reachable(*at) && !focused_input()) {
        // Queued only when that node does not already have the focus through hover.
        if (!(focus.path == a.path && paint.hover_focus)) frame_input.actions.push(action::FocusHover{a.path});
        return hold;
      }
      break;
    }
    if (paint.hover_focus) frame_input.actions.push(action::FocusHover{std::nullopt});
    return hold;
  }
  if (!pointer.hovered) return hold;
  pointer.hovered.reset();
  if (paint.hover_focus) frame_input.actions.push(action::FocusHover{std::nullopt});
  return hold;
}

void Runtime::report_hover(const std::string& path, bool on) {
  // Erasing before adding keeps a path in the list at most once, even if the same state is
  // reported twice.
  std::erase(pointer.reported_hovers, path);
  if (on) pointer.reported_hovers.push_back(path);
  frame_input.actions.push(action::HoverChange{path, on});
}

// Removes a node's path from the hover records and, if the application was last told it was
// hovered, queues the closing report.
void Runtime::forget_hover(const types::Node& node) {
  const auto take_first = [&](std::vector<std::string>& list) {
    const auto it = std::find(list.begin(), list.end(), node.path);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
  };
  const bool was_within = take_first(pointer.within);
  const bool was_reported = take_first(pointer.reported_hovers);
  std::erase_if(pointer.hover_delays, [&](const auto& d) { return std::get<0>(d) == node.path; });
  // For a node with delays the reported list shows what the application knows; for others `within`
  // does. A pointer resting on a delayed node whose wait has not run out therefore causes no off
  // report.
  const bool was_hovered = has_delays(node) ? was_reported : was_within;
  if (hears_hover_change(node) && was_hovered) {
    // The action below carries only the path, so the handler is kept beside it here.
    pointer.departed_hovers.emplace_back(node.path, node.handlers->hover_change);
    frame_input.actions.push(action::HoverChange{node.path, false});
  }
}

// A window-wide test that serves as the cheap gate before the per-node walks of layout_carries.
bool Runtime::layout_moving() const {
  if (!flights.travel_rects.empty()) return true;
  for (const auto& [id, stack] : motion.stacks)
    if (stack.moving) return true;
  for (const auto& [id, track] : motion.grow_tracks)
    if (!track.at_rest()) return true;
  for (const auto& [id, state] : scrolling.states)
    if (state.in_motion()) return true;
  return layout_track_running(*this, std::nullopt);
}

// Walks from the node up to the root, because motion in a parent, such as a scrolling list, moves
// its descendants too.
bool Runtime::layout_carries(size_t index) const {
  for (std::optional<size_t> at = index; at; at = tree.nodes[*at].parent) {
    const vorn_motion::props::NodeId id = tree.nodes[*at].id;
    if (layout_track_running(*this, id)) return true;
    if (const auto s = motion.stacks.find(id); s != motion.stacks.end() && s->second.moving) return true;
    if (const auto g = motion.grow_tracks.find(id); g != motion.grow_tracks.end() && !g->second.at_rest()) return true;
    if (const auto v = scrolling.states.find(id); v != scrolling.states.end() && v->second.in_motion()) return true;
  }
  return false;
}

// Answers whether a pending hover change comes from an element being carried by layout motion. It
// checks in turn the new target, the old hovered element, the nodes entered or left in `next`, and
// the flips; one carried element is enough to hold everything. With no pointer, a primary capture
// or a released hold, the answer is no.
bool Runtime::decide_hold(std::optional<size_t> target, const hover::WithinNext* next,
                          const std::vector<hover::Flip>* flips) const {
  if (!pointer.position || pointer.capture || pointer.hold_released) return false;
  // Nothing is carried while no layout moves anywhere in the window; a pointer move over a
  // window at rest then costs no walk over its nodes.
  if (!layout_moving()) return false;
  if (target && pointer.hovered != tree.nodes[*target].path && layout_carries(*target)) return true;
  // The old element matters only while it is live; one that is gone cannot be kept hovered.
  if ((!target || pointer.hovered != tree.nodes[*target].path) && pointer.hovered) {
    const auto [live, i] = hover_live(*pointer.hovered);
    if (live && layout_carries(i)) return true;
  }
  if (next) {
    for (const size_t i : next->entered)
      if (layout_carries(i)) return true;
    for (const std::string& path : pointer.within) {
      // Paths in both lists have not changed, so only those being left are tested here.
      if (std::find(next->paths.begin(), next->paths.end(), path) != next->paths.end()) continue;
      const auto [live, i] = hover_live(path);
      if (live && layout_carries(i)) return true;
    }
  }
  if (flips) {
    for (const hover::Flip& f : *flips)
      if (f.changed && !f.forced && layout_carries(f.index)) return true;
    return false;
  }
  const std::optional<size_t> alone = hovered_alone();
  const std::vector<std::string> shared = shared_hovered();
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    // Passing only the secondary capture is enough, because a primary capture has already returned
    // above. Flips are recomputed here when the caller has none to hand over.
    const std::optional<hover::Flip> f = hover_flip(i, pointer.secondary_capture, alone, shared);
    if (f && f->changed && !f->forced && layout_carries(i)) return true;
  }
  return false;
}

// Computes the next `within` list without storing it. No value means there is nothing to settle:
// no listener and no leftover state. While state remains the work must go on even without
// listeners, so that pending off reports still go out.
std::optional<hover::WithinNext> Runtime::within_next() const {
  if (pointer.within.empty() && pointer.reported_hovers.empty() && pointer.hover_delays.empty()) {
    const bool listening = std::any_of(regions.hit_boxes.begin(), regions.hit_boxes.end(), [&](const HitBox& hit) {
      const std::optional<size_t> i = hit_node(hit.node);
      return i && hears_hover_change(tree.nodes[*i]);
    });
    if (!listening) return std::nullopt;
  }
  hover::WithinNext next;
  const auto listed = [&](const std::string& path) {
    return std::find(next.paths.begin(), next.paths.end(), path) != next.paths.end();
  };
  if (pointer.position) {
    for (const HitBox& hit : regions.hit_boxes) {
      const std::optional<size_t> i = hit_node(hit.node);
      if (!i || !hears_hover_change(tree.nodes[*i]) || !box_contains(hit.node, hit.rect, *pointer.position)) continue;
      const std::string& path = tree.nodes[*i].path;
      // A path met through more than one hit box is taken once.
      if (listed(path)) continue;
      if (std::find(pointer.within.begin(), pointer.within.end(), path) == pointer.within.end()) next.entered.push_back(*i);
      next.paths.push_back(path);
    }
  }
  if (pointer.capture) {
    for (const std::string& path : pointer.within) {
      // During a primary capture the ancestors of the captured element stay "within" even after
      // the pointer leaves them: capturing "a/b/btn" keeps "a" and "a/b", if they were within
      // before and are still live.
      if (listed(path) || !hover::holds(path, pointer.capture->key_path)) continue;
      for (size_t i = 0; i < tree.nodes.size(); ++i) {
        if (tree.nodes[i].path != path || !live_for_hover(*this, i)) continue;
        next.paths.push_back(path);
        break;
      }
    }
  }
  return next;
}

void Runtime::apply_within(hover::WithinNext next, bool hold) {
  // A hold replaces the new list with the old one minus paths that are no longer live. Entering
  // and leaving are both put off, but an element that vanished still gets its off report.
  if (hold) {
    next.paths.clear();
    for (const std::string& path : pointer.within)
      if (hover_live(path).first) next.paths.push_back(path);
  }
  const auto in = [](const std::vector<std::string>& list, const std::string& path) {
    return std::find(list.begin(), list.end(), path) != list.end();
  };
  const auto delayed = [&](const std::string& path) {
    const std::optional<size_t> i = first_with_path(*this, path);
    return i && has_delays(tree.nodes[*i]);
  };
  // Off reports are queued before on reports. Nodes with delays are skipped in both loops and left
  // to settle_hover_delays.
  for (const std::string& path : pointer.within)
    if (!in(next.paths, path) && !delayed(path)) frame_input.actions.push(action::HoverChange{path, false});
  for (const std::string& path : next.paths)
    if (!in(pointer.within, path) && !delayed(path)) frame_input.actions.push(action::HoverChange{path, true});
  pointer.within = std::move(next.paths);
  // Must follow the assignment above, since it reads the new `within`.
  settle_hover_delays();
}

// Brings waiting reports in line with `within`. For each path it compares what was reported with
// what is wanted, then cancels, keeps, starts or immediately sends a report.
void Runtime::settle_hover_delays() {
  const double at = clock_reading();
  std::vector<std::string> candidates = pointer.reported_hovers;
  for (const auto& d : pointer.hover_delays) candidates.push_back(std::get<0>(d));
  for (const std::string& path : pointer.within)
    if (const std::optional<size_t> i = node(path); i && has_delays(tree.nodes[*i])) candidates.push_back(path);
  // The three sources overlap, so sorting and removing duplicates handles each path once, in path
  // order.
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  for (const std::string& path : candidates) {
    const std::optional<size_t> i = node(path);
    const auto entry = std::find_if(pointer.hover_delays.begin(), pointer.hover_delays.end(), [&](const auto& d) { return std::get<0>(d) == path; });
    // The node is gone, so no delay can be looked up: its wait is dropped, and a hover already
    // reported is closed at once.
    if (!i) {
      std::erase_if(pointer.hover_delays, [&](const auto& d) { return std::get<0>(d) == path; });
      if (std::find(pointer.reported_hovers.begin(), pointer.reported_hovers.end(), path) != pointer.reported_hovers.end()) {
        std::erase(pointer.reported_hovers, path);
        frame_input.actions.push(action::HoverChange{path, false});
      }
      continue;
    }
    const bool reported = std::find(pointer.reported_hovers.begin(), pointer.reported_hovers.end(), path) != pointer.reported_hovers.end();
    // A press blocks only a new on report; a hover already reported survives it for as long as the
    // path stays within.
    const bool want = std::find(pointer.within.begin(), pointer.within.end(), path) != pointer.within.end() &&
                      (reported || (!pointer.capture && !pointer.pressed_since_move));
    if (entry != pointer.hover_delays.end()) {
      // The state came back before the wait ran out, so the wait is cancelled. A pointer that
      // leaves during the on delay produces no report at all.
      if (reported == want) {
        pointer.hover_delays.erase(entry);
        continue;
      }
      // A wait in the same direction keeps its original due time; restarting it on each refresh
      // could postpone the report without end.
      if (std::get<1>(*entry) == want) continue;
      pointer.hover_delays.erase(entry);
    } else if (reported == want) {
      continue;
    }
    const float delay = tree.nodes[*i].handlers->hover_pair[want ? 0 : 1];
    // The negated test also catches NaN. Zero, negative and infinite delays are reported
    // immediately.
    if (!(delay > 0) || !std::isfinite(delay)) {
      report_hover(path, want);
      continue;
    }
    // The delay is cut to whole nanoseconds: 0.3f widens to about 0.3000000119 and becomes
    // 300000011 ns, or 0.300000011 s.
    const double due = at + double(std::chrono::nanoseconds(int64_t(double(delay) * 1e9)).count()) / 1e9;
    pointer.hover_delays.emplace_back(path, want, due);
    insert_wake(*this, due);
  }
}

void Runtime::fire_hover_delays() {
  if (pointer.hover_delays.empty()) return;
  // One microsecond of slack lets a wake that comes a hair early still fire: at 2.0, a report due
  // at 2.0000005 goes out.
  const double threshold = clock.now + 0.000001;
  std::vector<std::tuple<std::string, bool, double>> due, waiting;
  for (auto& d : pointer.hover_delays) (std::get<2>(d) <= threshold ? due : waiting).push_back(std::move(d));
  pointer.hover_delays = std::move(waiting);
  // Nothing is checked against `within` again here, so settle_hover_delays must already have
  // removed waits that no longer apply.
  for (const auto& [path, on, at] : due) report_hover(path, on);
}

// Updates only the "within" side and the hold flag; the hovered element and hover focus stay as
// they are. With nothing to settle it returns early and leaves the hold flag untouched.
void Runtime::refresh_hover_within() {
  std::optional<hover::WithinNext> next = within_next();
  if (!next) return;
  const std::optional<size_t> target = pointer.position && !pointer.capture && !pointer.hold_released ? primary_target(*pointer.position) : std::nullopt;
  pointer.hover_held = decide_hold(target, &*next, nullptr);
  apply_within(std::move(*next), pointer.hover_held);
}

}  // namespace vorn::runtime
