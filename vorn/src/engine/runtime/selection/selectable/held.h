#pragma once
// The window's one text selection, held by key path and text position so that it survives every
// rebuild of the node list, and the selections last reported to handler elements.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/fx_hash.h"

namespace vorn::runtime::selectable {

namespace text_selection {

// One selected piece of one text element.
struct SelectedText {
  std::string path;
  std::string text;
  std::optional<std::string> key;
  size_t start = 0, end = 0, len = 0;
  bool whole = false;
};

// A selection as application code sees it; immutable once built and shared.
struct TextSelection {
  std::vector<SelectedText> pieces;
  std::string text;
  bool backward = false;
  bool truncated = false;  // the text stopped at a size or row cap
};

}  // namespace text_selection

namespace virtual_selection {

// An end kept by virtual list, row key and in-row path while it lies in a list's row.
struct VirtualEnd {
  std::string list;
  std::string row;
  std::string path;  // below the row's root node, without the leading "/"; empty: the root itself
  size_t row_index = 0;
  size_t index = 0;
  friend bool operator==(const VirtualEnd&, const VirtualEnd&) = default;
};

}  // namespace virtual_selection

struct Held {
  std::string anchor_text;                 // the anchor node's text as last seen
  std::optional<std::string> anchor_path;  // none: nothing is selected
  // Key path and text of the focus end's node; none: the focus lies in the anchor's node.
  std::optional<std::pair<std::string, std::string>> focus;
  std::optional<virtual_selection::VirtualEnd> anchor_virtual, focus_virtual;
  FxHashMap<std::string, uint64_t> row_hashes;  // per row key seen between the ends
  uint64_t between_hash = 0;                    // of what lies strictly between the ends
  size_t anchor_index = 0, focus_index = 0;     // text bytes
  size_t unit_start = 0, unit_end = 0;          // the anchor's word or line unit
  bool selecting = false;                       // a pointer drag-selection runs
  bool shift = false;                           // the Shift key is down
  uint8_t unit = 0;                             // of the pointer selection: caret, word or line
  // The last press that started or extended a selection, for counting double and triple presses.
  std::optional<std::string> press_path;
  double press_time = 0;
  float press_x = 0, press_y = 0;
  uint8_t press_count = 0;
  // The group (or lone text element) that held the anchor when the ends were last recorded;
  // select-all falls back to it once nothing is selected.
  std::optional<std::string> pick;
};

// The identity of a selection state: equal keys give the same selection over the same nodes.
struct SelectionKey {
  uint64_t generation = 0;  // applies so far
  std::optional<std::string> anchor_path;
  size_t anchor_index = 0, focus_index = 0;
  std::optional<std::string> focus_path;
  bool selecting = false;
  friend bool operator==(const SelectionKey&, const SelectionKey&) = default;
};

using SharedSelection = std::shared_ptr<const text_selection::TextSelection>;

// The last selection built for application code, under the key it was built for.
struct Snapshot {
  SelectionKey from;
  SharedSelection selection;
  // A selection over rows that are not mounted is costly to build (rows are rebuilt for it), so
  // it is kept across commits while its ends and what lies between them stand: this stamp.
  std::optional<uint64_t> unmounted_stamp;
};

// The selections last reported to handler elements, by their key paths, and the key of the
// selection at the last change check.
struct Heard {
  std::optional<SelectionKey> from;
  FxHashMap<std::string, SharedSelection> seen;
};

// The runtime's selection state (`Runtime::selection`): the held selection, what handler
// elements last heard, and the last snapshot built for application code.
struct SelectionRecord {
  Held held;
  Heard heard;
  std::optional<Snapshot> snapshot;  // the last selection built, under its key
};

// Whether two key paths name the same keyed element: equal trailing "#" segments, and equal heads
// once their "#" segments (unkeyed or repaired parts) are left out.
bool same_keyed_path(std::string_view a, std::string_view b);
// Whether `current` still shows `held` over the selected part: with `upto` 0 it begins with all of
// `held`; otherwise both have a character boundary at `upto` and agree before it.
bool kept(std::string_view held, std::string_view current, size_t upto);

}  // namespace vorn::runtime::selectable
