#pragma once
// Memo: reusing the elements, and later the flattened nodes, of a subtree that has not changed
// since the last commit.
//
// The runtime owns one `MemoCache`. While a view runs, the cache moves out of the runtime into
// the top scope of this thread's scope stack (`enter`), so the code declaring memos finds it
// without a runtime at hand; `Guard::finish` hands it back. Flattening then borrows the cache's
// working lists and records where each memo's nodes landed; apply turns those records into the
// spans the next commit may reuse (`commit_flattened`), and generations drop entries no view run
// used (`keep_since`).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <absl/functional/function_ref.h>

#include "base/src/fx_hash.h"
#include "base/src/rc.h"
#include "vorn/src/core/color/color.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/core/layout_read/layout_read.h"
#include "vorn/src/view/memo/memo_reuse_records.h"
#include "vorn/src/services/platform/scroll_bars.h"

namespace vorn::memo {

using runtime::memo_reuse::FlattenedMemo;
using runtime::memo_reuse::MovedSpan;
using runtime::memo_reuse::PendingFlat;

// A memo key: an immutable string shared by the entries and work lists that name it; compared
// and hashed by its text.
class MemoKey {
 public:
  MemoKey() : text_(std::make_shared<const std::string>()) {}
  explicit MemoKey(std::string_view text) : text_(std::make_shared<const std::string>(text)) {}
  std::string_view view() const { return *text_; }
  friend bool operator==(const MemoKey& a, const MemoKey& b) { return a.text_ == b.text_ || *a.text_ == *b.text_; }
  friend void fx_hash_value(FxState& state, const MemoKey& key) { state.write_str(key.view()); }

 private:
  std::shared_ptr<const std::string> text_;
};

// What a memo body read while it was built; the declaration operation decides when a read
// invalidates the memo.
struct ReadText { std::string text; };
struct ReadLayoutKey { std::string key; };
struct ReadSlice { std::shared_ptr<const std::vector<uint8_t>> bytes; };
struct ReadList {
  std::vector<uint64_t> words;
  std::shared_ptr<const std::function<bool()>> still_valid;
};
using Read = std::variant<ReadText, ReadLayoutKey, ReadSlice, ReadList>;

// The memo's content: what its body produced. Immutable once built.
struct Shared {
  std::vector<el::El> children;
  bool holds_focused_input = false;
  bool keys_unchecked = false;  // duplicate-key repair expands such a memo
  uint8_t subtree_flags = 0;    // merged into the memo element's own flags on expansion
};

// What the memo element looked like when it was built.
struct Built {
  el::El el;  // its own attributes; the content is in `shared`
  Rc<Shared> shared;
  uint64_t memo_id = 0;
  bool reusable = false;  // reuse and the recording of the memo's span both require it
};

struct Entry {
  std::vector<Read> reads;
  std::vector<MemoKey> nested;  // memo keys declared inside this memo's body
  std::optional<std::string> aux_text;
  MemoKey aux_name;
  Rc<Built> built;
  uint64_t aux_word = 0;
  uint64_t generation = 0;  // cache generation in which the entry was last used
  uint64_t row_tag = 0;     // the virtual row it belongs to; 0 for none
};

struct ScopeTableEntry {
  uint64_t key = 0;
  uint64_t value = 0;
};

class MemoCache {
 public:
  FxHashMap<MemoKey, Entry> entries;
  FxHashMap<uint64_t, FlattenedMemo> flattened;
  std::vector<PendingFlat> pending;
  std::vector<MovedSpan> moved_spans;
  // Storage lent to the flattener and taken back empty; never read here.
  std::vector<std::pair<uint32_t, uint32_t>> moved_paths;
  std::vector<std::pair<MemoKey, uint64_t>> nested_work;  // always empty between calls
  std::vector<MovedSpan> by_old_start;                    // always empty between calls
  FxHashMap<uint64_t, ScopeTableEntry> scope_table;
  size_t committed = 0;  // nodes in the last committed list
  uint64_t installs = 0;  // hand-overs of a flattened list so far (`FlattenedMemo::recorded`)
  uint64_t generation = 0;

  // Drops entries no view run used since generation `keep_from`, then the spans of dropped memos.
  void keep_since(uint64_t keep_from);
  // Drops entries whose key has a "/"-separated segment starting with `prefix`.
  void evict_prefix(std::string_view prefix);
  void clear();
  // Apply's hand-over of the new node list: re-maps the spans carried over and records the
  // pending ones. `pending` absent: the commit did not flatten anew. The cache reads only the
  // nodes' ids, so any indexable list of records with an `id` will do; the memo cache stays below
  // the runtime that defines the node record.
  template <class NodeList>
  void commit_flattened(const NodeList& nodes, size_t committed, std::optional<std::vector<PendingFlat>> pending,
                        std::vector<MovedSpan> moved_spans, std::vector<std::pair<uint32_t, uint32_t>> moved_paths) {
    commit_flattened_ids(
        [&](size_t i) { return i < nodes.size() ? nodes[i].id : vorn_motion::props::NodeId{}; }, committed,
        std::move(pending), std::move(moved_spans), std::move(moved_paths));
  }
  // After nodes were removed: remap[i] is the new index of old node i, absent when removed.
  void on_prune(std::span<const std::optional<uint32_t>> remap);

