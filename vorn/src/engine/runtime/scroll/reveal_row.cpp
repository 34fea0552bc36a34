// Revealing an element: wherever it is (a mounted node, a keyed highlight inside a text, or a row
// of a virtual list that is not mounted), its nearest vertical scroll viewport moves the least distance that shows it with the
// viewport's reveal margin around it, or centres it; rows the new offset brings in are mounted
// and the reveal runs again from their real layout. The element is then revealed across too.
#include <algorithm>
#include <cmath>

#include "vorn/src/view/el/tx.h"
#include "vorn/src/engine/runtime/commit/key_path.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/engine/runtime/scroll/sticky.h"
#include "vorn/src/engine/runtime/scroll/sticky_headers.h"
#include "vorn/src/engine/runtime/scroll/bottom/content.h"

namespace vorn::runtime {

namespace {

constexpr int kMorePasses = 8;
constexpr float kGlideRate = 19.634954f;  // 2 pi / 0.32 s, the default glide's velocity cap per point

// A request's flags: centre the element instead of the least move, glide instead of jumping.
bool centred(const reveal::ScrollReveal& r) { return r.flags_a != 0; }
bool animated(const reveal::ScrollReveal& r) { return r.flags_b != 0; }

std::optional<std::string_view> scope_of(const reveal::ScrollReveal& r) {
  return r.second_key ? std::optional<std::string_view>(*r.second_key) : std::nullopt;
}

// Where the element lies inside one vertical viewport, in the viewport's content coordinates.
// `top` and `height` are where the element will be once the stacked rows around it have grown in;
// `layout_top` and `layout_height` where it is laid out now.
struct RevealTarget {
  std::string viewport_path;
  double top = 0, height = 0, viewport_height = 0, content_end = 0;
  double layout_top = 0, layout_height = 0;
};

struct RevealPass {
  bool again = false;
  std::optional<std::optional<float>> saved_velocity;  // the glide velocity before the first pass
  std::optional<vorn_motion::props::NodeId> viewport;
  double from_offset = 0, viewport_height = 0;
};

std::optional<size_t> element_of(const Runtime& rt, const reveal::ScrollReveal& r, bool live_only) {
  for (size_t i = 0; i < rt.tree.nodes.size(); ++i) {
    const types::Node& n = rt.tree.nodes[i];
    if (!n.named(r.key) || (live_only && rt.subtree_exiting(i))) continue;
    if (!n.parent || flatten::in_scope(rt.tree.nodes[*n.parent].path, scope_of(r))) return i;
  }
  return std::nullopt;
}

std::optional<size_t> viewport_up(const Runtime& rt, size_t element, uint8_t not_axes) {
  for (auto at = rt.tree.nodes[element].parent; at; at = rt.tree.nodes[*at].parent) {
    const types::Node& n = rt.tree.nodes[*at];
    if (n.cold.present() && n.cold->scroll && n.cold->scroll_x != not_axes) return at;
  }
  return std::nullopt;
}

// The element's top and height once the stack it lies in has grown in: the first stack on the
// way up places the child holding the element after the grown sizes of the rows before it.
std::optional<std::pair<double, double>> grown_place(const Runtime& rt, size_t element, size_t viewport, double top,
                                                     double height, bool as_node) {
  const double vtop = double(rt.tree.nodes[viewport].layout_result[1]);
  size_t c = element;
  for (std::optional<size_t> p = rt.tree.nodes[element].parent; p; c = *p, p = rt.tree.nodes[*p].parent) {
    const types::Node& pn = rt.tree.nodes[*p];
    const auto stack = pn.cold.present() && pn.cold->growth ? rt.motion.stacks.find(pn.id) : rt.motion.stacks.end();
    if (stack != rt.motion.stacks.end()) {
      const types::Stack& st = stack->second;
      const auto id = rt.tree.nodes[c].id;
      const auto at = std::find(st.rows.begin(), st.rows.end(), id);
      double sum = 0;
      size_t n = 0;
      for (auto r = st.rows.begin(); r != at; ++r)
        if (const auto t = rt.motion.grow_tracks.find(*r); t != rt.motion.grow_tracks.end()) {
          sum += double(t->second.current);
          ++n;
        }
      const double pos = double(pn.layout_result[1]) - vtop + double(st.lead) + double(n) * double(st.gap) + sum;
      if (c == element && as_node) {
        const auto t = rt.motion.grow_tracks.find(id);
        return std::pair{pos, t != rt.motion.grow_tracks.end() ? double(t->second.current) : height};
      }
      return std::pair{pos + (top + vtop - double(rt.tree.nodes[c].layout_result[1])), height};
    }
    if (*p == viewport) break;
  }
  return std::nullopt;
}

// An element (a node, or a highlight box inside node `element` when `box` is given) inside its
// nearest vertical viewport.
std::optional<RevealTarget> mounted_target(const Runtime& rt, size_t element,
                                           std::optional<std::array<float, 4>> box = std::nullopt) {
  const auto v = viewport_up(rt, element, 1);
  if (!v || rt.tree.nodes[*v].path.empty()) return std::nullopt;
  const types::Node& e = rt.tree.nodes[element];
  const types::Node& vp = rt.tree.nodes[*v];
  RevealTarget t;
  t.viewport_path = vp.path;
  const double top = box ? double((*box)[1]) : double(e.layout_result[1]);
  const double height = box ? std::max(double((*box)[3]) - double((*box)[1]), 0.0) : double(e.layout_result[3] - e.layout_result[1]);
  t.layout_top = top - double(vp.layout_result[1]);
  t.layout_height = height;
  const auto grown = grown_place(rt, element, *v, t.layout_top, height, !box);
  t.top = grown ? grown->first : t.layout_top;
  t.height = grown ? grown->second : t.layout_height;
  t.viewport_height = double(vp.layout_result[3] - vp.layout_result[1]);
  for (auto c = scroll_bottom::next_scroll_child(rt, *v, *v); c; c = scroll_bottom::next_scroll_child(rt, *v, *c))
    t.content_end = std::max(t.content_end, double(rt.tree.nodes[*c].layout_result[3]) - double(vp.layout_result[1]));
  return t;
}

// `head`, split at "/", matches the trailing segments of the host's key path, segment by segment
// from the end; host segments that begin with "#" are passed over.
bool ends_host_path(std::string_view host, std::string_view head) {
  while (!head.empty()) {
    const size_t h = head.rfind('/');
    const std::string_view want = h == std::string_view::npos ? head : head.substr(h + 1);
    std::string_view seg;
    do {
      if (host.empty()) return false;
      const size_t s = host.rfind('/');
      seg = s == std::string_view::npos ? host : host.substr(s + 1);
      host = s == std::string_view::npos ? std::string_view{} : host.substr(0, s);
    } while (seg.starts_with('#'));
    if (seg != want) return false;
    head = h == std::string_view::npos ? std::string_view{} : head.substr(0, h);
  }
  return true;
}

// The row of list `l` (hosted at `host`) that key `key` names: the whole key is a row key; or a
// tail of the host's path, "/" and a row key; or a row key, "/" and a key inside the row.
std::optional<std::pair<uint64_t, std::string_view>> row_named(const el::virtual_list::VirtualList& l,
                                                               std::string_view host, std::string_view key) {
  if (const auto i = l.index_of(key)) return std::pair{*i, key};
  for (size_t cut = key.rfind('/'); cut != std::string_view::npos; cut = cut == 0 ? std::string_view::npos : key.rfind('/', cut - 1)) {
    const std::string_view row = key.substr(cut + 1);
    if (ends_host_path(host, key.substr(0, cut)))
      if (const auto i = l.index_of(row)) return std::pair{*i, row};
  }
  for (size_t cut = key.find('/'); cut != std::string_view::npos; cut = key.find('/', cut + 1)) {
    const std::string_view row = key.substr(0, cut);
    if (const auto i = l.index_of(row)) return std::pair{*i, row};
  }
  return std::nullopt;
}

// A row of a virtual list that is not mounted.
std::optional<RevealTarget> unmounted_target(Runtime& rt, const reveal::ScrollReveal& r) {
  for (const types::Node& n : rt.tree.nodes) {
    if (!flatten::in_scope(n.path, scope_of(r))) continue;
    const auto list = rt.tree.virtual_lists.find(n.path);
    if (list == rt.tree.virtual_lists.end()) continue;
    el::virtual_list::VirtualList& l = list->second;
    const auto named = row_named(l, n.path, r.key);
    if (!named) continue;
    const auto [index, row] = *named;
    RevealTarget t;
    const double lead = double(l.top) + double(l.top_padding);
    t.top = t.layout_top = double(l.prefix(index)) + lead;
    t.height = t.layout_height = double(l.height(row));
    t.viewport_height = double(l.viewport);
    t.content_end = double(l.prefix(l.size())) + lead + double(l.bottom_padding);
    t.viewport_path = l.viewport_path;
    return t;
  }
  return std::nullopt;
}

// The offset that shows [top, top + height] in a view of `view` at offset `o`: centred, or the
// least move keeping `margin` around it (never more than half the free space).
double wanted(double o, double view, double top, double height, float margin, bool centre) {
  const double half = std::max((view - height) * 0.5, 0.0);
  if (centre) return std::max(top - half, 0.0);
  const double m = std::isnan(half) ? double(margin) : std::min(double(margin), half);
  const double lo = top - m, hi = top + height + m;
  if (o >= lo && hi >= o + view) return o;
  if (o > lo) return lo;
  if (hi > o + view) return hi - view;
  return o;
}

bool mount_rows(Runtime& rt, bool instant) {
  for (auto& [path, list] : rt.tree.virtual_lists) {
    if (!rt.wants_window(path, list)) continue;
    el::tx::Tx tx = rt.transaction();
    tx.instant = instant;
    ++rt.turn.commits;
    rt.turn.commit(rt, tx);
    return true;
  }
  return false;
}

RevealPass reveal_once(Runtime& rt, const reveal::ScrollReveal& r, bool first, bool instant_commit) {
  RevealPass pass;
  std::optional<RevealTarget> target;
  if (const auto element = element_of(rt, r, true)) {
    target = mounted_target(rt, *element);
  } else if (const auto h = scroll::highlight_target(rt, r.key, scope_of(r)); h && !rt.subtree_exiting(h->first)) {
    target = mounted_target(rt, h->first, h->second);
  } else {
    target = unmounted_target(rt, r);
  }
  if (!target) return pass;
  // Stuck headers cover the top of the viewport: the element lands below them. One inside a
  // stuck header that shows whole is in view already.
  const auto cover = scroll::stuck_cover(rt, target->viewport_path, r.key);
  if (!cover) return pass;
  target->top -= *cover;
  target->layout_top -= *cover;
  target->height += *cover;
  target->layout_height += *cover;
  const auto found = rt.tree.node_ids.find(target->viewport_path);
  if (found == rt.tree.node_ids.end()) return pass;
  // The id by value: the commit that mounts rows below rebuilds these maps.
  const vorn_motion::props::NodeId id = found->second;
  const auto index = rt.tree.node_index.find(id);
  const auto st = rt.scrolling.states.find(id);
  if (index == rt.tree.node_index.end() || st == rt.scrolling.states.end()) return pass;
  const size_t v = index->second;
  types::ScrollState& s = st->second;
  const float margin = rt.tree.nodes[v].cold.present() ? rt.tree.nodes[v].cold->reveal_margin : 0;
  const double K = std::max(rt.scroll_overflow(v), 0.0);
  s.max_y = K;
  pass.viewport = id;
  pass.from_offset = s.offset_y;
  pass.viewport_height = target->viewport_height;
  if (first) {
    pass.saved_velocity = s.glide_velocity_y;
    s.velocity_y = 0;
    s.glide_velocity_y.reset();
    s.glide_target_y.reset();
  }
  const double N = s.offset_y, V = target->viewport_height;
  const double T = std::min(K, std::max(wanted(N, V, target->top, target->height, margin, centred(r)), 0.0));
  // Whether the reveal lands at the content's end, judged from where the element is laid out now.
  bool at_end = false;
  if (rt.tree.nodes[v].cold->scroll.value_or(0) != 0 && (s.stuck || T >= K - 0.5)) {
    const double end = std::max(target->content_end - V, 0.0);
    const double P2 = wanted(N, V, target->layout_top, target->layout_height, margin, centred(r));
    at_end = std::min(end, std::max(P2, 0.0)) >= end - 0.5;
  }
  if (first) {
    std::erase_if(rt.flights.reveals, [&](const sticky::Reveal& x) { return x.viewport_path == target->viewport_path; });
    rt.flights.reveals.push_back({target->viewport_path, r.key, at_end, r.second_key, centred(r)});
    if (std::fabs(T - N) < 0.5) {
      s.stuck = false;
      return pass;
    }
  } else {
    const auto pending = std::find_if(rt.flights.reveals.begin(), rt.flights.reveals.end(),
                                      [&](const sticky::Reveal& x) { return x.viewport_path == target->viewport_path; });
    if (pending != rt.flights.reveals.end() && at_end) pending->at_end = true;
    if (std::fabs(T - N) < 0.5) return pass;
  }
  s.offset_y = T;
  s.stuck = false;
  s.input_moved = true;
  s.velocity_y = 0;
  s.glide_velocity_y.reset();
  s.glide_target_y.reset();
  if (mount_rows(rt, instant_commit)) {
    pass.again = true;
    if (const auto at = rt.tree.node_index.find(id); at != rt.tree.node_index.end())
      if (const auto fresh = rt.scrolling.states.find(id); fresh != rt.scrolling.states.end()) {
        fresh->second.max_y = std::max(rt.scroll_overflow(at->second), 0.0);
        fresh->second.stuck = false;
      }
  }
  return pass;
}

// Across: the element's nearest viewport that scrolls horizontally jumps the least distance.
void reveal_across(Runtime& rt, const reveal::ScrollReveal& r) {
  const auto element = element_of(rt, r, false);
  if (!element) return;
  const auto v = viewport_up(rt, *element, 0);
  if (!v) return;
  const auto st = rt.scrolling.states.find(rt.tree.nodes[*v].id);
  if (st == rt.scrolling.states.end()) return;
  types::ScrollState& s = st->second;
  s.max_x = std::max(rt.scroll_overflow_x(*v), 0.0);
  const types::Node& e = rt.tree.nodes[*element];
  const types::Node& vp = rt.tree.nodes[*v];
  const double left = double(e.layout_result[0]) - double(vp.layout_result[0]);
  const double w = double(e.layout_result[2] - e.layout_result[0]);
  const double view = double(vp.layout_result[2] - vp.layout_result[0]);
  const double T = std::min(s.max_x, std::max(wanted(s.offset_x, view, left, w, vp.cold->reveal_margin, false), 0.0));
  if (T == s.offset_x) return;
  s.offset_x = T;
  s.velocity_x = 0;
  s.glide_velocity_x.reset();
  s.input_moved = true;
}

}  // namespace

void Runtime::reveal_row(const reveal::ScrollReveal& r, bool instant) {
  const bool motion_off = clock.reduced_motion || turn.frame_settle;
  const bool glide = animated(r) && !instant && !motion_off;
  const bool instant_commit = instant || (animated(r) && !motion_off);
  RevealPass pass = reveal_once(*this, r, true, instant_commit);
  const bool single = !pass.again;
  for (int more = 0; pass.again && more < kMorePasses; ++more) pass = reveal_once(*this, r, false, instant_commit);
  if (glide && single && pass.saved_velocity && pass.viewport) {
    const auto st = scrolling.states.find(*pass.viewport);
    if (st != scrolling.states.end()) {
      types::ScrollState& s = st->second;
      const double T = s.offset_y, N = pass.from_offset, V = pass.viewport_height;
      if (std::fabs(T - N) > 0.5) {
        const double start = std::clamp(N, T - 2 * V, T + 2 * V);
        s.offset_y = start;
        s.glide_target_y = T;
        float v = pass.saved_velocity->value_or(0.0f);
        const float d = float(start - T);
        if (v * d < 0 && std::fabs(v) > std::fabs(d) * kGlideRate) v = std::copysign(std::fabs(d) * kGlideRate, v);
        s.glide_velocity_y = v;
        s.glide_spring.reset();
        s.easing_to_end = s.stuck = false;
        s.input_moved = true;
        mount_rows(*this, true);
      }
    }
  }
  reveal_across(*this, r);
}

}  // namespace vorn::runtime
