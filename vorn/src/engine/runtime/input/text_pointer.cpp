// Pointer presses and drags inside a text input: the caret, word and line selections by click
// count, shift-extension, and drags that extend by the unit the press chose.
#include <algorithm>

#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/engine/runtime/input/arms.h"

namespace vorn::runtime::arms {

namespace {

using input_click::Step;

// A drag combines the press's anchor range (a, b) with the unit range (c, e) under the pointer.
std::pair<uint64_t, uint64_t> extend(std::pair<uint64_t, uint64_t> anchor, std::pair<uint64_t, uint64_t> unit) {
  const auto [a, b] = anchor;
  const auto [c, e] = unit;
  // The second value is the caret end. With the word (5, 9) as anchor, a drag back to the word (0,
  // 4) gives (9, 0), and a drag on to (10, 14) gives (5, 14), so the pressed word stays selected
  // either way.
  if (c < a) return {b, c};
  return {a, std::max(e, b)};
}

}  // namespace

// Pairs the action with the click step queued for its key, then either places the selection
// (Press, Extend) or extends it by the stored unit (a drag). The press branch leaves `unit` and
// `anchor_range` in `clicks` for the drags that follow.
Exit text_pointer(Runtime& rt, action::InputPointer& a, el::tx::Tx& tx) {
  input_click::InputClick& clicks = rt.input_click;
  Step step{Step::Press, 1};
  // The step is popped before any early return, so steps and actions stay paired. Without a step
  // for this key the action counts as a single press.
  if (!clicks.steps.empty() && clicks.steps.front().first == a.key) {
    step = clicks.steps.front().second;
    clicks.steps.pop_front();
  }
  if (step.kind == Step::Stale) return handled(false);

  const std::optional<size_t> i = rt.node(a.key);
  const el::InputSpec* input = i ? rt.tree.nodes[*i].input.get() : nullptr;
  // The node may be gone or no longer an editable input by the time the action runs; dropping the
  // drag ends the gesture.
  if (!input || !input->edit_accessor) {
    clicks.drop_drag();
    return handled(false);
  }
  // Accessor, flag and layout are copied out here, so nothing below reads through `input` once
  // focus changes.
  const auto accessor = input->edit_accessor;
  const bool single_line = input->flags[1] != 0;
  const std::shared_ptr<sys::paragraph::Layout> layout = rt.tree.nodes[*i].text_layout;
  const auto scrolled = rt.measure.single_line_scrolls.find(a.key);
  // Added to the local x to undo horizontal scrolling: a press at 30 in text scrolled by 120 is
  // looked up at 150.
  const float scroll = scrolled == rt.measure.single_line_scrolls.end() ? 0.0f : scrolled->second;
  states::States s = rt.handler_states();

  if (step.kind == Step::Press || step.kind == Step::Extend) {
    rt.set_focus(a.key, false);
    edit::TextEdit& edit = (*accessor)(s);
    edit.line_mode = single_line ? 1 : 2;
    edit.break_history_group();
    edit.clear_pending();
    // While a preedit is present the press still moves focus but leaves the selection alone, and
    // the click state is cleared.
    if (edit.preedit) {
      clicks.clear();
      tx.instant = true;
      return handled(true);
    }
    // Without a layout a point cannot be turned into a text offset, so just the focus change takes
    // effect.
    if (!layout) {
      tx.instant = true;
      return handled(true);
    }
    const uint64_t at =
        input_click::hit(edit, *layout, single_line, a.local[0] + scroll, a.local[1], rt.window.pixel_scale).first;
    std::pair<uint64_t, uint64_t> selection;
    if (step.kind == Step::Extend) {
      // The existing anchor stays and the caret goes to the hit. Storing it as an empty range lets
      // a following drag cross it: (4, 4) with a unit at (2, 2) gives (4, 2).
      const uint64_t anchor = edit.anchor;
      selection = {anchor, at};
      clicks.unit = input_click::kCaret;
      clicks.anchor_range = {anchor, anchor};
    } else {
      // Every count other than 1 and 2 selects lines, so a fourth click behaves like the third.
      const uint8_t unit = step.count == 1 ? input_click::kCaret : step.count == 2 ? input_click::kWord : input_click::kLine;
      selection = input_click::unit_at(edit, at, unit);
      clicks.unit = unit;
      clicks.anchor_range = selection;
    }
    edit.set_selection(selection.first, selection.second);
    tx.instant = true;
    return handled(true);
  }

  // A drag.
  if (rt.focus.path != a.key) {
    clicks.drop_drag();
    return handled(false);
  }
  edit::TextEdit& edit = (*accessor)(s);
  edit.line_mode = single_line ? 1 : 2;
  if (edit.preedit) {
    clicks.clear();
    return handled(false);
  }
  if (!layout) return handled(false);
  const uint64_t at = input_click::hit(edit, *layout, single_line, a.local[0] + scroll, a.local[1], rt.window.pixel_scale).first;
  // Compared after set_selection, so a move that leaves the selection as it was reports unhandled
  // and does not break the undo group.
  const std::pair<uint64_t, uint64_t> before{edit.anchor, edit.caret};
  const auto [anchor, caret] = extend(clicks.anchor_range, input_click::unit_at(edit, at, clicks.unit));
  edit.set_selection(anchor, caret);
  if (std::pair<uint64_t, uint64_t>{edit.anchor, edit.caret} == before) return handled(false);
  edit.break_history_group();
  tx.instant = true;
  return handled(true);
}

}  // namespace vorn::runtime::arms
