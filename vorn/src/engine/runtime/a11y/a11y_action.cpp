// An assistive technology's request on a node of the tree becomes at most one queued input
// action, judged against the target element as it is now; the dispatch judges it again.
#include <cmath>
#include <limits>

#include "vorn/src/engine/runtime/a11y/a11y_facts.h"
#include "vorn/src/engine/runtime/a11y/a11y_text.h"
#include "vorn/src/engine/runtime/a11y/a11y_tree.h"

namespace vorn::runtime {

using namespace a11y_facts;
using vorn::a11y::Action;

namespace {

using a11y_actions::A11yAct;
namespace act = a11y_actions::act;

// Whole steps toward `v` on a stepped range; none when the range has no step or no bounds at
// all (both NaN), so the request is refused rather than sent nowhere.
std::optional<int32_t> range_steps(const el::a11y::Range& r, double v) {
  // Written as a negated test so that a NaN step is refused along with zero and negative ones.
  if (!r.step || !(*r.step > 0)) return std::nullopt;
  if (std::isnan(r.min) && std::isnan(r.max)) return std::nullopt;
  // Bounds declared the wrong way round are put in order here, so min 10 and max 0 still clamp to
  // 0..10.
  const double lo = std::isnan(r.min) ? r.max : std::isnan(r.max) ? r.min : std::min(r.min, r.max);
  const double hi = std::isnan(r.min) ? r.max : std::isnan(r.max) ? r.min : std::max(r.min, r.max);
  const double clamped = std::isnan(v) ? v : std::min(std::max(v, lo), hi);
  // With value 3, step 2 and range 0..10, a request for 50 clamps to 10, and (10 - 3) / 2 = 3.5
  // rounds away from zero to 4 steps.
  const double count = std::round((clamped - r.value) / *r.step);
  // A NaN request or current value ends up here as zero steps, which SetValue turns into a
  // refusal.
  if (std::isnan(count)) return 0;
  // Converting a double outside the int32_t range is undefined behaviour, so huge counts saturate
  // before the cast below.
  if (count >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (count <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return int32_t(count);
}

}  // namespace

// Returns true when an action was queued and false when the request was refused; nothing is
// applied here.
bool Runtime::a11y_action(const vorn::a11y::ActionRequest& request) {
  if (request.target == a11y_tree::kWindowId || tree.nodes.empty()) return false;
  // The id holds the element above its low 16 bits and a part within them: 0x58002 is element 5,
  // part 0x8002. Part 0 is the element itself, parts from 0x8000 are its links, and the parts
  // between are its text lines, which share the element's own actions below.
  const uint64_t element = request.target >> 16;
  const uint64_t part = request.target & 0xffff;
  std::optional<size_t> found;
  for (size_t i = 0; i < tree.nodes.size() && !found; ++i)
    if (tree.nodes[i].id.value == element) found = i;
  if (!found) return false;
  const size_t i = *found;
  const types::Node& n = tree.nodes[i];
  // The request names a node from a tree handed out earlier, so its state is checked again against
  // the current node.
  if (!enabled(n) || behind_modal(i) || subtree_exiting(i)) return false;
  const std::string& key = n.path;
  // Returns true so it can end an && chain: when an earlier condition fails, nothing is queued and
  // the chain yields false.
  const auto queue_a11y = [&](a11y_actions::Kind kind, bool page = false) {
    frame_input.actions.push(action::A11y{A11yAct{key, std::move(kind), page}});
    return true;
  };
  // Boxes hold left, top, right and bottom, so this is the lower left corner, used as the place of
  // a secondary press that has no pointer.
  const auto window_point = [](const regions::Rect& box) { return Point{box[0], box[3]}; };
  const bool can_focus = focusable(*this, i);

  if (part >= 0x8000) {
    const uint32_t j = uint32_t(part - 0x8000);
    switch (request.action) {
      case Action::Click: frame_input.actions.push(action::Link{key, j}); return true;
      case Action::Focus: return can_focus && queue_a11y(act::Focus{j});
      case Action::ShowContextMenu:
        // A link broken over several lines has several boxes; the first one gives the point. A
        // link without a box is refused.
        for (const auto& [k, box] : link_boxes(i, placed_box(*this, i))) {
          if (k != j) continue;
          const Point at = window_point(box);
          frame_input.actions.push(action::LinkSecondary{key, j, to_local(i, at), at});
          return true;
        }
        return false;
      case Action::ScrollIntoView: return queue_a11y(act::ScrollIntoView{});
      default: return false;
    }
  }

  const bool press = has_press(n);
  const bool editable = editable_input(n);
  const bool scrolls = n.cold->scroll.has_value();
  const auto* text = request.data ? std::get_if<std::string>(&*request.data) : nullptr;
  const auto* number = request.data ? std::get_if<double>(&*request.data) : nullptr;
  const auto* unit = request.data ? std::get_if<vorn::a11y::ScrollUnit>(&*request.data) : nullptr;
  // A scroll request without a unit counts as a page.
  const bool page = !unit || *unit == vorn::a11y::ScrollUnit::Page;
  const auto scroll_by = [&](int32_t dx, int32_t dy) { return scrolls && queue_a11y(act::ScrollBy{dx, dy}, page); };
  const auto expanded = n.cold->a11y.expanded;
  switch (request.action) {
    case Action::Click:
      if (press) {
        frame_input.actions.push(action::Press{key, {}});
        return true;
      }
      return n.input && queue_a11y(act::Focus{});
    case Action::Focus: return can_focus && queue_a11y(act::Focus{});
    case Action::Collapse:
    case Action::Expand:
      // Collapse needs a node that is expanded now and Expand one that is not, since both are sent
      // as the same press and would otherwise toggle it the wrong way. A node that declares no
      // expanded state is refused.
      if (!press || !expanded || *expanded != (request.action == Action::Collapse)) return false;
      frame_input.actions.push(action::Press{key, {}});
      return true;
    case Action::Decrement: return has_step(n) && queue_a11y(act::Step{-1});
    case Action::Increment: return has_step(n) && queue_a11y(act::Step{+1});
    case Action::ReplaceSelectedText: return editable && text && queue_a11y(act::ReplaceSelected{*text});
    case Action::ScrollDown: return scroll_by(0, +1);
    case Action::ScrollLeft: return scroll_by(-1, 0);
    case Action::ScrollRight: return scroll_by(+1, 0);
    case Action::ScrollUp: return scroll_by(0, -1);
    case Action::ScrollIntoView: return queue_a11y(act::ScrollIntoView{});
    case Action::SetScrollOffset: {
      const auto* point = request.data ? std::get_if<vorn::a11y::Point>(&*request.data) : nullptr;
      return scrolls && point && queue_a11y(act::ScrollTo{{float(point->x), float(point->y)}});
    }
    case Action::SetTextSelection: {
      const auto* sel = request.data ? std::get_if<vorn::a11y::TextSelection>(&*request.data) : nullptr;
      if (!editable || !sel) return false;
      const std::vector<a11y_text::Line> lines = a11y_lines(i).value_or(std::vector<a11y_text::Line>{});
      const auto place = [&](const vorn::a11y::TextPosition& p) -> std::optional<uint32_t> {
        // Both ends must lie on text lines of this element. Part 0 is the element itself and is
        // refused; part 3 means line index 2.
        if ((p.node >> 16) != element || (p.node & 0xffff) == 0) return std::nullopt;
        return a11y_text::byte_at(lines, size_t((p.node & 0xffff) - 1), p.character_index);
      };
      const auto a = place(sel->anchor), f = place(sel->focus);
      return a && f && queue_a11y(act::SetSelection{*a, *f});
    }
    case Action::SetValue: {
      // An editable input takes text here and nothing else: a number sent to it is refused without
      // trying the steps below.
      if (editable) return text && queue_a11y(act::SetValue{*text});
      const el::a11y::A11yMore* more = n.cold->a11y.more ? &*n.cold->a11y.more : nullptr;
      if (!has_step(n) || !number || !more || !more->range) return false;
      const auto count = range_steps(*more->range, *number);
      // A numeric value is reached by stepping, so the result lands on a whole step near the
      // request. Zero steps would change nothing and is reported as refused.
      return count && *count != 0 && queue_a11y(act::Step{*count});
    }
    case Action::ShowContextMenu: {
      if (!has_secondary(n)) return false;
      const Point at = window_point(placed_box(*this, i));
      frame_input.actions.push(action::SecondaryPress{key, to_local(i, at), at});
      return true;
    }
    default: return false;
  }
}

}  // namespace vorn::runtime
