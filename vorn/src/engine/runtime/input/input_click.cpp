/*
 * Turns pointer presses in text inputs into queued steps, and points into text ranges. A press
 * counts clicks against the previous one, starts a drag and queues a step; moves add drag steps to
 * the same queue. Losing focus or clearing marks queued drags stale, while an ordinary release
 * leaves them valid. Separately, `hit` maps a point to model indices and `unit_at` widens an index
 * to a caret, word or line without splitting an inline chip.
 */
#include "vorn/src/engine/runtime/input/input_click.h"

#include <algorithm>
#include <vector>

#include "sys/paragraph/layout.h"
#include "vorn/src/text/edit/text_edit.h"
#include "vorn/src/engine/runtime/input/press_clicks.h"
#include "vorn/src/engine/runtime/selection/units.h"
#include "vorn/src/text/engine/cursor.h"

namespace vorn::runtime::input_click {

namespace {

using Range = std::pair<uint64_t, uint64_t>;

// The atomic inline chips of the text: pills whose range is non-empty, inside the text, on
// character boundaries and free of line breaks.
std::vector<Range> chips(const edit::TextEdit& edit) {
  const std::string_view text = edit.text();
  const auto boundary = [&](uint64_t at) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so a range may not begin or end at
    // one. Both ends of the text count as boundaries.
    return at == 0 || at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
  };
  std::vector<Range> out;
  for (const auto& r : edit.marks) {
    if (r.mark.kind != edit::model::MarkKind::Pill) continue;
    if (!(r.start < r.end) || r.end > text.size() || !boundary(r.start) || !boundary(r.end)) continue;
    if (text.substr(r.start, r.end - r.start).find('\n') != std::string_view::npos) continue;
    out.push_back({r.start, r.end});
  }
  return out;
}

}  // namespace

Step InputClick::press(const std::string& key, double now, float x, float y, bool shift, double interval) {
  Step step;
  if (shift) {
    // Forgetting the last click makes the next plain press count as 1.
    last_click.reset();
    step = {Step::Extend, 1};
  } else {
    uint8_t count = 1;
    if (last_click && last_click->key == key &&
        press_clicks::continues(last_click->at, last_click->x, last_click->y, now, x, y, interval))
      count = last_click->count >= 2 ? 3 : uint8_t(last_click->count + 1);
    last_click = LastClick{key, now, x, y, count};
    step = {Step::Press, count};
  }
  drag = key;
  pressing = true;
  steps.push_back({key, step});
  return step;
}

void InputClick::drag_step(const std::string& key) { steps.push_back({key, {Step::Drag, 1}}); }

// Steps are retagged in place, so the number and order of queued steps stay the same.
void InputClick::stale_drags() {
  for (auto& [key, step] : steps)
    if (step.kind == Step::Drag) step.kind = Step::Stale;
}

// Focus staying on the same input keeps both the click count and the drag.
void InputClick::on_focus_change(const std::optional<std::string>& focused) {
  if (last_click && (!focused || last_click->key != *focused)) last_click.reset();
  if (drag && (!focused || *drag != *focused)) drop_drag();
}

void InputClick::clear() {
  last_click.reset();
  pressing = false;
  drop_drag();
}

void InputClick::drop_drag() {
  drag.reset();
  stale_drags();
}

// Returns whether a press was under way, so a second call yields false.
bool InputClick::end_press() {
  drag.reset();
  return std::exchange(pressing, false);
}

std::pair<uint64_t, uint64_t> hit(const edit::TextEdit& edit, const sys::paragraph::Layout& layout, bool single_line,
                                  float x, float y, float scale) {
  x *= scale;
  y *= scale;
  // Keeps y just inside the layout: at height 40, a y of 90 becomes 39.999. The outer max covers a
  // layout of zero height.
  if (x < 0 || single_line) y = std::clamp(y, 0.0f, std::max(layout.height() - 0.001f, 0.0f));
  else if (y < 0) y = 0;
  const text::cursor::Cursor c = text::cursor::cursor_from_point(layout, x, y);
  const uint64_t caret = edit.model_index(c.index);
  uint64_t cluster_start = caret;
  // An upstream caret belongs to the cluster that ends there: for cluster 3 to 5 and index 5, the
  // start is 3. A cluster with a box keeps the caret index.
  if (c.affinity == text::cursor::Affinity::Upstream && c.index != 0) {
    for (const sys::paragraph::Cluster& cl : layout.clusters()) {
      if (!(cl.start < c.index && c.index <= cl.end)) continue;
      if (cl.box < 0) cluster_start = edit.model_index(cl.start);
      break;
    }
  }
  return {caret, cluster_start};
}

std::pair<uint64_t, uint64_t> unit_at(const edit::TextEdit& edit, uint64_t index, uint8_t unit) {
  const std::string_view text = edit.text();
  index = std::min<uint64_t>(index, text.size());
  const std::vector<Range> pieces = chips(edit);
  const auto chip_holding = [&](uint64_t at) -> const Range* {
    for (const Range& r : pieces)
      if (r.first <= at && at < r.second) return &r;
    return nullptr;
  };
  if (unit == kCaret) {
    for (const Range& r : pieces) {
      // Both comparisons are strict, so an index on a chip's edge stays put.
      if (!(r.first < index && index < r.second)) continue;
      // The nearer end; the end when both are as near.
      index = index - r.first < r.second - index ? r.first : r.second;
    }
    return {index, index};
  }
  // Concealed text is taken whole for both word and line.
  if (edit.concealed() || (unit == kLine && edit.line_mode == 1)) return {0, text.size()};
  const auto line_around = [&](uint64_t at) { return edit.line_range(edit.line_of_byte(at)); };
  if (const Range* chip = chip_holding(index)) {
    if (unit == kWord) return *chip;
    Range line = line_around(index);
    return {std::min(line.first, chip->first), std::max(line.second, chip->second)};
  }
  // Words are those of selectable text, so both kinds of text pick the same units.
  Range r = unit == kWord ? selectable::unit_at(text, index, selectable::kWordUnit) : line_around(index);
  // Widens a range that cuts into a chip: word 6 to 12 with chip 4 to 8 becomes 4 to 12.
  for (const Range& chip : pieces) {
    if (chip.first < r.first && r.first < chip.second) r.first = chip.first;
    if (chip.first < r.second && r.second <= chip.second) r.second = chip.second;
  }
  return r;
}

}  // namespace vorn::runtime::input_click
