#pragma once
// Row reorder: when a growth container receives its rows in a new order, the layout puts every row
// at once where it belongs; the eye should see each moved row travel from where it was drawn.
// `Reorder` measures, once per commit, how far each moved row jumped along the container,
// counting the rows' current animated heights (rows still growing are measured where they are
// seen). Apply asks for a row's jump while it moves the rows to their new places.
#include <span>
#include <utility>
#include <vector>

#include "base/src/fx_hash.h"
#include "vorn-motion/src/props.h"

namespace vorn::growth { class GrowTrack; }

namespace vorn::runtime::row_reorder {

using vorn_motion::props::NodeId;

// Jumps below this are noise, not a move.
inline constexpr float kLeastJump = 0.015625f;

class Reorder {
 public:
  // New offset minus old offset, in points, for each row that moved in the last measured commit.
  FxHashMap<NodeId, float> jumps;

  // Replaces `jumps` with this commit's. Only rows with a growth track take part, and only rows
  // present before and after count toward the offsets, so added or removed rows shift nothing.
  // Nothing is measured unless `enabled`.
  void measure(bool enabled, std::span<const NodeId> old_rows, std::span<const NodeId> new_rows, float gap,
               const FxHashMap<NodeId, growth::GrowTrack>& tracks);
  // The row's jump; 0 when it has none.
  float jump(NodeId row) const;

 private:
  // Reused by every measurement.
  FxHashMap<NodeId, size_t> new_index_;
  std::vector<std::pair<NodeId, size_t>> moved_, by_new_;  // (row, new index) in old / new order
  FxHashMap<NodeId, float> new_offset_;
};

}  // namespace vorn::runtime::row_reorder
