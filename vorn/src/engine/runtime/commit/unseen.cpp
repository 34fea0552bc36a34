#include "vorn/src/engine/runtime/commit/unseen.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/src/fatal.h"
#include "vorn/src/engine/runtime/commit/stayed_runs.h"
#include "vorn/src/engine/runtime/paint/tracks/last_build.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime::unseen_presence {
namespace {

using Box = std::array<float, 4>;  // x0, y0, x1, y1

// min and max that ignore a NaN operand.
float lo(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
float hi(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }
float finite_or_zero(float v) { return std::isnan(v) ? 0.0f : v; }

// What a node hands its children: the clip they are seen through and the range of scroll
// offsets (low x, low y, high x, high y) their viewports sweep over.
struct Reach {
  Box clip{};
  std::array<float, 4> sweep{};
};

Box window_box(const types::Node& n) { return {n.layout_result[0], n.layout_result[1], n.layout_result[2], n.layout_result[3]}; }

bool scrolls(const types::Node& n) { return n.cold.present() && n.cold->scroll.has_value(); }
bool clips(const types::Node& n) { return n.visual.cold.present() && n.visual.cold->clip_radius.has_value(); }
bool detached(const types::Node& n) { return n.cold.present() && n.cold->anchor.has_value(); }
// Scroll axes: 0 vertical, 1 horizontal, anything else both.
uint8_t scroll_dirs(const types::Node& n) { return n.cold.present() ? n.cold->scroll_x : 0; }
// A viewport that keeps to its end while the user has not scrolled away.
bool sticks_to_end(const types::Node& n) { return n.cold.present() && n.cold->scroll == uint8_t{1}; }

// Old node j for its parent and id: its entry, or the new node standing in it where a run stayed
// and its entry may be unwritten (a run's first entry is always written). Reads mostly ascend, so
// the run last found is tried first.
class OldIdentity {
 public:
  OldIdentity(std::span<const types::Node> old, std::span<const types::Node> standing, const flatten::StayedRuns* stayed)
      : old_(old), standing_(standing) {
    if (stayed && stayed->pending()) runs_ = stayed->runs();
  }
  const types::Node& at(size_t j) {
    if (runs_.empty()) return old_[j];
    if (!covers(last_, j)) {
      const auto it = std::upper_bound(runs_.begin(), runs_.end(), j, [](size_t at, const flatten::StayedRun& r) {
        return at < size_t{r.start} + r.len;
      });
      last_ = static_cast<size_t>(it - runs_.begin());
    }
    const bool stands_in = covers(last_, j) && j > runs_[last_].start && !runs_[last_].vacated && j < standing_.size();
    return stands_in ? standing_[j] : old_[j];
  }

 private:
  bool covers(size_t r, size_t j) const {
    return r < runs_.size() && runs_[r].start <= j && j < size_t{runs_[r].start} + runs_[r].len;
  }
  std::span<const types::Node> old_, standing_;
  std::span<const flatten::StayedRun> runs_;
  size_t last_ = 0;
};

std::vector<bool> drew_in_subtree(OldIdentity& nodes, size_t count, std::span<const uint8_t> drew) {
  std::vector<bool> out(drew.size());
  for (size_t i = 0; i < drew.size(); ++i) out[i] = drew[i] != 0;
  const size_t n = std::min(count, out.size());
  for (size_t i = 0; i < n; ++i) {
    if (!drew[i]) continue;
    for (auto p = nodes.at(i).parent; p && *p < n && !out[*p]; p = nodes.at(*p).parent) out[*p] = true;
  }
  return out;
}

}  // namespace

float settled_offset(float raw, float bound, bool stuck) {
  const float b = std::max(finite_or_zero(bound), 0.0f);
  return stuck ? b : std::clamp(finite_or_zero(raw), 0.0f, b);
}

std::vector<bool> drew_in_subtree(std::span<const types::Node> nodes, std::span<const uint8_t> drew) {
  OldIdentity identity(nodes, {}, nullptr);
  return drew_in_subtree(identity, nodes.size(), drew);
}

SeenBefore seen_before(const UnseenInputs& in) {
  const auto& old_nodes = in.old_nodes;
  if (!in.boxes_current || in.drew.empty() || in.drew.size() != old_nodes.size()) return {};
  OldIdentity identity(old_nodes, in.new_nodes, in.stayed);
  SeenBefore out;
  out.drew = drew_in_subtree(identity, old_nodes.size(), in.drew);
  // Only an undrawn node that may have changed (it is in the new list outside every clean span)
  // needs the reach pass.
  for (size_t j = 0; j < old_nodes.size() && !out.needed; ++j) {
    if (out.drew[j] || !in.node_index || in.node_index->empty()) continue;
    const auto it = in.node_index->find(identity.at(j).id);
    out.needed = it != in.node_index->end() && !memo_reuse::is_in_clean_spans(in.clean, it->second);
  }
  return out;
}

std::vector<bool> unseen_before_and_after(const UnseenInputs& in) { return unseen_after(in, seen_before(in)); }

std::vector<bool> unseen_after(const UnseenInputs& in, const SeenBefore& before_paint) {
  if (!before_paint.needed) return {};
  const auto& old_nodes = in.old_nodes;
  const auto& nodes = in.new_nodes;
  const std::vector<bool>& seen_before = before_paint.drew;

  const Reach start{{0, 0, in.viewport[0], in.viewport[1]}, {}};
  std::vector<Reach> reach(nodes.size());
  std::vector<bool> in_reach(nodes.size(), false);
  std::vector<std::optional<size_t>> before(nodes.size());
  paint_tracks::LastBuild lookup(old_nodes);

  for (size_t i = 0; i < nodes.size(); ++i) {
    const types::Node& n = nodes[i];
    before[i] = lookup.find(n.id);
    Reach r = start;
    if (n.parent && !detached(n)) {
      if (*n.parent < i) {
        r = reach[*n.parent];
      } else {
        in_reach[i] = true;  // a parent after its child: nothing to judge by
      }
    }

    // Every place the node takes between its viewports' current and settled offsets.
    const Box own = window_box(n);
    Box box{own[0] - r.sweep[2], own[1] - r.sweep[3], own[2] - r.sweep[0], own[3] - r.sweep[1]};
    if (before[i]) {
      const Box old = window_box(old_nodes[*before[i]]);
      if (old[2] > old[0] || old[3] > old[1]) {
        Box was = old;
        if (*before[i] < in.drawn_boxes.size()) {
          const auto& d = in.drawn_boxes[*before[i]];
          was = {d[0], d[1], d[0] + d[2], d[1] + d[3]};
        }
        box = {lo(box[0], was[0]), lo(box[1], was[1]), hi(box[2], was[2]), hi(box[3], was[3])};
      }
    }

    const Box& clip = r.clip;
    if (box[0] <= clip[2] + kReachSlack && box[1] <= clip[3] + kReachSlack && box[2] >= clip[0] - kReachSlack &&
        box[3] >= clip[1] - kReachSlack) {
      in_reach[i] = true;
    }

    const bool viewport = scrolls(n);
    if (clips(n) || viewport) {
      r.clip = {hi(clip[0], box[0]), hi(clip[1], box[1]), lo(clip[2], box[2]), lo(clip[3], box[3])};
    }
    const types::ScrollState* state = nullptr;
    if (viewport && in.scroll_states) {
      const auto it = in.scroll_states->find(n.id);
      if (it != in.scroll_states->end()) state = &it->second;
    }
    if (state) {
      const uint8_t dirs = scroll_dirs(n);
      float over_x = 0, over_y = 0;
      for (size_t c = i + 1; c < nodes.size(); ++c) {
        if (!nodes[c].parent || *nodes[c].parent < i) break;  // past the subtree
        if (*nodes[c].parent != i) continue;
        const Box child = window_box(nodes[c]);
        if (dirs != 0) over_x = hi(over_x, child[2] - own[2]);
        if (dirs != 1) over_y = hi(over_y, child[3] - own[3]);
      }
      const float ox = static_cast<float>(state->offset_x);
      const float oy = static_cast<float>(state->offset_y) + state->slack_amount();
      const float cx = settled_offset(ox, over_x, false);
      const float cy = settled_offset(oy, over_y + state->slack_amount(), state->stuck && sticks_to_end(n));
      r.sweep[0] += lo(ox, cx), r.sweep[1] += lo(oy, cy);
      r.sweep[2] += hi(ox, cx), r.sweep[3] += hi(oy, cy);
    }
    reach[i] = r;
  }

  // A node is reachable whenever something inside it is.
  for (size_t i = nodes.size(); i-- > 0;) {
    if (!in_reach[i]) continue;
    for (auto p = nodes[i].parent; p && *p < nodes.size() && !in_reach[*p]; p = nodes[*p].parent) in_reach[*p] = true;
  }

  std::vector<bool> unseen(nodes.size(), false);
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (in_reach[i]) continue;
    if (before[i]) {
      unseen[i] = !seen_before[*before[i]];
    } else if (const auto p = nodes[i].parent; p && *p < i) {
      unseen[i] = unseen[*p];
    }
  }
  return unseen;
}

}  // namespace vorn::runtime::unseen_presence
