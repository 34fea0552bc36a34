#pragma once
// The commit's road choice: a full measure pass that runs the view, a relayout of the committed
// nodes after a viewport change, or a remount of virtual rows after a scroll. The fast roads are
// refused whenever anything the view or flattening decides may have changed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vorn::runtime::types { class Node; }

namespace vorn::runtime::cx {
// Commits run on this thread.
inline thread_local uint64_t COMMITS = 0;
}  // namespace vorn::runtime::cx

namespace vorn::runtime::commit {

enum class Road : uint8_t { Full, Relayout, Virtual };

struct RoadInputs {
  bool reads_moved = false;      // answers to layout reads moved
  bool instant = false;          // the transaction's instant flag
  bool force_stick = false;      // the transaction sticks lists to their end: windows choose anew
  bool relayout_ok = false;      // nothing but layout can have changed
  bool viewport_changed = false;
  float pixel_scale = 1;
  float applied_scale = 0;
  bool srgb_blend = false;
  std::optional<bool> applied_srgb_blend;  // none before the first apply
  bool playground = false;
  size_t nodes = 0;         // applied nodes
  size_t layout_nodes = 0;  // nodes the layout store holds
  bool all_plain = false;       // every node is plain
  bool all_steady_text = false;  // ... and its text steady
  size_t virtual_lists = 0;
  bool index_empty = true;       // the node index
  bool lists_steady = false;     // every virtual list is steady
};
Road choose_road(const RoadInputs& in);

// A node relayout can recompute: no aspect fitting, no image sizing one side from the other.
bool plain(const types::Node& n);
// A node whose text a row remount can carry over: not secret, no live text.
bool steady_text(const types::Node& n);

}  // namespace vorn::runtime::commit