 private:
  // `id_at(i)`: the id of node i of the new list, the empty id past its end.
  void commit_flattened_ids(absl::FunctionRef<vorn_motion::props::NodeId(size_t)> id_at, size_t committed,
                            std::optional<std::vector<PendingFlat>> pending, std::vector<MovedSpan> moved_spans,
                            std::vector<std::pair<uint32_t, uint32_t>> moved_paths);
  // Drops the spans of memos no remaining entry holds.
  void sweep_flattened();
};

// What the view may read in a run, copied in by the measurement.
struct Caret {
  std::optional<std::string> path;  // the element holding the caret
  std::array<uint64_t, 2> words{};
};
struct Seen {
  Caret caret;
  layout_read::LayoutRects rects;
};

// Layout reads of reused memos, handed back to the measurement.
struct Replayed {
  std::vector<layout_read::LayoutRead> reads;
  bool read_layout = false;
};

struct Scope {
  MemoCache cache;
  std::vector<MemoKey> open_keys;
  std::vector<std::vector<MemoKey>> nested_keys;
  std::vector<std::vector<Read>> reads;
  Replayed replayed;
  Seen seen;
  uint64_t key = 0;
  uint64_t row_tag = 0;
  float pixel_scale = 1;
};

// A fresh build id, never given before on this thread. One counter serves every declaration:
// `declare` is a template, and a counter of its own would be one per body type, giving two
// memos declared in different places the same ids and so each other's recorded spans.
uint64_t next_memo_id();

// This thread's scope stack; the top scope is the one in force.
std::vector<Scope>& SCOPES();

class Guard;
Guard push_scope(Scope scope);

// Returned by `enter`; `finish` hands the cache back. Dropped while armed (a view run that
// unwound), it pops and drops the scope, cache included.
class [[nodiscard]] Guard {
 public:
  Guard() = default;
  Guard(Guard&& other) noexcept : armed_(std::exchange(other.armed_, false)) {}
  Guard& operator=(Guard&&) = delete;
  Guard(const Guard&) = delete;
  ~Guard();
  std::pair<MemoCache, Replayed> finish() &&;

 private:
  friend Guard push_scope(Scope scope);
  bool armed_ = false;
};

// The inputs that change what a view builds besides the model.
struct ScopeInputs {
  bool dark = false;
  std::array<color::Color, 4> accent{};  // light, dark, then both at half alpha
  bool motion_pref = false;
  bool blends_srgb = false;
  std::array<uint32_t, 4> chrome{};  // title inset bits, then the chrome insets' bits
  float pixel_scale = 1;
};
// The scope key: differs whenever any of the inputs, or the scroll-bar settings the view is built
// under, does.
uint64_t scope_key(const ScopeInputs& in, const std::optional<platform::scroll_bars::ViewScope>& scroll_bars);

// `scroll_bars`: the window's scroll-bar settings; none outside a window's build.
Guard enter(MemoCache cache, bool dark, const std::array<color::Color, 4>& accent, bool motion_pref, bool blends_srgb,
            std::array<uint32_t, 4> chrome, float pixel_scale, Caret caret, layout_read::LayoutRects rects,
            const std::optional<platform::scroll_bars::ViewScope>& scroll_bars = std::nullopt);
// For a commit that rebuilds only some virtual rows: entries of rows outside `keep_tags` (and
// what only they declared) are left to age out.
Guard enter_partial(MemoCache cache, const FxHashSet<uint64_t>& keep_tags, bool dark,
                    const std::array<color::Color, 4>& accent, bool motion_pref, bool blends_srgb,
                    std::array<uint32_t, 4> chrome, float pixel_scale, Caret caret,
                    layout_read::LayoutRects rects,
                    const std::optional<platform::scroll_bars::ViewScope>& scroll_bars = std::nullopt);

// The tag of one virtual row; never 0 (0 means no row).
uint64_t virtual_row_tag(std::string_view list_key, std::string_view row_key);

// Runs `build` with the top scope's row tag set to `tag`, restoring the previous tag after.
template <class F>
el::El in_virtual_row(uint64_t tag, F&& build);

bool has_focused_input(const el::El& el);

// Values kept for one commit by (type, key).
namespace snapshot {
struct TableKey {
  const void* type = nullptr;
  std::string key;
  friend bool operator==(const TableKey&, const TableKey&) = default;
  template <class H>
  friend H AbslHashValue(H h, const TableKey& k) {
    return H::combine(std::move(h), k.type, k.key);
  }
};
using Table = absl::flat_hash_map<TableKey, std::shared_ptr<void>>;
std::vector<Table>& SCOPES();
class [[nodiscard]] Guard {
 public:
  Guard() = default;
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  ~Guard();
};
Guard enter();
}  // namespace snapshot

// --- templates ---

namespace detail {
class RowTagReset {
 public:
  explicit RowTagReset(uint64_t previous) : previous_(previous) {}
  RowTagReset(const RowTagReset&) = delete;
  RowTagReset& operator=(const RowTagReset&) = delete;
  ~RowTagReset() {
    if (!SCOPES().empty()) SCOPES().back().row_tag = previous_;
  }

 private:
  uint64_t previous_;
};
}  // namespace detail

template <class F>
el::El in_virtual_row(uint64_t tag, F&& build) {
  std::vector<Scope>& scopes = SCOPES();
  if (scopes.empty()) return std::forward<F>(build)();
  detail::RowTagReset reset(std::exchange(scopes.back().row_tag, tag));
  return std::forward<F>(build)();
}

}  // namespace vorn::memo
