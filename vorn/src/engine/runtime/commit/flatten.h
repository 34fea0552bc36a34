#pragma once
// Flattening: one depth-first walk that turns the view's element tree into the commit's flat
// node list, deciding each node's key path and id, moving the element's parts into the node,
// computing what it inherits, preparing its text and layout style, and keeping the layout store
// in step (one slot per node, children synced before their parent).
//
// A node is pushed before its children and every child returns before the next sibling starts,
// so a subtree is always one contiguous run that starts at its root.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/src/fx_hash.h"
#include "vorn-layout/src/store.h"
#include "vorn/src/core/color/color.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/engine/runtime/commit/fit.h"
#include "vorn/src/engine/runtime/commit/key_path.h"
#include "vorn/src/engine/runtime/commit/node_sink.h"
#include "vorn/src/view/memo/memo_reuse_records.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime::flatten {

using types::Node;
using vorn_motion::props::NodeId;

// What one walk needs besides the element: the previous commit's nodes and the runtime's
// path-to-id map. Built by the caller for one walk.
struct FlattenCtx {
  // Old nodes whose key path allocation a new node at the same path took over (the old node is
  // left with an empty path); `restore_moved_paths` moves them back.
  std::vector<std::pair<uint32_t, uint32_t>> moved_paths;
  std::span<Node> old_nodes;
  // Set when the new list is written over the old one: the old nodes are then the sink's.
  NodeSink* over_old = nullptr;
  size_t old_limit = 0;  // only the first `old_limit` old nodes may be matched
  const FxHashMap<NodeId, size_t>* old_index_of = nullptr;
  FxHashMap<std::string, NodeId>* node_ids = nullptr;
  uint64_t* next_node_id = nullptr;
  size_t cursor = 0;  // in `old_nodes`, after the last old node a new node matched
  std::optional<color::Color> foreground;
  bool keep_layouts = false;

  // Memo spans: those of the previous commit (read by reuse), and those this walk flattened or
  // carried over. `moved_spans` are the runs of old nodes reuse put into the new list.
  const FxHashMap<uint64_t, memo_reuse::FlattenedMemo>* memo_spans = nullptr;
  std::vector<memo_reuse::PendingFlat> pending;
  std::vector<memo_reuse::MovedSpan> moved_spans;
  bool take_nodes = false;  // reuse may move old nodes out instead of cloning them
  // The old nodes that hold layout flags, by index, sorted; null where the caller does not know
  // them (reuse then reads each carried node's flags).
  const std::vector<uint32_t>* flagged = nullptr;

  size_t old_count() const { return over_old ? over_old->old_count() : old_nodes.size(); }
  Node& old_node(size_t j) { return over_old ? over_old->old(j) : old_nodes[j]; }
};

// What a parent hands to each child.
struct Inputs {
  std::optional<size_t> parent;
  size_t index = 0;
  uint8_t growth = 0;  // 0 to 2
  std::array<float, 2> motion{0.3f, 0.0f};
  float pixel_scale = 1;
  bool row = true;
  std::optional<uint8_t> scroll_mode;  // 0: single child of a horizontal scroller; 1: one of several
  bool scroll_align = false;
};

struct Flattened {
  vorn_layout::store::SlotId slot = 0;
  bool changed = false;
};

// Entry point: flattens an owned element tree with the path buffer holding the parent's path.
Flattened flatten_with_buf(el::El el, std::optional<size_t> parent, std::string& path, size_t index,
                           uint8_t growth, std::array<float, 2> motion, float pixel_scale, bool row,
                           vorn_layout::store::LayoutStore& store, std::vector<Node>& nodes, FlattenCtx& ctx);
// The same into a list whose spare entries it writes over; the caller finishes the sink.
Flattened flatten_with_buf(el::El el, std::optional<size_t> parent, std::string& path, size_t index,
                           uint8_t growth, std::array<float, 2> motion, float pixel_scale, bool row,
                           vorn_layout::store::LayoutStore& store, NodeSink& nodes, FlattenCtx& ctx);
// The walk over an element it owns (parts are moved into nodes) ...
Flattened flatten_owned(el::El& el, const Inputs& in, std::string& path, vorn_layout::store::LayoutStore& store,
                        std::vector<Node>& nodes, FlattenCtx& ctx);
// ... and over one it only borrows (parts are copied; shared parts shared again). Same results.
Flattened flatten_ref(const el::El& el, const Inputs& in, std::string& path, vorn_layout::store::LayoutStore& store,
                      std::vector<Node>& nodes, FlattenCtx& ctx);

// The node's own copy of the path in `path` and its id; may take over an old node's path string.
std::pair<std::string, NodeId> resolve_path_and_id(const std::string& path, size_t new_index, FlattenCtx& ctx);
// Undoes the path takeovers of `moved` when the new list is thrown away.
void restore_moved_paths(std::span<const std::pair<uint32_t, uint32_t>> moved, std::span<Node> old_nodes,
                         std::span<Node> new_nodes);

// Element preparation.
struct PreparedText {
  std::optional<uint64_t> measure_key;
  bool secure = false;
};
PreparedText prepare_text(Rc<el::text_spec::TextSpec>& text, const el::InputSpec* input, float pixel_scale);
void take_foreground(Rc<el::text_spec::TextSpec>& text, el::InputSpec* input, el::visual::Visual& visual,
                     const std::optional<color::Color>& foreground);
// The element carries no hover pair of its own yet: the anchor target's pair, else the parent's.
Rc<types::HoverAnims> inherit_hover_within(const el::anchor::Anchor* anchor, std::optional<size_t> parent,
                                           std::span<const Node> nodes);

inline constexpr const char* kLiveTextMessage =
    "live_text requires plain single-line text; use truncate_fade for overflow";

}  // namespace vorn::runtime::flatten
