// The selection as application code sees it (one shared value per selection state and node
// list), and the change reports to elements with an `on_selection_change` handler.
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/engine/runtime/selection/read.h"
#include "vorn/src/engine/runtime/virtual/selection.h"
#include "vorn/src/engine/runtime/virtual/selection_collect.h"

namespace vorn::runtime {

namespace vs = selectable::virtual_selection;
using selectable::SharedSelection;
using selectable::text_selection::TextSelection;

namespace {

// Numbers and flags are compared before the text. Paths count as the same when they are equal or
// when `same_keyed_path` accepts them, so differing path strings alone don't make two pieces
// differ.
bool same_piece(const selectable::text_selection::SelectedText& a, const selectable::text_selection::SelectedText& b) {
  return a.key == b.key && a.start == b.start && a.end == b.end && a.len == b.len && a.whole == b.whole &&
         a.text == b.text && (a.path == b.path || selectable::same_keyed_path(a.path, b.path));
}

// Shared pointers are compared first, so a reused snapshot costs nothing to compare and two null
// selections are equal. After that test, a null on either side means the other side is set, hence
// different.
bool same_selection(const SharedSelection& a, const SharedSelection& b) {
  if (a == b) return true;
  if (!a || !b || a->text != b->text || a->backward != b->backward || a->pieces.size() != b->pieces.size()) return false;
  for (size_t i = 0; i < a->pieces.size(); ++i)
    if (!same_piece(a->pieces[i], b->pieces[i])) return false;
  return true;
}

// Hash of the held ends, the drag state and `between_hash`. The commit count is left out on
// purpose of reuse: `SelectionKey` changes with each commit, while this stamp stays equal across
// commits that leave the hashed values alone.
uint64_t unmounted_stamp(const selectable::Held& h) {
  FxState s;
  s.write_str(h.anchor_path.value_or(""));
  s.write_str(h.anchor_text);
  s.add(h.anchor_index);
  s.add(h.focus_index);
  s.add(h.focus.has_value());
  if (h.focus) {
    s.write_str(h.focus->first);
    s.write_str(h.focus->second);
  }
  s.add(h.selecting);
  s.add(h.between_hash);
  return s.finish();
}

bool has_change_handler(const types::Node& n) { return n.handlers.present() && n.handlers->selection_change; }

}  // namespace

// The commit count is part of the key, so text re-read after a commit is not mistaken for the
// earlier one. Of the focus only the first half of the pair is kept.
selectable::SelectionKey Runtime::selection_key_now() const {
  return {commits.count, selection.held.anchor_path, selection.held.anchor_index, selection.held.focus_index,
          selection.held.focus ? std::optional<std::string>(selection.held.focus->first) : std::nullopt, selection.held.selecting};
}

SharedSelection Runtime::selection_snapshot() {
  if (!selection.held.anchor_path) return nullptr;
  selectable::SelectionKey key = selection_key_now();
  // The cached selection may itself be null; that answer is reused as well, without reading the
  // ranges again.
  if (selection.snapshot && selection.snapshot->from == key) return selection.snapshot->selection;
  if (vs::selection_spans_unmounted(*this)) {
    // Commits that leave the ends and what lies between them alone (scrolling, say) keep it:
    // a change between the ends drops the selection before it is read again.
    const uint64_t stamp = unmounted_stamp(selection.held);
    if (selection.snapshot && selection.snapshot->unmounted_stamp == stamp) {
      // Moving the entry on to the current key lets the next call stop at the key comparison above
      // instead of hashing again.
      selection.snapshot->from = std::move(key);
      return selection.snapshot->selection;
    }
    std::optional<TextSelection> collected = vs::collect_virtual_selection(*this, std::nullopt);
    SharedSelection built = collected ? std::make_shared<TextSelection>(std::move(*collected)) : nullptr;
    selection.snapshot = selectable::Snapshot{std::move(key), built, stamp};
    return built;
  }
  SharedSelection built;
  if (const std::vector<TextRange> ranges = selection_ranges(); !ranges.empty()) {
    auto s = std::make_shared<TextSelection>();
    for (const auto& [n, start, end] : ranges) s->pieces.push_back(selectable::selected_piece(*this, n, start, end, false, n));
    s->text = selectable::joined(*this, ranges);
    s->backward = selection_backward();
    built = std::move(s);
  }
  selection.snapshot = selectable::Snapshot{std::move(key), built};
  return built;
}

std::vector<action::Action> Runtime::selection_changes() {
  const selectable::SelectionKey key = selection_key_now();
  // A drag that has just ended is reported once more even with the same content.
  const bool report_same = !(selection.heard.from && selection.heard.from->selecting && !key.selecting);
  if (selection.heard.from == key) return {};
  // Stored before the early returns below, so a second call with the same key does nothing.
  // `report_same` has to be computed earlier, since it reads the old key.
  selection.heard.from = key;
  std::vector<size_t> listeners;
  for (size_t i = 0; i < tree.nodes.size(); ++i)
    if (has_change_handler(tree.nodes[i]) && vs::live_at(*this, i)) listeners.push_back(i);
  // With no listeners but entries still in `seen`, the function runs on so that the final
  // assignment empties the map.
  if (selection.heard.seen.empty() && listeners.empty()) return {};
  std::vector<size_t> touched;
  // A bare caret has start equal to end and touches no node, so it counts as no selection here.
  for (const auto& [n, start, end] : selection_ranges())
    if (start < end) touched.push_back(n);
  const auto holds_touched = [&](size_t listener) {
    for (size_t t : touched)
      if (vs::in_subtree(*this, t, listener)) return true;
    return false;
  };
  if (selection.heard.seen.empty() && std::none_of(listeners.begin(), listeners.end(), holds_touched)) return {};
  // One snapshot of the whole selection is shared by the listeners that hold a touched node,
  // rather than cut down to each one's subtree.
  const SharedSelection snap = touched.empty() ? nullptr : selection_snapshot();
  std::vector<action::Action> out;
  FxHashMap<std::string, SharedSelection> seen;
  for (size_t l : listeners) {
    const std::string& path = tree.nodes[l].path;
    const SharedSelection current = holds_touched(l) ? snap : nullptr;
    std::optional<SharedSelection> previous;
    // The exact path is tried first, then a path that `same_keyed_path` treats as equal. Either
    // way the entry is erased once claimed, so two listeners cannot both take it as their previous
    // selection.
    if (auto at = selection.heard.seen.find(path); at != selection.heard.seen.end()) {
      previous = std::move(at->second);
      selection.heard.seen.erase(at);
    } else {
      for (auto it = selection.heard.seen.begin(); it != selection.heard.seen.end(); ++it) {
        if (!selectable::same_keyed_path(it->first, path)) continue;
        previous = std::move(it->second);
        selection.heard.seen.erase(it);
        break;
      }
    }
    // A listener with a previous selection hears of a loss, of different content, or of equal
    // content when `report_same` is false; one without hears only of a gain. If a drag ends on
    // unchanged text, the old key was selecting and the new one is not, so `report_same` is false
    // and the equal selection is sent again.
    const bool report = previous ? (!current || !same_selection(*previous, current) || !report_same) : current != nullptr;
    if (report) out.push_back(action::SelectionChange{path, el::SelectionReport{current, previous.has_value(), key.selecting}});
    if (current) seen.insert_or_assign(path, current);
  }
  // Only listeners that hold the selection now are carried over, so a present entry means a
  // non-null selection was seen last time.
  selection.heard.seen = std::move(seen);
  return out;
}

}  // namespace vorn::runtime
