#pragma once
// Memo reuse: before flattening a memo element anew, the flattener asks whether the nodes the
// same memo produced in the last committed list can be carried over. That holds only when the
// element is exactly the one built before, its span of old nodes is intact and still owns its
// layout slots, and what the span inherited from its surroundings is unchanged. Carried-over
// nodes are moved (or cloned) into the new list and their slots handed to the new positions; a
// memo that moved in the tree gets new key paths and ids and its slots are re-keyed.
//
// The comparisons here decide "unchanged": floats by IEEE equality (NaN never equal, 0.0 equal
// to -0.0), shared parts by identity before any value, callbacks only by identity.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn/src/view/el/el.h"
#include "vorn/src/engine/runtime/commit/flatten.h"
#include "vorn/src/view/memo/memo_reuse_records.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::el::drop { struct DropSpec; }
namespace vorn::input::canvas_input { struct CanvasInput; }

namespace vorn::runtime::memo_reuse {

// Appends the memo's old nodes to `out` when they can be carried over; false leaves `out`,
// `store` and `ctx` as they were.
bool try_reuse_memo(const el::El& el, std::optional<size_t> parent, std::string_view parent_path, size_t index,
                    std::array<float, 2> motion_in, float scale_in, uint8_t growth_in,
                    vorn_layout::store::LayoutStore& store, flatten::NodeSink& out, flatten::FlattenCtx& ctx);

// The flattener's state at a memo's position; `parent` must index `nodes`.
InheritedFlatten inherited_for(std::optional<size_t> parent, std::span<const types::Node> nodes, uint8_t growth_in,
                               std::array<float, 2> motion_in, float scale_in,
                               const std::optional<color::Color>& foreground_in);

// Whether `node_path` is the path of a child of `parent_path` with this key (escaped as paths
// write it) or, without a key, at this index.
bool path_matches(std::string_view node_path, std::string_view parent_path, std::optional<std::string_view> key,
                  size_t index);

// Whether a memo element is the one its built record holds (the key is the caller's).
bool same_root_el(const el::El& fresh, const el::El& built);
bool same_visual(const el::visual::Visual& a, const el::visual::Visual& b);
bool same_visual_cold(const el::visual::VisualCold& a, const el::visual::VisualCold& b);
bool same_handlers(const cold::Cold<el::handler_set::Handlers>& a, const cold::Cold<el::handler_set::Handlers>& b);
bool same_gestures(const el::Owned<input::canvas_input::CanvasInput>& a,
                   const el::Owned<input::canvas_input::CanvasInput>& b);
bool same_drop(const el::Owned<el::drop::DropSpec>& a, const el::Owned<el::drop::DropSpec>& b);

// Optional boxes: both absent, or both present and equal field by field. No identity shortcut,
// so a NaN inside never compares equal.
template <class T>
bool opt_box_eq(const el::Owned<T>& a, const el::Owned<T>& b) {
  return a == b;
}

// Undoes a flattening's moves when its new list is thrown away: key path strings go back to
// their old nodes, moved nodes back to their old places.
void restore_moved_nodes(std::span<types::Node> previous, std::span<types::Node> fresh,
                         std::span<const MovedSpan> moved_spans,
                         std::span<const std::pair<uint32_t, uint32_t>> moved_paths);

}  // namespace vorn::runtime::memo_reuse
