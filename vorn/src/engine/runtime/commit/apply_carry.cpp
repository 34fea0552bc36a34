/*
 * Carries per-node state across a commit by node id, in two independent passes. The scroll pass
 * walks the new list and updates a state map that outlives it, erasing nothing. The binding pass
 * walks the previous list, finds each node's successor through the index, and writes into both the
 * new records and the motion scene. Either pass visits just the listed rare nodes when their
 * summary covers the list, and otherwise scans it whole.
 */
#include "vorn/src/engine/runtime/commit/apply_carry.h"

#include <algorithm>

#include "vorn-motion/src/scene/property.h"
#include "vorn-motion/src/scene/scene.h"
#include "vorn/src/engine/runtime/commit/motion_rules.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime::apply_carry {
namespace {

using types::Node;
using vorn_motion::props::PropId;
using Attribute = live::Attribute;

using vorn_motion::scene::kOffset, vorn_motion::scene::kScale;

}  // namespace

void carry_scroll_states(std::span<const Node> fresh, FxHashMap<vorn_motion::props::NodeId, types::ScrollState>& states,
                         const ScrollCarry& in) {
  const float w = in.viewport[0], h = in.viewport[1];
  const auto carry = [&](size_t i) {
    const Node& n = fresh[i];
    if (!n.cold.present() || !n.cold->scroll) return;
    // A scroll value of 0 still marks a viewport, one that does not stick to its end.
    const bool stick = *n.cold->scroll != 0;
    // An existing state keeps its offsets and its own stuck flag; the node's setting seeds only a
    // new one.
    auto [it, created] = states.try_emplace(n.id);
    types::ScrollState& s = it->second;
    if (created) {
      s.stuck = stick;
      s.slack = scroll_bottom::Slack::landed(w, h);
    }
    if (in.reconcealed && i < in.reconcealed->size() && (*in.reconcealed)[i]) {
      // A viewport holding a secret that hides again returns to its start.
      s.offset_x = s.offset_y = 0;
      s.max_x = s.max_y = 0;
      s.velocity_x = s.velocity_y = 0;
      s.glide_velocity_x.reset();
      s.glide_velocity_y.reset();
      s.glide_target_y.reset();
      s.moving = s.following_growth = false;
      s.slack.land(w, h);
    }
    if (in.instant && stick) {
      s.stuck = true;
      s.velocity_y = 0;
    }
    // Slack measured for another viewport size no longer applies, so a resize lands it again even
    // without a snap.
    if (in.snap || in.instant || !(s.slack.width == w && s.slack.height == h)) s.slack.land(w, h);
  };
  // Entries hold indexes into the list they were scanned from, so a differing count forces the
  // full scan.
  if (in.traits && in.traits->count == fresh.size()) {
    for (const list_traits::Entry& e : in.traits->entries)
      if (e.traits & list_traits::kScroll) carry(e.index);
  } else {
    for (size_t i = 0; i < fresh.size(); ++i) carry(i);
  }
}

void carry_bindings(std::span<const Node> previous, std::vector<Node>& fresh,
                    const FxHashMap<vorn_motion::props::NodeId, size_t>& index, vorn_motion::scene::Scene& scene,
                    bool instant, const list_traits::Traits* previous_traits) {
  const auto carry = [&](const Node& old) {
    if (!old.cold.present() || old.cold->live.empty()) return;
    const auto at = index.find(old.id);
    if (at == index.end() || at->second >= fresh.size()) return;
    Node& n = fresh[at->second];
    const std::vector<live::Bound>& was = old.cold->live;
    if (n.cold.present() && !n.cold->live.empty()) {
      bool fill_carried = false;
      for (live::Bound& b : n.cold.deref_mut().live) {
        // Source and attribute must both match, while the reset below compares attributes alone.
        // If Offset moves from source A to B, the latch starts afresh but the scene's offset is
        // not zeroed.
        const auto same = std::find_if(was.begin(), was.end(), [&](const live::Bound& p) {
          return p.attribute == b.attribute && p.source == b.source;
        });
        if (same == was.end()) continue;  // a new source starts afresh
        if (instant) {
          b.seen = false;
          b.last_value = 0;
        } else {
          b.seen = same->seen;
          b.last_value = same->last_value;
          b.last_seq = same->last_seq;
        }
        fill_carried = fill_carried || b.attribute == Attribute::FillColor;
      }
      // The new record holds the declared fill; keeping the previous one avoids a jump back to it.
      if (fill_carried) n.visual.fill = old.visual.fill;
    }
    // What a binding that went away drove goes back to the node's own value.
    const auto& now = *n.cold;
    // Attributes other than these three get no scene write here.
    for (const live::Bound& p : was) {
      const bool kept = std::any_of(now.live.begin(), now.live.end(),
                                    [&](const live::Bound& b) { return b.attribute == p.attribute; });
      if (kept) continue;
      if (p.attribute == Attribute::Offset) {
        scene.set<vorn_motion::value::Vec2>(n.id, kOffset, motion_rules::kKindOffset, {});
      } else if (p.attribute == Attribute::Scale) {
        scene.set<float>(n.id, kScale, motion_rules::kKindScale, 1.0f);
      } else if (p.attribute == Attribute::Trim) {
        // Trim has no neutral value to set, so its track is dropped.
        motion_rules::remove_track(scene, n.id, vorn_motion::props::PaintProp::Trim);
      }
    }
  };
  if (previous_traits && previous_traits->count == previous.size()) {
    for (const list_traits::Entry& e : previous_traits->entries)
      if (e.traits & list_traits::kLiveSource) carry(previous[e.index]);
  } else {
    for (const Node& old : previous) carry(old);
  }
}

}  // namespace vorn::runtime::apply_carry
