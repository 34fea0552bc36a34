#pragma once
// The measure pass: runs the view, flattens its element tree into a fresh node list, lays it out
// and places every node, repeating while virtual lists say their window moved off the viewport.
// The finished pass is a `Measured` record that the commit applies or gives back.
//
// A `Measurement` lives for one pass. It copies the small inputs the view depends on and points
// at the runtime's stores that flattening, layout and placing change; nothing else touches those
// stores while it lives.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "base/src/fx_hash.h"
#include "sys/layout_engine/geometry.h"
#include "vorn-layout/src/store.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/view/el/tx.h"
#include "vorn/src/view/el/virtual_list.h"
#include "vorn/src/view/memo/memo_reuse_records.h"
#include "vorn/src/engine/runtime/commit/stayed_runs.h"
#include "vorn/src/engine/runtime/cx.h"
#include "vorn/src/core/layout_read/layout_read.h"
#include "vorn/src/engine/runtime/node_states.h"
#include "vorn/src/engine/runtime/types.h"
#include "vorn/src/core/titlebar/titlebar.h"

namespace vorn::text { class TextSystem; }
namespace vorn::memo { class MemoCache; class Guard; }
namespace vorn::runtime { class Runtime; }

namespace vorn::runtime::commit {

using vorn_motion::props::NodeId;

// A selection range by key path: (path, start byte, end byte).
using PathRange = std::tuple<std::string, uint32_t, uint32_t>;

// A finished pass, owned by the commit until it applies it or gives it back.
struct Measured {
  vorn_layout::store::LayoutStore layout = vorn_layout::store::LayoutStore::with_capacity(0);
  std::vector<types::Node> nodes;  // document order
  // The nodes holding an input, by index, ascending: filled where the pass placed `nodes`.
  std::optional<std::vector<uint32_t>> inputs;
  std::vector<layout_read::LayoutRead> reads;
  // (last-list index, new-list index) of nodes whose key-path string flattening took over.
  std::vector<std::pair<uint32_t, uint32_t>> moved_paths;
  // The runs of last-list nodes memo reuse or a fast road carried into `nodes` (put back when the
  // pass is thrown away), and the memo spans flattening recorded; apply hands both to the memo
  // cache. `pending` is absent when no flattening ran.
  std::vector<memo_reuse::MovedSpan> moved_spans;
  std::optional<std::vector<memo_reuse::PendingFlat>> pending;
  // The runs of the last list that stayed where they stood in its storage, as part of `nodes`:
  // until the pass is applied or thrown away, a reader of the last list passes over them or
  // vacates what it reads first (stayed_runs.h).
  flatten::StayedRuns stayed;
  std::vector<PathRange> selection;  // filled by `measure_pass`, empty from `finish_from`
  // What the view set through its context in the returned iteration.
  cx::PaintDefaults paint_defaults;
  std::optional<titlebar::TitlebarSet> titlebar;
  float time_scale = 1;
  bool reduce_motion = false;
  bool read_layout = false;
  uint32_t iterations = 0;  // how many times the view ran
};

class Measurement {
 public:
  // --- collected during the pass ---
  std::vector<layout_read::LayoutRead> reads;
  std::optional<std::vector<std::string>>* duplicate_report = nullptr;
  FxHashSet<std::string>* quiet_rows = nullptr;
  FxHashMap<std::string, el::Owned<el::InputSpec>>* input_specs = nullptr;

  // --- copied inputs ---
  std::optional<cx::CaretRecord> caret;
  cx::PaintDefaults paint_defaults;
  std::optional<titlebar::TitlebarSet> titlebar;
  float pixel_scale = 1;
  bool dark = false;
  bool blends_srgb = false;  // colour mixing in sRGB: part of every memo key
  Runtime* runtime = nullptr;  // the model and the view function are reached through it
  std::span<types::Node> last_nodes;
  layout_read::LayoutRects seen;
  std::array<float, 2> viewport{};
  std::array<color::Color, 4> accent{};
  uint64_t generation = 0;
  std::optional<std::string_view> focus_path;
  float title_inset = 0;
  titlebar::ChromeInsets chrome_insets;
  float time_scale = 1;
  bool fit_height = false;
  bool motion_pref = false;
  bool reduce_motion = false;
  std::array<uint8_t, 3> scroll_bar_style{};
  bool reuse_text_layouts = false;
  bool keys_settled = false;
  bool rerun = false;
  bool read_layout = false;

  // Runs of nodes memo reuse carried to the places they held in the last list, with their ids.
  // While the index maps every id of the last list to its place, their entries are already
  // right and the next `place` leaves them be; it empties the list.
  // The first `place` marks the runs it leaves as they were (`boxes_kept`).
  std::span<memo_reuse::MovedSpan> kept_in_place;
  // The runs of the last list the pass left standing in its storage; placing vacates a run's
  // entries before it changes one of its boxes.
  flatten::StayedRuns* stayed = nullptr;
  // The last `place` met an anchored element that fits beside its target; the nodes it placed
  // that hold a text, an input, or a fit to an aspect ratio, by index.
  bool fit_beside_seen = false;
  std::vector<uint32_t> placed_texts;
  std::vector<uint32_t> placed_inputs;
  std::vector<uint32_t> placed_fits;

