#pragma once
// Virtual lists: a vertical stack of keyed rows of which only a window near the viewport is
// built and mounted; every other row is represented by its measured or estimated height. The
// runtime keeps one VirtualList per list element. Positions are points from the top of the
// list's content box (the top padding counts).
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/src/fx_hash.h"
#include "base/src/rc.h"
#include "vorn/src/view/el/pinned_selection.h"

namespace vorn::el {
class El;
}
namespace vorn::el::virtual_rows {
struct RowSource;
}
namespace vorn_layout::style {
class CompactStyle;
}

namespace vorn::el::virtual_list {

inline constexpr std::string_view kKeysNotUnique = "virtual row keys must be unique";
inline constexpr std::string_view kNoEntryForKey = "no entry found for key";

struct RowAnchor {
  std::string key;
  float top = 0;
  friend bool operator==(const RowAnchor&, const RowAnchor&) = default;
};

// A key list with a repeated key, refused as a whole.
struct DuplicateRowKey {
  std::string key;
  std::string display() const;
};

class VirtualList {
 public:
  // Geometry, set by the layout pass before each use.
  float estimate = 0;
  float viewport = 0;
  float top_padding = 0;
  float bottom_padding = 0;
  float gap = 0;
  bool incremental = false;

  // The mounted window [window_start, window_end) and the space around it.
  uint64_t window_start = 0;
  uint64_t window_end = 0;
  float space_above = 0;
  float space_below = 0;

  std::optional<RowAnchor> anchor;
  bool keys_changed = false;
  bool survivors = false;
  std::vector<std::string> kept_keys;
  FxHashSet<std::string> held_keys;
  FxHashSet<std::string> entered_keys;

  // --- kept by the runtime's windowing and row reports between passes ---
  std::string viewport_path;  // key path of the list's scroll viewport
  float top = 0;              // the list's top below its viewport's content top
  bool has_source = false;    // rows come from a row source
  std::optional<uint64_t> revision;  // the row source's revision of the last pass
  std::optional<std::string> scope_path;  // selection scope of the rows
  bool inert = false;
  Rc<virtual_rows::RowSource> source;     // the row source of the last build
  std::vector<std::string> pinned;        // rows holding a selection end
  runtime::selectable::virtual_selection::PinnedSelection pinned_selection;  // their captured texts
  std::optional<std::string> focus_key;   // the row holding focus
  std::optional<std::string> entry_key;   // the children form's focus entry row
  std::optional<std::pair<uint64_t, uint64_t>> reported;  // visible range last reported

  size_t size() const { return keys_.size(); }
  const std::vector<std::string>& keys() const { return keys_; }
  // A hash of the keys of rows lo to hi, both included (hi < size()). The last span asked is
  // remembered until the keys change: a selection across thousands of rows asks for the same
  // span on every commit while it scrolls.
  uint64_t keys_hash(uint64_t lo, uint64_t hi) const;

  // Takes a new key list; returns the row to keep still (with keep_anchor). A repeated key is a
  // programming error and stops the program.
  std::optional<RowAnchor> set_keys(std::vector<std::string> keys, uint64_t stamp, bool keep_anchor, float offset);
  // The same for keys that come from stored data: a repeated key is reported and nothing changes.
  std::expected<std::optional<RowAnchor>, DuplicateRowKey> try_set_keys(std::vector<std::string> keys,
                                                                       uint64_t stamp, bool keep_anchor,
                                                                       float offset);

  bool has(std::string_view key) const { return index_.contains(key); }
  std::optional<uint64_t> index_of(std::string_view key) const;
  float height(std::string_view key) const;  // measured, else the estimate
  void set_height(std::string_view key, float measured);
  void set_estimate(float value);
  // Stores the row gap; a changed gap (a stored NaN counts as changed) rebuilds the prefix sums.
  void set_gap(float value);

  const std::vector<float>& sums();
  float prefix(uint64_t i);
  float row_end(uint64_t i);
  float max_offset();

  std::pair<uint64_t, uint64_t> visible_range(bool stick, float offset);
  std::pair<uint64_t, uint64_t> overscan(float offset);
  std::optional<RowAnchor> first_visible(float offset);
  std::optional<RowAnchor> anchor_at(float offset);
  float anchor_delta();
  void select(bool stick, const FxHashSet<std::string>* held, float offset);
  float hold(bool stick, float offset);
  float place(uint64_t start, uint64_t end);
  bool needs_window(bool force, float offset);
  std::pair<float, float> spare(bool stick, float offset);
  bool mounts_quietly(uint64_t position, uint64_t stamp);

 private:
  struct Entry {
    bool measured = false;
    float height = 0;
    uint64_t position = 0;
  };
  struct Rebuilt {
    FxHashMap<std::string, Entry> index;
    std::vector<uint64_t> stamps;
    std::vector<float> heights;
  };
  std::expected<Rebuilt, DuplicateRowKey> rebuild(const std::vector<std::string>& keys, uint64_t stamp) const;
  std::optional<RowAnchor> replace(std::vector<std::string> keys, Rebuilt rebuilt, bool keep_anchor, float offset);
  uint64_t first_row_at(float y);
  uint64_t rows_starting_before(float y);

  struct KeysHash {
    uint64_t lo = 0, hi = 0, hash = 0;
  };

  std::vector<std::string> keys_;
  mutable std::optional<KeysHash> keys_hash_;
  FxHashMap<std::string, Entry> index_;
  std::vector<uint64_t> stamps_;
  std::vector<float> heights_;
  std::vector<float> sums_;
  bool dirty_ = true;
};

// Keys for rows that come from stored data, where an id may repeat (a hand-edited file): the
// first row with a key keeps it, later ones get "#2", "#3", ... (skipping keys already taken),
// so every row still shows and keeps a stable identity.
std::vector<std::string> unique_row_keys(std::vector<std::string> keys);

struct ChildBounds {
  float available = 0;
  float content = 0;
  float fixed_total = 0;
  bool has_fixed = false;

  float of(const El& child) const;
};

float gap_y(const vorn_layout::style::CompactStyle& list);
ChildBounds child_bounds(const vorn_layout::style::CompactStyle& list, bool unbounded, std::span<const El> children, float available);
float fixed_height(const vorn_layout::style::CompactStyle& row);
float height_bound(float height, const vorn_layout::style::CompactStyle& row);

}  // namespace vorn::el::virtual_list
