#pragma once
// Which properties of one node have a track, read once from the node's chain of tracks. A caller
// that asks about many properties of one node in a row (apply's property phase asks about a
// dozen) pays one look-up for the node instead of one for each property. It is a snapshot: a
// track added or freed after it was taken is not seen, so a property is asked about here only
// before the caller itself writes it.
#include <cstdint>
#include <optional>

#include "vorn-motion/src/store/store.h"

namespace vorn_motion::store {

class NodeTracks {
 public:
  NodeTracks(const AnimationStore& store, NodeId node) : store_(store), node_(node) {
    const auto first = store.node_first.find(node);
    if (first == store.node_first.end()) return;
    for (uint32_t track = first->second; track != NONE; track = store.meta[track].next_of_node) {
      const Meta& m = store.meta[track];
      if (!m.live || !(m.node == node)) continue;
      if (const auto bit = bit_of(m.prop)) held_ |= *bit;
    }
  }

  // Whether the property had a track when the snapshot was taken. An id outside the scene's own
  // and the paint ranges is looked up in the store.
  bool has(PropId prop) const {
    if (const auto bit = bit_of(prop)) return (held_ & *bit) != 0;
    return store_.find(node_, prop).has_value();
  }

 private:
  // The scene's own ids 0 to 31 take the low half of the mask, the paint ids 64 to 95 the high.
  static std::optional<uint64_t> bit_of(PropId prop) {
    if (prop.value < 32) return uint64_t{1} << prop.value;
    if (prop.value >= 64 && prop.value < 96) return uint64_t{1} << (prop.value - 32);
    return std::nullopt;
  }

  const AnimationStore& store_;
  NodeId node_;
  uint64_t held_ = 0;
};

}  // namespace vorn_motion::store