  // --- the runtime's stores, borrowed for the pass ---
  std::vector<types::Node>* node_buffer = nullptr;
  text::TextSystem* text = nullptr;
  vorn_layout::store::LayoutStore* layout = nullptr;
  memo::MemoCache* memo = nullptr;  // moved into the memo scope while the view runs
  FxHashMap<NodeId, size_t>* node_index = nullptr;
  FxHashMap<std::string, NodeId>* node_ids = nullptr;
  uint64_t* next_node_id = nullptr;
  FxHashMap<NodeId, types::ScrollState>* scroll_states = nullptr;
  FxHashMap<std::string, el::virtual_list::VirtualList>* virtual_lists = nullptr;

  // Runs iterations until the virtual lists are settled. `first_iteration` is 0 for a fresh pass
  // and 1 when the commit falls back to a full pass, so that every iteration counts as a rerun.
  Measured finish_from(const el::tx::Tx& tx, uint64_t first_iteration) &&;

  // Moves the memo cache into a fresh memo scope keyed by what the view may read besides the
  // model; the guard's `finish` hands it back. With `keep_tags` the scope is partial: only some
  // virtual rows are rebuilt, and memo entries of other rows outside those tags age out.
  memo::Guard enter_memo_scope(const FxHashSet<uint64_t>* keep_tags = nullptr);

  // Where the element with `path` stood in the last applied list.
  std::pair<bool, size_t> committed_node(std::string_view path) const;

  // Lays the store out, places every node, fits aspect-fitted and anchored elements (placing
  // again after each) and lays out every text at its final width.
  void solve(vorn_layout::store::LayoutStore& store, vorn_layout::store::SlotId root, std::vector<types::Node>& nodes);
  // Gives nodes their ids, rebuilds `node_index` and writes every node's `layout_result`.
  void place(const vorn_layout::store::LayoutStore& store, std::vector<types::Node>& nodes);
  // The nodes (by index, ascending, among the first `node_count`) whose layout slots took a new
  // layout since the store's list was last cleared; none when `node_count` is 0.
  static std::vector<uint32_t> relaid_nodes(const vorn_layout::store::LayoutStore& store, size_t node_count);
  // Shrinks anchored elements that fit on neither side of their target; true when any slot was
  // restyled.
  bool fit_anchored(vorn_layout::store::LayoutStore& store, std::vector<types::Node>& nodes);

  // --- virtual lists (virtual/windowing.cpp) ---
  // What an element hands its direct children: its key path, its scroll setting (absent when it
  // is no scroll viewport, else whether it sticks to its end) and the height bound it gives them.
  struct ViewportContext {
    std::string_view path;
    std::optional<bool> stick;
    float bound = 0;
  };
  // Windows every virtual list below `el`, in document order: keeps each list's state in step
  // with its rows and viewport, chooses the rows to mount, pads the list for the rest and builds
  // the mounted rows. From iteration 9 (`mount_all`) every row is mounted.
  void window_tree(el::El& el, std::string_view parent_path, size_t index, const ViewportContext& viewport_cx,
                   float bound, const el::tx::Tx& tx, bool mount_all, bool inert,
                   std::optional<std::string_view> scope_path);
  // Replaces the children of a windowed list element with the rows of its window.
  void populate_virtual_children(el::El& el, const std::string& path, Rc<el::virtual_rows::RowSource> source,
                                 bool inert, std::optional<std::string_view> scope_path);
  // After the solve: stores every mounted row's height and answers whether any list's window no
  // longer covers its viewport.
  bool measure_virtuals(FxHashMap<NodeId, types::ScrollState>& states,
                        FxHashMap<std::string, el::virtual_list::VirtualList>& lists,
                        const std::vector<types::Node>& nodes, bool force_stick);

  // --- the commit's fast roads (virtual/remount.cpp, virtual/relayout.cpp) ---
  // Why a remount gave up: a window moved once the new rows were laid out (every node is back
  // in place), or an entering row holds a list of its own (nothing was touched).
  enum class RemountFallback : uint8_t { Rewindow, NestedList };
  // Remounts the rows of every virtual list for its current scroll offset, carrying the rest of
  // the applied list over.
  std::variant<Measured, RemountFallback> remount_virtuals() &&;
  // Lays the applied list out again at the current viewport; none when it declines.
  std::optional<Measured> relayout() &&;
  // A fast road's measured commit: the solved store and nodes, the runs it moved, and the
  // reads and view outputs the measurement carries.
  Measured fast_measured(vorn_layout::store::LayoutStore store, std::vector<types::Node> nodes,
                         std::vector<memo_reuse::MovedSpan> moved);

  // The available size the root is laid out in: the viewport, the height unbounded when the
  // window follows its content.
  layout_engine::Size<layout_engine::AvailableSpace> available() const;

 private:
  void window_list(el::El& el, const std::string& path, const ViewportContext& viewport_cx, const el::tx::Tx& tx,
                   bool mount_all, bool inert, std::optional<std::string_view> scope_path);
  bool keys_unchanged(const el::El& el, el::virtual_list::VirtualList& list,
                      const el::virtual_rows::RowSource* source, size_t count) const;
  std::vector<std::string> row_keys(el::El& el, const std::string& path, const el::virtual_rows::RowSource* source,
                                    size_t count);
};

}  // namespace vorn::runtime::commit

namespace vorn::runtime::commit {
// Gives the memo cache back the work lists a measured commit borrowed (emptied, allocations kept)
// when the commit is not applied.
void lend_back(memo::MemoCache& memo, Measured&& measured);
}  // namespace vorn::runtime::commit

// The runtime operations of the pass are declared on `Runtime` (runtime.h): `measurement`,
// `measure_pass`, `discard_measured`, `prune_path_ids`.
