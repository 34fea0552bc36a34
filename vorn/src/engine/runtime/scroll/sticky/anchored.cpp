#include "vorn/src/engine/runtime/scroll/sticky/anchored.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "vorn/src/view/el/sticky.h"

namespace vorn::runtime::sticky {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

const el::sticky::Sticky* sticky_spec(const types::Node& n) {
  if (!n.cold.present() || !n.cold->sticky || n.cold->sticky->edge == el::sticky::kOff) return nullptr;
  return n.cold->sticky.get();
}

// The nearest scroll viewport above `k` that scrolls along x (`across`) or y.
std::optional<size_t> viewport_above(std::span<const types::Node> nodes, size_t k, bool across) {
  for (auto p = nodes[k].parent; p; p = nodes[*p].parent) {
    const types::Node& n = nodes[*p];
    if (n.cold.present() && n.cold->scroll && (across ? n.cold->scroll_x != 0 : n.cold->scroll_x != 1)) return p;
  }
  return std::nullopt;
}

// The sum of one axis's scroll offsets from `from` up to and including `to`.
float offsets_up_to(std::span<const types::Node> nodes, const anchor::ScrollStates& states, size_t from, size_t to,
                    bool across) {
  double sum = 0;
  for (std::optional<size_t> p = from; p; p = nodes[*p].parent) {
    if (const auto s = states.find(nodes[*p].id); s != states.end()) sum += across ? s->second.offset_x : s->second.offset_y;
    if (*p == to) break;
  }
  return float(sum);
}

float finite_or_zero(float s) { return std::isfinite(s) ? s : 0.0f; }

}  // namespace

float sticky_shift(std::span<const types::Node> nodes, const anchor::ScrollStates& states, size_t k, bool across,
                   float carried) {
  const types::Node& K = nodes[k];
  const el::sticky::Sticky* spec = sticky_spec(K);
  if (!spec || !K.parent || (spec->edge == el::sticky::kLeading) != across) return 0;
  const size_t P = *K.parent;
  const auto V = viewport_above(nodes, k, across);
  if (!V) return 0;
  const auto& p = nodes[P].layout_result;
  const auto& v = nodes[*V].layout_result;
  const auto& r = K.layout_result;
  // Pinned ancestors inside the same viewport carry the node and its parent along.
  const float c = carried;
  if (across) {
    const float o = offsets_up_to(nodes, states, P, *V, true);
    const float Q = v[0];
    const float m = P == *V ? kInf : (p[2] + c - Q - o - p[10]) - (r[2] + c - Q - o);
    const float first = o - (r[0] + c - Q) + spec->inset;
    return finite_or_zero(std::max(std::isnan(m) ? first : std::min(first, m), 0.0f));
  }
  const float o = offsets_up_to(nodes, states, P, *V, false);
  const float Q = v[1];
  const float top = r[1] + c - Q - o, bottom = r[3] + c - Q - o;
  const float lo = P == *V ? -kInf : p[1] + c - Q - o + p[9];
  const float hi = P == *V ? kInf : p[3] + c - Q - o - p[11];
  const float M = spec->far_edge ? spec->inset - (bottom - top) : spec->inset;
  if (spec->edge == el::sticky::kTop) {
    const float first = M - top, second = hi - bottom;
    return finite_or_zero(std::max(std::isnan(second) ? first : std::min(first, second), 0.0f));
  }
  const float first = (v[3] - Q) - M - bottom, second = lo - top;
  return finite_or_zero(std::min(std::isnan(second) ? first : std::max(first, second), 0.0f));
}

anchor::Box anchored_target(std::span<const types::Node> nodes, const anchor::ScrollStates& scroll_states, size_t t,
                            float W, float H) {
  const auto& r = nodes[t].layout_result;
  float dx = 0, dy = 0;
  // 1. The scroll offsets of the viewports it lies in, up to an anchored ancestor.
  if (!anchor::anchor_of(nodes[t])) {
    for (std::optional<size_t> p = nodes[t].parent; p; p = nodes[*p].parent) {
      if (auto s = scroll_states.find(nodes[*p].id); s != scroll_states.end()) {
        dx -= float(s->second.offset_x);
        dy -= float(s->second.offset_y);
      }
      if (anchor::anchor_of(nodes[*p])) break;
    }
  }
  // 2. Sticky shifts of the node and its ancestors up to an anchored one: nested pinned headers
  // add up. Each is worked out from the outside in, where the pinned headers around it inside the
  // same viewport have already put it, so an inner header pinned below an outer one is not moved
  // twice.
  std::vector<size_t> chain;
  std::optional<size_t> anchored;
  for (std::optional<size_t> k = t; k; k = nodes[*k].parent) {
    chain.push_back(*k);
    if (anchor::anchor_of(nodes[*k])) {
      anchored = k;
      break;
    }
  }
  if (std::any_of(chain.begin(), chain.end(), [&](size_t k) { return sticky_spec(nodes[k]) != nullptr; })) {
    std::vector<std::array<float, 2>> shifts(chain.size(), {0, 0});
    for (size_t at = chain.size(); at-- > 0;) {
      for (const bool across : {true, false}) {
        const auto V = viewport_above(nodes, chain[at], across);
        float carried = 0;
        for (size_t above = at + 1; above < chain.size() && (!V || chain[above] != *V); ++above)
          carried += shifts[above][across ? 0 : 1];
        shifts[at][across ? 0 : 1] = sticky_shift(nodes, scroll_states, chain[at], across, carried);
      }
      dx += shifts[at][0];
      dy += shifts[at][1];
    }
  }
  // 3. An anchored ancestor sits against its target wherever that target shows now.
  if (anchored && *anchored > 0) {
    const types::Node& A = nodes[*anchored];
    if (const auto target = anchor::anchor_index(nodes, *anchored, *anchor::anchor_of(A))) {
      const anchor::Box T = anchored_target(nodes, scroll_states, *target, W, H);
      const auto at = anchor::anchor_position(*anchor::anchor_of(A), T, A.layout_result[6], A.layout_result[7], W, H);
      dx += at[0] - A.layout_result[0];
      dy += at[1] - A.layout_result[1];
    }
  }
  return {r[0] + dx, r[1] + dy, r[2] + dx, r[3] + dy};
}

}  // namespace vorn::runtime::sticky
