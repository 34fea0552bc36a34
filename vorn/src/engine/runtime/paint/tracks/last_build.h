#pragma once
// Finds nodes of the previous node list by id. Lookups mostly walk the list in order, so the index
// after the last hit is tried first; the id map is built only when that guess misses.
#include <cstddef>
#include <optional>
#include <span>

#include "base/src/fx_hash.h"
#include "vorn-motion/src/props.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime::paint_tracks {

class LastBuild {
 public:
  explicit LastBuild(std::span<const types::Node> previous) : previous_(previous) {}

  std::optional<size_t> find(vorn_motion::props::NodeId id) {
    if (next_ < previous_.size() && previous_[next_].id == id) return next_++;
    if (!mapped_) {
      // Built once per pass, at the first miss; a repeated id maps to its last index.
      map_.reserve(previous_.size());
      for (size_t j = 0; j < previous_.size(); ++j) map_.insert_or_assign(previous_[j].id, j);
      mapped_ = true;
    }
    const auto it = map_.find(id);
    if (it == map_.end()) return std::nullopt;
    next_ = it->second + 1;
    return it->second;
  }
  // Whether the next guess is the node with `id`, so that `find` reads no other entry.
  bool next_is(vorn_motion::props::NodeId id) const { return next_ < previous_.size() && previous_[next_].id == id; }
  // Makes `index` the next guess (after a run of nodes passed over together).
  void guess(size_t index) { next_ = index; }

 private:
  std::span<const types::Node> previous_;
  size_t next_ = 0;
  bool mapped_ = false;
  FxHashMap<vorn_motion::props::NodeId, size_t> map_;
};

}  // namespace vorn::runtime::paint_tracks
