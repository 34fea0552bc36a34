// Scroll keeps and reveals after paint (runtime operations), run by the motion step once the paint
// pass has placed every node: `end_takes_over`, `follow_keeps`, `finish_keeps`.
#include "vorn/src/engine/runtime/scroll/sticky.h"

#include <algorithm>
#include <cmath>

#include "vorn-motion/src/scene/node.h"
#include "vorn-motion/src/store/typed.h"
#include "vorn/src/engine/runtime/commit/key_path.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/engine/runtime/scroll/sticky_headers.h"

namespace vorn::runtime {

namespace {

using vorn_motion::props::NodeId;

constexpr uint8_t kSticksToEnd = 1;  // scroll mode of a container that sticks to its end
constexpr float kTwoPi = 6.2831855f;
constexpr float kDefaultGlide = 0.32f;

bool vertical_container(const types::Node& n) {
  return n.cold.present() && n.cold->scroll && n.cold->scroll_x != 1;
}

// The first vertical scroll container above node `i`, from its parent up.
std::optional<size_t> container_of(const Runtime& rt, size_t i) {
  for (auto at = rt.tree.nodes[i].parent; at && *at < rt.tree.nodes.size(); at = rt.tree.nodes[*at].parent) {
    if (vertical_container(rt.tree.nodes[*at])) return at;
  }
  return std::nullopt;
}

// Neither the node nor an ancestor is leaving.
bool live(const Runtime& rt, size_t i) { return !rt.subtree_exiting(i); }

std::optional<size_t> live_at_path(const Runtime& rt, std::string_view path) {
  for (size_t i = 0; i < rt.tree.nodes.size(); ++i) {
    if (rt.tree.nodes[i].path == path && live(rt, i)) return i;
  }
  return std::nullopt;
}

float drawn_scale(const Runtime& rt, size_t i) { return i < rt.drawn.scales.size() ? rt.drawn.scales[i] : 1.0f; }

// The key path `path` or something under it still moves: a running frame or travel track, an
// unsettled growth track, or a scroll whose slack still moves.
bool moving_under(const Runtime& rt, std::string_view path) {
  using vorn_motion::scene::kFrame;
  using vorn_motion::scene::kTravel;
  for (const types::Node& n : rt.tree.nodes) {
    const bool under = n.path == path || (n.path.size() > path.size() && n.path.starts_with(path) && n.path[path.size()] == '/');
    if (!under) continue;
    if (vorn_motion::store::is_animating(rt.motion.scene.store, n.id, kFrame) ||
        vorn_motion::store::is_animating(rt.motion.scene.store, n.id, kTravel))
      return true;
    if (const auto t = rt.motion.grow_tracks.find(n.id); t != rt.motion.grow_tracks.end()) {
      if (std::abs(t->second.current - t->second.target) > 0.0078125f || std::abs(t->second.velocity) > 0.5f) return true;
    }
    if (const auto s = rt.scrolling.states.find(n.id); s != rt.scrolling.states.end()) {
      if (s->second.slack_amount() > 0 || s->second.slack.stepping) return true;
    }
  }
  return false;
}

// Sets a container's offset directly: any glide ends, and the container sticks to its end when
// the offset reaches it moving down in a container that sticks.
void set_offset(types::ScrollState& st, double to, bool sticks) {
  st.offset_y = to;
  st.velocity_y = 0;
  st.glide_velocity_y.reset();
  st.glide_target_y.reset();
  st.stuck = sticks;
  st.input_moved = true;
}

// The first live node a reveal names, with its parent inside the reveal's scope.
std::optional<size_t> named_target(const Runtime& rt, const sticky::Reveal& r) {
  for (size_t i = 0; i < rt.tree.nodes.size(); ++i) {
    const types::Node& n = rt.tree.nodes[i];
    if (!n.named(*r.key) || !live(rt, i)) continue;
    if (n.parent && !flatten::in_scope(rt.tree.nodes[*n.parent].path, r.scope)) continue;
    return i;
  }
  return std::nullopt;
}

// Where a reveal's target shows: its node and its screen top and height. A named node first,
// else the union box of the highlights aimed at the key, scaled as their text is painted.
struct ShownTarget {
  size_t node;
  float top, height;
};

std::optional<ShownTarget> shown_target(const Runtime& rt, const sticky::Reveal& r) {
  if (const auto i = named_target(rt, r)) {
    const auto at = rt.drawn_rect(*i);
    if (!at) return std::nullopt;
    return ShownTarget{*i, (*at)[1], (*at)[3]};
  }
  const auto h = scroll::highlight_target(rt, *r.key, r.scope);
  if (!h || !live(rt, h->first)) return std::nullopt;
  const auto at = rt.drawn_rect(h->first);
  if (!at) return std::nullopt;
  const float p = drawn_scale(rt, h->first);
  const auto& [y0, y1] = std::pair{h->second[1], h->second[3]};
  return ShownTarget{h->first, (y0 - rt.tree.nodes[h->first].layout_result[1]) * p + (*at)[1], std::max(y1 - y0, 0.0f) * p};
}

bool follow_reveals(Runtime& rt) {
  bool moved = false;
  for (const sticky::Reveal& r : rt.flights.reveals) {
    if (!r.key) continue;
    const auto target = shown_target(rt, r);
    if (!target) continue;
    const auto box = container_of(rt, target->node);
    if (!box || rt.tree.nodes[*box].path != r.viewport_path) continue;
    const float k = drawn_scale(rt, *box);
    const auto frame = rt.drawn_rect(*box);
    const auto st = rt.scrolling.states.find(rt.tree.nodes[*box].id);
    if (!(k > 1e-4f) || !frame || st == rt.scrolling.states.end()) continue;
    // A target inside a stuck header that shows whole needs no move; others stay clear of the
    // headers stuck at the top.
    const auto cover = scroll::stuck_cover(rt, r.viewport_path, *r.key);
    if (!cover) continue;
    types::ScrollState& s = st->second;
    const double o = s.offset_y;
    const double t = (target->top - (*frame)[1] - *cover) / k + o;
    const double v = (*frame)[3] / k;
    const double e = (target->height + *cover) / k;
    const double w = scroll::clamp_offset(scroll::wanted_offset(o, v, t, e, rt.tree.nodes[*box].cold->reveal_margin, r.center), s.max_y);
    const bool growing = false;
    if (s.glide_velocity_y) {
      if (s.glide_target_y && std::abs(w - *s.glide_target_y) < scroll::kLeastMove) continue;
      s.glide_target_y = w;
      // Retarget without a jump; a glide already rushing toward the new target is capped.
      const float period = s.glide_spring ? s.glide_spring->duration : kDefaultGlide;
      const float d = float(s.offset_y - w);
      const float cap = std::abs(d) * kTwoPi / period;
      float& speed = *s.glide_velocity_y;
      if (speed * d < 0 && std::abs(speed) > cap) speed = std::copysign(cap, speed);
      continue;
    }
    if (std::abs(w - s.offset_y) < scroll::kLeastMove) {
      if (growing) s.stuck = false;
      continue;
    }
    set_offset(s, w, !growing && *rt.tree.nodes[*box].cold->scroll == kSticksToEnd && w >= s.max_y - 0.5);
    moved = true;
  }
  return moved;
}

void release_keeps(Runtime& rt) {
  std::erase_if(rt.flights.keeps, [&](const sticky::Keep& k) {
    const auto target = rt.tree.node_ids.find(k.node_path);
    if (target == rt.tree.node_ids.end()) return false;
    const auto i = rt.tree.node_index.find(target->second);
    if (i == rt.tree.node_index.end() || i->second >= rt.tree.nodes.size()) return false;
    if (!rt.tree.nodes[i->second].parent) return true;
    const auto box = container_of(rt, i->second);
    if (!box) return true;
    const auto st = rt.scrolling.states.find(rt.tree.nodes[*box].id);
    if (st == rt.scrolling.states.end() || !st->second.stuck) return false;
    const auto at = rt.drawn_rect(i->second), frame = rt.drawn_rect(*box);
    // Stuck to its end, the container lets content below the kept place go.
    return at && frame && (*at)[1] - (*frame)[1] > k.held_offset + 0.5f;
  });
}

}  // namespace

std::optional<std::pair<size_t, std::array<float, 4>>> scroll::highlight_target(const Runtime& rt, std::string_view key,
                                                                              std::optional<std::string_view> scope) {
  const key_index::KeyIndex* index = rt.tree.key_index.valid_for(rt.tree.nodes, rt.tree.generation) ? &rt.tree.key_index : nullptr;
  return rt.highlight_target_with(rt.tree.nodes, index, key, scope);
}

double scroll::clamp_offset(double offset, double maximum) {
  const double top = std::isnan(maximum) ? 0.0 : std::max(maximum, 0.0);
  if (std::isnan(offset)) return 0;
  return std::clamp(offset, 0.0, top);
}

double scroll::wanted_offset(double o, double v, double t, double e, float m, bool centre) {
  const double free = std::max((v - e) * 0.5, 0.0);
  if (centre) return std::max(t - free, 0.0);
  const double g = std::isnan(free) ? double(m) : std::min(free, double(m));
  const double a = t - g, b = t + e + g;
  if (o >= a && o + v <= b) return o;  // the target already covers the view
  if (o > a) return a;
  if (o + v < b) return b - v;
  return o;
}

void Runtime::end_takes_over() {
  if (motion.keep_keys.empty() || flights.keeps.empty()) return;
  std::vector<std::string_view> ending;
  for (const auto& [id, key] : motion.keep_keys) {
    const auto t = motion.grow_tracks.find(id);
    if (t == motion.grow_tracks.end() || !t->second.follow) continue;
    // What is left of the change, weighted by the part that does not ride with the scroll.
    const growth::GrowTrack& g = t->second;
    if ((1 - g.follow_rate) * (g.current - g.target) < 0.5f) ending.push_back(key);
  }
  if (ending.empty()) return;
  std::erase_if(flights.keeps, [&](const sticky::Keep& k) {
    if (!k.sticky_path || std::ranges::find(ending, *k.sticky_path) == ending.end()) return false;
    const auto id = tree.node_ids.find(k.viewport_path);
    if (id == tree.node_ids.end()) return false;
    const auto st = scrolling.states.find(id->second);
    return st != scrolling.states.end() && st->second.stuck;
  });
}

bool Runtime::follow_keeps() {
  bool moved = false;
  for (const sticky::Keep& k : flights.keeps) {
    const auto target = live_at_path(*this, k.node_path);
    if (!target) continue;
    const auto box = container_of(*this, *target);
    if (!box || tree.nodes[*box].path != k.viewport_path) continue;
    const float scale = drawn_scale(*this, *box);
    if (!(scale > 1e-4f)) continue;
    const auto at = drawn_rect(*target), frame = drawn_rect(*box);
    if (!at || !frame) continue;
    const float delta = ((*at)[1] - (*frame)[1] - k.held_offset) / scale;
    const auto st = scrolling.states.find(tree.nodes[*box].id);
    if (!(std::abs(delta) >= scroll::kLeastMove) || st == scrolling.states.end()) continue;
    types::ScrollState& s = st->second;
    const double next = scroll::clamp_offset(s.offset_y + delta, s.max_y);
    if (std::abs(next - s.offset_y) < 1e-5) continue;
    const bool sticks = delta >= 0 && *tree.nodes[*box].cold->scroll == kSticksToEnd && next >= s.max_y - 0.5;
    set_offset(s, next, sticks);
    moved = true;
  }
  moved = follow_reveals(*this) || moved;
  release_keeps(*this);
  return moved;
}

bool Runtime::reveal_mounted(const sticky::Reveal& r) const {
  if (!r.key) return false;
  const auto in_viewport = [&](size_t i) {
    if (!tree.nodes[i].parent) return false;
    const auto box = container_of(*this, i);
    return box && tree.nodes[*box].path == r.viewport_path;
  };
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    const types::Node& n = tree.nodes[i];
    if (!n.named(*r.key) || !live(*this, i)) continue;
    if (n.parent && !flatten::in_scope(tree.nodes[*n.parent].path, r.scope)) continue;
    if (in_viewport(i)) return true;
  }
  const auto h = scroll::highlight_target(*this, *r.key, r.scope);
  return h && live(*this, h->first) && in_viewport(h->first);
}

void Runtime::finish_keeps() {
  if (flights.keeps.empty() && flights.reveals.empty()) return;
  std::erase_if(flights.keeps, [&](const sticky::Keep& k) { return !moving_under(*this, k.viewport_path); });
  std::erase_if(flights.reveals, [&](const sticky::Reveal& r) {
    const auto id = tree.node_ids.find(r.viewport_path);
    if (id != tree.node_ids.end()) {
      const auto st = scrolling.states.find(id->second);
      if (st != scrolling.states.end() && st->second.glide_velocity_y) return false;
    }
    return !(moving_under(*this, r.viewport_path) && reveal_mounted(r));
  });
}

}  // namespace vorn::runtime
