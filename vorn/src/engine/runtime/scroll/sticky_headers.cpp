/*
 * Answers questions about pinned headers from the node tree, the keeps in flight and the tables of
 * the last paint. The setting in force comes from the keeps first and the node's spec second. The
 * covered height and the handed-down fade are read from per-node paint tables indexed like the
 * tree, so both functions check table sizes before indexing.
 */
#include "vorn/src/engine/runtime/scroll/sticky_headers.h"

#include <cmath>

#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime::scroll {

namespace {

// A scroll_x of 0 passes here alone and 1 passes the horizontal test alone; any other value
// scrolls on both axes.
bool vertical_viewport(const types::Node& n) { return n.cold.present() && n.cold->scroll && n.cold->scroll_x != 1; }

bool horizontal_sticky(const types::Node& n) {
  return n.cold.present() && n.cold->sticky && n.cold->sticky->edge == el::sticky::kLeading;
}

std::optional<size_t> vertical_viewport_above(const Runtime& rt, size_t i) {
  for (auto p = rt.tree.nodes[i].parent; p; p = rt.tree.nodes[*p].parent)
    if (vertical_viewport(rt.tree.nodes[*p])) return p;
  return std::nullopt;
}

}  // namespace

std::optional<StickySetting> sticky_of(const Runtime& rt, size_t i) {
  const types::Node& n = rt.tree.nodes[i];
  // Keeps come before the spec, so a recorded header stays pinned even if its own spec is off or
  // gone; the first matching keep wins.
  for (const sticky::Keep& k : rt.flights.keeps)
    if (k.sticky_path && *k.sticky_path == n.path) return StickySetting{k.sticky_offset, el::sticky::kTop, false};
  if (n.cold.present() && n.cold->sticky && n.cold->sticky->edge != el::sticky::kOff) return *n.cold->sticky;
  return std::nullopt;
}

std::optional<float> stuck_cover(const Runtime& rt, std::string_view viewport_path, std::string_view key) {
  const size_t count = rt.tree.nodes.size();
  if (count == 0 || rt.paint.sticky_offsets.size() != count || rt.drawn.boxes.size() != count) return 0.0f;
  std::optional<size_t> V;
  for (size_t i = 0; i < count && !V; ++i)
    if (rt.tree.nodes[i].path == viewport_path) V = i;
  if (!V) return 0.0f;
  const float T = rt.drawn.boxes[*V][1], H = rt.drawn.boxes[*V][3];
  const auto stuck = [&](size_t i) { return rt.paint.sticky_offsets[i]; };

  // The target's own stuck header: a target inside one that shows whole is already in view.
  std::optional<size_t> own;
  // The first node matching by element key or key path is the target, and the search ends there.
  // Its nearest shifted ancestor below the viewport, or the target itself, becomes `own`.
  for (size_t i = 0; i < count; ++i) {
    const types::Node& n = rt.tree.nodes[i];
    if (!(n.key && *n.key == key) && n.path != key) continue;
    for (std::optional<size_t> s = i; s && *s != *V; s = rt.tree.nodes[*s].parent) {
      if (stuck(*s) != 0 && !horizontal_sticky(rt.tree.nodes[*s])) {
        own = s;
        break;
      }
    }
    if (own) {
      const auto& b = rt.drawn.boxes[i];
      // Half a point of slack absorbs rounding at both edges of the viewport.
      if (b[1] >= T - 0.5f && b[1] + b[3] <= T + H + 0.5f) return std::nullopt;
    }
    break;
  }

  float cover = 0;
  for (size_t j = 0; j < count; ++j) {
    // Headers pushed down count; a negative shift, as for one held at the bottom edge, or a NaN
    // fails the test. The target's own header is left out because it moves with the target.
    if (!(stuck(j) > 0) || j == own || horizontal_sticky(rt.tree.nodes[j]) || !rt.tree.nodes[j].parent) continue;
    // A header pinned in a nested viewport does not cover this one.
    if (vertical_viewport_above(rt, j) != V) continue;
    const float reach = rt.drawn.boxes[j][1] + rt.drawn.boxes[j][3] - T;
    // The lowest bottom edge counts, not a sum, since drawn boxes already stack: with T at 100,
    // headers spanning 100 to 130 and 130 to 150 give 50.
    if (!std::isnan(reach)) cover = std::max(cover, reach);
  }
  return cover;
}

// Recurses up to `stop` or the root, starts from what that node's parent inherited, then lets each
// node on the way back down to `i` offer its own fade.
std::array<float, 2> sticky_fade(const Runtime& rt, size_t i, size_t stop, uint8_t e, bool outer) {
  constexpr types::Inh::Bounds kDefault = types::Inh::kUnbounded;
  static const types::Inh kRoot{};
  const auto parent = rt.tree.nodes[i].parent;
  const types::Inh& above = parent && *parent < rt.paint.inherited.size() ? rt.paint.inherited[*parent] : kRoot;
  if (i == stop || !parent)
    return outer ? std::array{above.fades[e], above.fade_rect[e]} : std::array{above.screen_fades[e], above.screen_fade_rect[e]};
  auto [length, position] = sticky_fade(rt, *parent, stop, e, outer);

  const float s = rt.window.pixel_scale;
  const auto& b = i < rt.drawn.boxes.size() ? rt.drawn.boxes[i] : std::array<float, 4>{};
  const std::array<float, 4> edges{b[0] * s, b[1] * s, (b[0] + b[2]) * s, (b[1] + b[3]) * s};
  // A fade of the node's own replaces the one handed down when it is at least as long, or when
  // the handed-down one ends before the node's edge.
  const auto offer = [&](float own) {
    if (own == 0) return;
    const float inward = e == 0 ? edges[0] - position : e == 1 ? edges[1] - position : e == 2 ? position - edges[2] : position - edges[3];
    // With a handed-down top fade of length 20 at 100 and an own fade of 10, a node edge at 130
    // lies 30 inward, so the own fade wins; at 110 the handed-down one still reaches past the edge
    // and stays.
    if (std::fabs(own) >= std::fabs(length) || std::fabs(length) <= inward) {
      length = own;
      position = edges[e];
    }
  };
  const types::Node& n = rt.tree.nodes[i];
  const types::Inh& mine = i < rt.paint.inherited.size() ? rt.paint.inherited[i] : kRoot;
  if (const auto& fade = n.visual.cold->edge_fade) offer((*fade)[e] * mine.scale * s);
  if (e == 3)
    if (const auto f = rt.paint.scroll_edge_fades.find(n.id); f != rt.paint.scroll_edge_fades.end() && f->second >= 0) offer(f->second * s);
  // A node that inherited no layer fade on this edge gets none, whatever the walk gathered.
  if (outer && mine.fades[e] == 0) return {0.0f, kDefault[e]};
  return {length, position};
}

}  // namespace vorn::runtime::scroll
