#pragma once
// The held selection against the current node list: its ends resolved, kept in step across
// rebuilds (re-found when their element was remounted under another key path, dropped when what
// they held changed), and the rows of virtual lists that hold an end.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "vorn/src/view/el/pinned_selection.h"
#include "vorn/src/engine/runtime/selection/selectable/held.h"

namespace vorn::runtime { class Runtime; }
namespace vorn::runtime::types { class Node; }

namespace vorn::runtime::selectable::virtual_selection {

// An end resolved for the current node list: a mounted node by index, or a captured text of a
// row that is not mounted (`list`: the list's position in the runtime's list map, `pin`: the
// text's index among that list's pins). Valid only until the node list, the list map or a list's
// pins change.
struct EndAt {
  size_t node = 0;
  size_t list = 0, pin = 0;
  bool offscreen = false;
  static EndAt pinned(size_t list, size_t pin) { return {0, list, pin, true}; }
  friend bool operator==(const EndAt&, const EndAt&) = default;
};
// (slot, row, place), compared in that order: rows of a virtual list sort by row index.
using TreeOrder = std::array<uint64_t, 3>;

// Selectable text: not an input, a text part marked selectable and not concealed.
bool is_selectable(const types::Node& n);
// The nearest ancestor of node `i` (itself excluded) that starts a selection group.
std::optional<size_t> group_of(const Runtime& rt, size_t i);
// Node `j` is live selectable text whose nearest group is `group`.
bool member(const Runtime& rt, size_t j, size_t group);
// Node `j` lies in the subtree of node `root` (itself included).
bool in_subtree(const Runtime& rt, size_t j, size_t root);
// Node `i` takes part in selection: not leaving, not inert, within an open modal's reach.
bool live_at(const Runtime& rt, size_t i);
// The first node at `path` that takes part in selection.
std::optional<size_t> live(const Runtime& rt, std::string_view path);

TreeOrder tree_order(const Runtime& rt, EndAt end);
// The captured text an offscreen end names. An end kept past a change of the lists or their pins
// names nothing: that is a programming error and stops the program.
const OffscreenText& offscreen_text(const Runtime& rt, size_t list, size_t pin);
// The text of a captured text, as selection indexes it.
std::string_view pin_content(const OffscreenText& t);
std::string_view end_path(const Runtime& rt, EndAt end);
std::string_view end_content(const Runtime& rt, EndAt end);
// The key path of the end's nearest selection group (its node excluded).
std::optional<std::string_view> end_group_path(const Runtime& rt, EndAt end);
std::optional<EndAt> resolve_end(const Runtime& rt, std::string_view path, const std::optional<VirtualEnd>& virtual_end);
// The anchor end, resolved and still showing the held text.
std::optional<EndAt> selection_holder_end(const Runtime& rt);
// The focus end (the anchor itself when the focus lies in the anchor's node).
std::optional<EndAt> focus_holder_end(const Runtime& rt, EndAt anchor);
// The one node that may carry an end whose key path no longer resolves; none when none or two.
std::optional<size_t> rebound(const Runtime& rt, std::string_view held_path, std::string_view held_text, size_t upto);

std::optional<VirtualEnd> virtual_end_of(const Runtime& rt, EndAt end, size_t index);
// (list key path, lo row, hi row) when the ends lie in, or enclose, rows of one virtual list.
std::optional<std::tuple<std::string, size_t, size_t>> is_cross_row_virtual(const Runtime& rt, EndAt a, EndAt b);
std::optional<uint64_t> mounted_row_hash(const Runtime& rt, std::string_view list, std::string_view row,
                                         std::string_view group);
uint64_t between_hash_ends(const Runtime& rt, EndAt a, EndAt b);
// Compares the mounted rows strictly between `lo` and `hi` with the recorded row hashes,
// recording rows seen for the first time. False on a mismatch.
bool between_matches(Runtime& rt, std::string_view list, size_t lo, size_t hi, std::string_view group);

// Select all text from the start of `a`'s text to the end of `b`'s.
void select_span_ends(Runtime& rt, EndAt a, EndAt b);
// The ends lie in, or enclose, rows of a virtual list that are not mounted.
bool selection_spans_unmounted(const Runtime& rt);

void clear_held(Held& held);
// Keeps the ends' row records and every list's pinned rows in step with the resolved ends.
void sync_selection_pins(Runtime& rt);
// After apply: re-finds ends whose element was remounted under another key path (moving the
// selections reported under the old paths with them), drops the selection when what lies under
// or between its ends changed, and refreshes the held paths and texts.
void prune_text_selection(Runtime& rt);

}  // namespace vorn::runtime::selectable::virtual_selection
