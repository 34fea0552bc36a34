/*
 * Turns the requests a frame's transaction has queued into offsets, velocities and glides in
 * `rt.scrolling.states`. carry_out_scroll_requests takes the lists out of the transaction and
 * works in a fixed order: row reveals, the caret, bottoms, pages, offsets. Each request is
 * resolved from a key to a node that is not leaving, then up the parents to its viewport. Since a
 * new offset can show rows that are not mounted yet, the steps are followed by extra commits with
 * an empty transaction, each with a zero-length scroll step after it. Commits may replace the
 * nodes, so node indexes are looked up again after one.
 */
#include "vorn/src/engine/runtime/turn/scroll_requests.h"

#include <algorithm>
#include <cmath>

#include "vorn/src/engine/runtime/turn/caret.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/engine/runtime/scroll/sticky.h"

namespace vorn::runtime::frame {

namespace {

// An offset this close to the end counts as being at the bottom, and a move no longer than this is
// made as a jump instead of a glide.
constexpr double kAtBottomSlack = 0.5;
constexpr float kTwoPi = 6.2831855f;
// Compared with a node's `scroll`. Its `scroll_x` is a separate value: 0 scrolls down only, 1
// across only, anything else both ways.
constexpr uint8_t kNotScrolling = 2, kSticksToEnd = 1;

// The first node that answers to `key` and is not leaving.
std::optional<size_t> live_node(const Runtime& rt, std::string_view key) {
  // With duplicate keys the lowest index wins, but a leaving copy is passed over, so a key that
  // left and came back finds its new node.
  for (size_t i = 0; i < rt.tree.nodes.size(); ++i)
    if (rt.tree.nodes[i].named(key) && !rt.subtree_exiting(i)) return i;
  return std::nullopt;
}

// The element a scroll request names: a node, else the text holding a highlight of that key.
std::optional<size_t> request_element(const Runtime& rt, std::string_view key) {
  if (const auto node = live_node(rt, key)) return node;
  const auto h = scroll::highlight_target(rt, key);
  if (!h || rt.subtree_exiting(h->first)) return std::nullopt;
  return h->first;
}

// Stricter than scroll_viewport_on: a viewport that scrolls both ways is passed over, so bottom
// and page requests go on to a down-only one above it.
bool vertical_viewport(const types::Node& node) {
  const auto& scroll = node.cold->scroll;
  return scroll && *scroll != kNotScrolling && node.cold->scroll_x == 0;
}

// The vertical scroll viewport at or above node `i`.
std::optional<size_t> viewport_above(const Runtime& rt, size_t i) {
  for (std::optional<size_t> at = i; at; at = rt.tree.nodes[*at].parent)
    if (vertical_viewport(rt.tree.nodes[*at])) return at;
  return std::nullopt;
}

// layout_result holds edges, not sizes: left, top, right, bottom.
float height_of(const types::Node& node) { return node.layout_result[3] - node.layout_result[1]; }
bool sticks(const types::Node& node) { return node.cold->scroll == kSticksToEnd; }

// Drops the glide and the velocity along with setting the offset, so no earlier movement is left
// to act on the new place. With max_y 1000, an offset of 999.5 or more sticks, if `stick` allows
// it.
void settle_at(types::ScrollState& s, double offset, bool stick) {
  s.offset_y = clamp_offset(offset, s.max_y);
  s.glide_velocity_y.reset();
  s.glide_target_y.reset();
  s.velocity_y = 0;
  s.input_moved = true;
  s.stuck = stick && s.offset_y >= s.max_y - kAtBottomSlack;
}

void window_pass(Runtime& rt) {
  for (auto& [path, list] : rt.tree.virtual_lists) {
    // The pass ends with its first commit: one commit serves however many lists want rows, and the
    // loop never goes on over a map that commit may have changed.
    if (!rt.wants_window(path, list)) continue;
    el::tx::Tx empty = rt.transaction();
    ++rt.turn.commits;
    rt.turn.commit(rt, empty);
    rt.step_scroll(0);
    return;
  }
}

// Each request's viewport with its scroll state, or none.
struct Target {
  size_t node;
  types::ScrollState* state;
};
// The state pointer leads into rt.scrolling.states, so use it before the next commit and do not
// keep it.
std::optional<Target> target_of(Runtime& rt, std::string_view key) {
  const auto node = live_node(rt, key);
  if (!node) return std::nullopt;
  const auto viewport = viewport_above(rt, *node);
  if (!viewport) return std::nullopt;
  const auto state = rt.scrolling.states.find(rt.tree.nodes[*viewport].id);
  if (state == rt.scrolling.states.end()) return std::nullopt;
  return Target{*viewport, &state->second};
}

// A spring a glide can run: a zero, negative or non-finite duration would make the velocity cap
// infinite and every sample NaN, so such a request jumps instead.
bool usable(const std::optional<vorn_motion::spring::Spring>& spring) {
  return spring && std::isfinite(spring->duration) && spring->duration > 0 && std::isfinite(spring->bounce) &&
         std::fabs(spring->bounce) < 1;
}

// A glide toward `t` keeps the velocity it has, except that one already heading for the target
// is held to 2 pi / duration times the distance left.
float carried_velocity(std::optional<float> running, double offset, double t, float duration) {
  // Example: offset 0, t 100 and duration 0.5 give d = -100 and a cap of about 1257. A velocity of
  // 2000 heads for the target and is cut to 1257; -2000 heads away and is kept, leaving the spring
  // to turn it round.
  float v = running.value_or(0.0f);
  const double d = offset - t;
  const float cap = float(std::fabs(d)) * kTwoPi / duration;
  if (double(v) * d < 0 && std::fabs(v) > cap) v = std::copysign(cap, v);
  return v;
}

// Names the viewport by id because an entry outlives commits that may renumber nodes. `target` is
// at least 0 but not cut to the largest offset, so applying it again after rows mount can reach
// further.
struct Pending {
  vorn_motion::props::NodeId viewport;
  bool across;
  double target;
};

// Sets each pending offset: a jump inside the range, sticking at the bottom of a viewport that
// sticks there.
void apply_pending(Runtime& rt, const std::vector<Pending>& pending) {
  for (const Pending& p : pending) {
    const auto st = rt.scrolling.states.find(p.viewport);
    const auto at = rt.tree.node_index.find(p.viewport);
    if (st == rt.scrolling.states.end() || at == rt.tree.node_index.end()) continue;
    types::ScrollState& s = st->second;
    s.input_moved = true;
    double& offset = p.across ? s.offset_x : s.offset_y;
    const double before = offset;
    // Only the upper bound is needed here, since targets were raised to 0 when they were queued.
    offset = std::min(p.target, p.across ? s.max_x : s.max_y);
    if (!p.across) s.stuck = sticks(rt.tree.nodes[at->second]) && s.offset_y >= s.max_y - kAtBottomSlack;
    // Applying an entry again that is already in place marks no second jump.
    if (std::fabs(offset - before) > 0.001) s.jump_mark = 2;
  }
}

}  // namespace

std::optional<size_t> scroll_viewport_on(const Runtime& rt, std::string_view key, bool across, bool down) {
  if (!across && !down) return std::nullopt;
  const auto element = request_element(rt, key);
  if (!element) return std::nullopt;
  for (std::optional<size_t> at = element; at; at = rt.tree.nodes[*at].parent) {
    const types::Node& n = rt.tree.nodes[*at];
    // Nodes without cold data cannot scroll, and reading `scroll` comes only after that check.
    if (!n.cold.present() || !n.cold->scroll) continue;
    const uint8_t axes = n.cold->scroll_x;
    if ((across && down) || (across && axes != 0) || (!across && axes != 1)) return at;
  }
  return std::nullopt;
}

// Glides are set up while the queue is read. Jumps and to-element targets are only collected in
// `pending`, applied after the loop and again after every round that mounts rows.
void carry_out_offset_requests(Runtime& rt, const std::vector<scroll_offset::ScrollRequest>& requests, bool instant_frame) {
  std::vector<Pending> pending;
  struct ToElement {
    std::string key;
    // Index of this request's slot in `pending`, so a fresh target replaces the old one in place.
    size_t entry;
    double y;
  };
  std::vector<ToElement> to_elements;
  const auto state_of = [&](size_t viewport) -> types::ScrollState* {
    const auto st = rt.scrolling.states.find(rt.tree.nodes[viewport].id);
    return st == rt.scrolling.states.end() ? nullptr : &st->second;
  };
  // The target of a to-element request from the element's current place; none when the element
  // or its viewport is gone.
  const auto element_target = [&](std::string_view key, double y) -> std::optional<std::pair<size_t, double>> {
    const auto element = request_element(rt, key);
    const auto viewport = scroll_viewport_on(rt, key, false, true);
    if (!element || !viewport) return std::nullopt;
    // No current offset is added: the difference of layout places is itself the offset. An element
    // at 900 in a viewport at 100 with y 20 gives 900 - 100 - 20 = 780.
    const double top = double(rt.tree.nodes[*element].layout_result[1]) - double(rt.tree.nodes[*viewport].layout_result[1]);
    return std::pair{*viewport, std::max(top - y, 0.0)};
  };
  const bool motion_off = rt.clock.reduced_motion || instant_frame || rt.turn.frame_settle;
  for (const scroll_offset::ScrollRequest& r : requests) {
    // Offsets that are not finite would leave the viewport NaN for good.
    if ((r.x && !std::isfinite(*r.x)) || (r.y && !std::isfinite(*r.y))) continue;
    // To-element requests move down the page only and always jump; `x` and the spring are not
    // read.
    if (r.to_element) {
      const double y = r.y.value_or(0.0f);
      const auto target = element_target(r.key, y);
      if (!target) continue;  // nothing to scroll to: no entry, so no jump to a stale place
      to_elements.push_back({r.key, pending.size(), y});
      pending.push_back({rt.tree.nodes[target->first].id, false, target->second});
      if (types::ScrollState* s = state_of(target->first)) {
        s->velocity_y = 0;
        s->glide_velocity_y.reset();
        s->glide_target_y.reset();
      }
      continue;
    }
    const auto viewport = scroll_viewport_on(rt, r.key, r.x.has_value(), r.y.has_value());
    if (!viewport) continue;
    types::ScrollState* s = state_of(*viewport);
    if (!s) continue;
    const types::Node& v = rt.tree.nodes[*viewport];
    const uint8_t axes = v.cold->scroll_x;
    const bool jump = !usable(r.spring) || motion_off;
    // A request with both coordinates may have found a viewport that scrolls one way; the other
    // coordinate is then ignored.
    if (axes != 0 && r.x) {
      const double target = std::max(double(*r.x), 0.0);
      s->velocity_x = 0;
      const double t = std::min(target, s->max_x);
      if (jump || std::fabs(t - s->offset_x) <= kAtBottomSlack) {
        s->glide_velocity_x.reset();
        pending.push_back({v.id, true, target});
      } else {
        const double w = v.layout_result[2] - v.layout_result[0];
        s->glide_spring = r.spring;
        s->offset_x = std::clamp(s->offset_x, t - 2 * w, t + 2 * w);
        s->glide_target_x = target;
        s->glide_velocity_x = carried_velocity(s->glide_velocity_x, s->offset_x, t, r.spring->duration);
      }
    }
    if (axes != 1 && r.y) {
      const double target = std::max(double(*r.y), 0.0);
      s->velocity_y = 0;
      // `t` is the target within today's range and serves the comparisons made now. The glide
      // stores the uncut target: asked for 5000 with max_y 3000, `t` is 3000 but glide_target_y is
      // 5000.
      const double t = std::min(target, s->max_y);
      if (jump || std::fabs(t - s->offset_y) <= kAtBottomSlack) {
        s->glide_velocity_y.reset();
        s->glide_target_y.reset();
        pending.push_back({v.id, false, target});
      } else {
        const double h = height_of(v);
        s->glide_spring = r.spring;
        // Long ways are shortened before the glide begins: from offset 0 to 5000 in a viewport 600
        // high, it starts at 3800.
        s->offset_y = std::clamp(s->offset_y, t - 2 * h, t + 2 * h);
        s->glide_target_y = target;
        s->glide_velocity_y = carried_velocity(s->glide_velocity_y, s->offset_y, t, r.spring->duration);
        // Otherwise the viewport would still count as held at its end while gliding elsewhere.
        s->easing_to_end = s->stuck = false;
      }
    }
  }
  apply_pending(rt, pending);
  // Virtual lists mount the rows the new offsets show; to-element targets then come from the
  // elements' fresh places.
  for (int round = 0; round < 3; ++round) {
    const bool wants = std::any_of(rt.tree.virtual_lists.begin(), rt.tree.virtual_lists.end(),
                                   [&](auto& list) { return rt.wants_window(list.first, list.second); });
    // Rounds stop as soon as no list wants rows; the limit of three keeps lists that go on asking
    // from holding up the frame.
    if (!wants) break;
    el::tx::Tx empty = rt.transaction();
    ++rt.turn.commits;
    rt.turn.commit(rt, empty);
    // Brings the scroll ranges up to date with the new layout before the targets are cut to them
    // again.
    rt.step_scroll(0);
    // An element that can no longer be found keeps the target it had.
    for (const ToElement& e : to_elements)
      if (const auto target = element_target(e.key, e.y)) pending[e.entry] = {rt.tree.nodes[target->first].id, false, target->second};
    apply_pending(rt, pending);
  }
}

// Example: "app/#3/list" with row "r7" gives "app/list/r7". A path that is empty or made only of
// index segments gives the row key alone.
std::string reveal_key(std::string_view list_path, std::string_view row) {
  std::string prefix;
  bool first = true;
  size_t from = 0;
  while (from <= list_path.size()) {
    const size_t cut = std::min(list_path.find('/', from), list_path.size());
    const std::string_view segment = list_path.substr(from, cut - from);
    if (!segment.starts_with('#')) {
      if (!first) prefix += '/';
      prefix += segment;
      first = false;
    }
    from = cut + 1;
  }
  return prefix.empty() ? std::string(row) : prefix + "/" + std::string(row);
}

double clamp_offset(double offset, double largest) {
  const double top = largest > 0 ? largest : 0;  // NaN and negative bounds give 0
  // Needed because std::clamp would hand a NaN back unchanged.
  if (std::isnan(offset)) return 0;
  return std::clamp(offset, 0.0, top);
}

// Negative pages move up. A height of 600 gives 1080 for two pages and -540 for minus one; the
// caller clamps the sum.
double page_distance(float viewport_height, int32_t pages) {
  const float page = viewport_height * 0.9f;
  return double(page) * double(pages);
}

double bottom_glide_start(double before, double target, double extent) {
  // With target 5000 and extent 600, a start at 0 becomes 3800 while one at 4500 stays. fmax
  // ignores a single NaN operand, so a broken target or extent leaves `before`.
  const double start = std::fmax(before, target - 2 * extent);
  return std::isnan(start) ? before : start;
}

void carry_out_scroll_requests(Runtime& rt, el::tx::Tx& tx) {
  // The lists are moved out, so the same transaction cannot carry its requests out twice.
  auto bottoms = std::exchange(tx.bottom_requests, {});
  auto pages = std::exchange(tx.page_scrolls, {});
  auto offsets = std::exchange(tx.scroll_requests, {});
  auto reveals = std::exchange(tx.reveals, {});
  const bool caret = std::exchange(rt.turn.caret_reveal, false);
  if (tx.instant) {
    for (auto& b : bottoms) b.smooth = false;
    for (auto& o : offsets) o.spring.reset();
  }
  // Leaves before the scroll holds are dropped: a frame that asks for nothing keeps them.
  if (bottoms.empty() && pages.empty() && offsets.empty() && reveals.empty() && !caret) return;

  rt.drop_scroll_holds();
  for (const auto& reveal : reveals) rt.reveal_row(reveal, tx.instant);
  const bool any_request = !bottoms.empty() || !pages.empty() || !offsets.empty();
  // The steps below read max_y, so the ranges must first match the committed layout.
  if (any_request || caret) rt.step_scroll(0);
  // After an edit the caret stays in view; rows the scroll brings in are mounted at once.
  if (caret && follow_caret(rt)) window_pass(rt);

  if (!bottoms.empty()) {
    const bool glide_allowed = !rt.clock.reduced_motion && !rt.turn.frame_settle;
    for (const auto& bottom : bottoms) {
      const auto t = target_of(rt, bottom.key);
      if (!t) continue;
      const double before = t->state->offset_y, target = t->state->max_y;
      const bool stick = sticks(rt.tree.nodes[t->node]);
      // Glides only run downward. A viewport already at the bottom takes the other branch, which
      // sets `stuck` right away.
      if (bottom.smooth && glide_allowed && target - before > kAtBottomSlack) {
        t->state->offset_y = bottom_glide_start(before, target, height_of(rt.tree.nodes[t->node]));
        t->state->stuck = false;
        // Keeps the velocity of a glide under way, or starts from rest. Unlike a glide to a given
        // offset, this one stores neither a target nor a spring.
        t->state->glide_velocity_y = t->state->glide_velocity_y.value_or(0.0f);
        t->state->glide_target_y.reset();
        t->state->glide_spring.reset();
      } else {
        t->state->offset_y = clamp_offset(target, t->state->max_y);
        t->state->glide_velocity_y.reset();
        t->state->glide_target_y.reset();
        t->state->velocity_y = 0;
        t->state->stuck = stick;
      }
    }
    // One pass after the whole list, so the rows are mounted for the final offsets and not once
    // per request.
    window_pass(rt);
  }

  if (!pages.empty()) {
    for (const auto& page : pages) {
      const auto t = target_of(rt, page.key);
      if (!t) continue;
      rt.drop_scroll_holds();
      const types::Node& viewport = rt.tree.nodes[t->node];
      // Each page starts from the offset the one before it left, so two single pages in a viewport
      // 600 high move 1080, as far as the range allows.
      settle_at(*t->state, t->state->offset_y + page_distance(height_of(viewport), page.pages), sticks(viewport));
    }
    window_pass(rt);
  }

  // Runs last, so an offset asked for in the same frame acts on what the bottom and page requests
  // left. It mounts rows in rounds of its own.
  if (!offsets.empty()) carry_out_offset_requests(rt, offsets, tx.instant);
}

}  // namespace vorn::runtime::frame
