// Primary presses, pointer moves, releases and cancels. These entries only change the pointer
// record and queue input actions; the next frame's dispatch runs the element handlers. The one
// exception is an element's drag-out source, called at once when a move passes its distance.
#include <algorithm>
#include <cmath>

#include "vorn/src/view/el/drag_item.h"
#include "vorn/src/view/el/focus.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/event_log.h"
#include "vorn/src/engine/runtime/turn/screen_point.h"
#include "vorn/src/engine/runtime/input/node_traits.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/engine/runtime/turn/geometry/turn_geometry.h"

namespace vorn::runtime {

namespace {

using namespace node_traits;
using Point = std::array<float, 2>;

constexpr float kSlop = 4;  // points, per axis

// Within 4 points on both axes; a NaN difference never is.
bool within_slop(Point a, Point b) { return std::fabs(a[0] - b[0]) <= kSlop && std::fabs(a[1] - b[1]) <= kSlop; }

// With no known point, such as after pointer_leave has cleared it, p counts as different, so the
// first move back in is treated as fresh.
bool differs(const std::optional<Point>& known, Point p) { return !known || !((*known)[0] == p[0] && (*known)[1] == p[1]); }

// Null when the node has no handler set, which is why callers test h before reading a handler from
// it.
const el::handler_set::Handlers* handlers_of(const types::Node& n) { return n.handlers.present() ? &*n.handlers : nullptr; }


// The first four layout values are two corners, left, top, right and bottom: {10, 20, 110, 50}
// gives a size of {100, 30}.
Point laid_out_size(const types::Node& n) { return {n.layout_result[2] - n.layout_result[0], n.layout_result[3] - n.layout_result[1]}; }

}  // namespace

std::optional<std::array<int32_t, 2>> Runtime::screen_point_of(Point p) const {
  if (!pointer.screen_origin) return std::nullopt;
  return std::array<int32_t, 2>{frame::screen_pixel(p[0], window.pixel_scale, (*pointer.screen_origin)[0]),
                                frame::screen_pixel(p[1], window.pixel_scale, (*pointer.screen_origin)[1])};
}

// The capture keeps a path, not an index, so the node is looked up again in the current tree. A
// node in an exiting subtree does not count even if its path matches, and callers must cope with
// finding none.
std::optional<size_t> Runtime::pressed_element() const {
  if (!pointer.capture) return std::nullopt;
  for (size_t i = 0; i < tree.nodes.size(); ++i)
    if (tree.nodes[i].path == pointer.capture->key_path && !subtree_exiting(i)) return i;
  return std::nullopt;
}

void Runtime::release_hover_hold() {
  if (!pointer.hold_released && layout_moving()) pointer.hold_released = true;
  pointer.hover_held = false;
}

// Settles one press by elimination: press held by another button, outside an open modal, nothing
// hit, window drag region, text input, then any other element. The last two set the capture that
// move_pointer and release_capture work from. Each earlier case returns before the capture is set.
void Runtime::pointer_down(float x, float y) {
  const Point p{x, y};
  if (!finite(p)) return;
  if (pointer.capture && pointer.capture_button != action::Button{}) {
    pointer.position = p;  // another button holds the press
    return;
  }
  // A drag-out left pending by an earlier press is ended first, so its DragEnd is queued ahead of
  // anything this press queues.
  cancel_drag_out();
  window.titlebar_outcome = titlebar_press::Outcome::None;
  pointer.position = p;
  release_hover_hold();
  paint.focus_visible = false;
  dismiss_help();
  // Drops just the delays whose second field is set; the others stay in the list.
  std::erase_if(pointer.hover_delays, [](const auto& d) { return std::get<1>(d); });
  pointer.pressed_since_move = true;
  pointer_region(x);

  const std::optional<size_t> target = primary_target(p);
  if (!target || !textbox_input(*target)) input_click.clear();
  // A press that misses the open modal goes no further: it selects nothing, moves no focus and
  // sets no capture. Dismiss is queued only if the modal's flags ask for it.
  if (focus.modal && (!target || tree.nodes[*target].inert || behind_modal(*target))) {
    const types::Node& m = tree.nodes[*focus.modal];
    if (m.handlers.present() && m.handlers->modal && (m.handlers->modal->flags & el::ModalSpec::kDismissOnOutsidePress))
      frame_input.actions.push(action::Dismiss{m.path});
    return;
  }
  // A press on selectable text off its links starts, extends or picks a selection; a press
  // elsewhere clears it.
  select_press(target, p);
  // Read once, so the click counters and the double press test below all compare the same instant.
  const double now = clock_reading();
  if (!target) {
    press_empty(now, x, y, window.double_click_interval);
    if (focus.path) frame_input.actions.push(action::Blur{});
    return;
  }
  const types::Node& t = tree.nodes[*target];
  // Has to follow select_press, since it overrides the selecting state that call may have left.
  if (has_drag(t) || has_drag_out(t)) selection.held.selecting = false;  // a draggable element never drag-selects
  pointer.pending_link.reset();
  if (const std::optional<uint32_t> link = link_at(*target, p)) pointer.pending_link = std::pair{t.path, *link};
  // Taking the stored click out keeps a third press from pairing with the first. Press one is
  // stored at its release, press two takes it and pairs, and the release of press two queues
  // DoublePress without storing anything, so press three starts over.
  const std::optional<pointer::LastClick> last = std::exchange(pointer.last_click, std::nullopt);
  const el::handler_set::Handlers* h = handlers_of(t);
  // An element in a drag region that has its own press, double press or drag handler, or belongs
  // to a text input, is pressed as usual; the rest of the region moves on to press_region.
  if (t.drag_region && !(h && (h->press || h->double_press || h->drag || h->drag_out)) && !textbox_input(*target)) {
    press_region(now, x, y, window.double_click_interval);
    if (focus.path) frame_input.actions.push(action::Blur{});
    return;
  }
  pointer.press_point = p;
  const uint32_t clicks = press_clicks.press(t.path, now, x, y, window.double_click_interval);
  // The time runs from press to press, because last->time is the earlier press's time. With an
  // interval of 0.5, presses at 10.0 and 10.4 pair if they lie 3 points apart, but not if they lie
  // 5 apart on one axis.
  pointer.double_press_pending = h && h->double_press && last && last->key_path == t.path &&
                         now - last->time <= window.double_click_interval && within_slop(p, last->point);
  pointer.press_time = now;
  pointer.press_moved = pointer.press_scrolled = false;

  // The capture goes to the input's node, which need not be the node that was hit. This branch
  // returns before the focus rules below, so InputPointer is the one action it queues itself.
  if (const std::optional<size_t> input = textbox_input(*target)) {
    const types::Node& in = tree.nodes[*input];
    const Point local = to_local(*input, p);
    const input_click::Step step = input_click.press(in.path, now, x, y, physical.shift_held, window.double_click_interval);
    frame_input.actions.push(action::InputPointer{in.path, {local[0] - in.layout_result[8], local[1] - in.layout_result[9]}});
    pointer.drag_out_armed = false;
    el::Drag d;
    d.screen_point = screen_point_of(p);
    d.local = d.start = local;
    d.size = laid_out_size(in);
    d.clicks = step.count;
    d.point = p;
    pointer.capture = pointer::PointerCapture{in.path, d};
    pointer.capture_button = {};
    pointer.click_armed = true;
    return;
  }

  // Focus: the element itself, else the nearest key-handling, focusable or bound ancestor.
  bool inside_input = false;
  // A press on something nested in a text input must not blur that input, so the whole ancestor
  // chain is checked before Blur is considered.
  for (std::optional<size_t> at = t.parent; at && !inside_input; at = tree.nodes[*at].parent)
    inside_input = textbox_input(*at).has_value();
  std::optional<size_t> candidate;
  // Ancestors are searched when the target takes neither focus nor a text selection itself. An
  // inert ancestor or one behind the modal ends the search; one that is merely unreachable is
  // passed over and the search goes on upwards.
  if (!focusable(t) && !(!t.input && selectable_text(t)) && t.parent) {
    for (std::optional<size_t> at = t.parent; at; at = tree.nodes[*at].parent) {
      const types::Node& a = tree.nodes[*at];
      if (a.inert || behind_modal(*at)) break;
      const bool takes = (a.focus && (a.focus->key_handler || a.focus->focusable)) || (a.input && a.input->edit_accessor);
      if (takes && reachable(*at)) {
        candidate = at;
        break;
      }
    }
  }
  // The order matters: a link press leaves focus alone, the target comes before an ancestor, and
  // Blur is the last resort, queued only when something holds focus.
  if (pointer.pending_link) {
  } else if (focusable(t) && !selectable_text(t)) {
    frame_input.actions.push(action::FocusPress{t.path});
  } else if (candidate) {
    frame_input.actions.push(action::FocusPress{tree.nodes[*candidate].path});
  } else if (!inside_input && focus.path) {
    frame_input.actions.push(action::Blur{});
  }

  el::Drag d;
  d.screen_point = screen_point_of(p);
  d.local = d.start = to_local(*target, p);
  d.size = laid_out_size(t);
  d.clicks = clicks;
  d.point = p;
  // Arming the drag-out holds back the Drag action below, so an element with both handlers does
  // not start both gestures from one press.
  pointer.drag_out_armed = pointer.drag_out_ok && has_drag_out(t);
  pointer.drag_out_distance = h && h->drag_threshold ? *h->drag_threshold : 4.0f;
  if (has_drag(t) && !pointer.drag_out_armed) frame_input.actions.push(action::Drag{{t.path, d, {}}});
  pointer.capture = pointer::PointerCapture{t.path, d};
  pointer.capture_button = {};
  pointer.click_armed = true;
}

// Refreshes hover and the held press for a point. With moved false it still updates hover and
// click arming but queues no drag step, which lets release_capture run it at an unchanged point
// without a duplicate Drag.
void Runtime::move_pointer(float x, float y, bool moved) {
  const Point p{x, y};
  if (!finite(p)) return;
  const bool fresh = differs(pointer.position, p);
  if (fresh) {
    pointer.pressed_since_move = false;
    release_hover_hold();
  }
  pointer.position = p;
  // Coming back inside the viewport calls off a pending leave. The far edges are outside: in a
  // viewport 800 wide, 799.5 is in and 800 is out.
  if (x >= 0 && y >= 0 && x < window.viewport[0] && y < window.viewport[1]) pointer.leave_pending = false;

  // Every element with a move handler under the point hears it, bottom-most first; elements that
  // are inert, leaving or outside an open modal do not.
  for (const HitBox& hit : regions.hit_boxes) {
    if (!box_contains(hit.node, hit.rect, p)) continue;
    const std::optional<size_t> i = hit_node(hit.node);
    if (!i || !live_for_hit(*i)) continue;
    const types::Node& n = tree.nodes[*i];
    if (n.handlers.present() && n.handlers->pointer_move_local) frame_input.actions.push(action::PointerMove{n.path, to_local(*i, p), p});
  }
  refresh_hover(x, y);
  if (!pointer.capture) return;
  const std::string key = pointer.capture->key_path;

  const float ox = x - pointer.press_point[0], oy = y - pointer.press_point[1];
  // This distance is a circle, unlike the per-axis slop. At distance 4, an offset of (3, 3) gives
  // 18 > 16 and starts the drag-out, though neither axis has passed 4.
  if (pointer.drag_out_armed && ox * ox + oy * oy > pointer.drag_out_distance * pointer.drag_out_distance) {
    // Disarmed before the source is called, so one press asks it at most once, even when it
    // returns no item. In that case the press carries on below as an ordinary one.
    pointer.drag_out_armed = false;
    const std::optional<size_t> e = pressed_element();
    if (e && has_drag_out(tree.nodes[*e])) {
      const auto source = tree.nodes[*e].handlers->drag_out;
      states::States s = handler_states();
      std::optional<drag_out::DragItem> item = (*source)(states::StatesRef(s));
      if (item && !item->empty()) {
        const types::Node& n = tree.nodes[*e];
        const std::array<float, 4> rect{n.layout_result[0], n.layout_result[1], n.layout_result[2] - n.layout_result[0],
                                        n.layout_result[3] - n.layout_result[1]};
        std::array<float, 4> clip = turn::kOpenClip;
        if (*e < paint.inherited.size()) clip = turn::screen_clip_of(*e, paint.inherited, paint.turns);
        // The clip is in pixels and the layout rectangle in points: an edge at 200 with a scale of
        // 2 becomes 100.
        for (float& c : clip) c /= window.pixel_scale;
        // A NaN clip edge sets no limit, so the rectangle's own edge is used.
        const auto lo = [](float r, float c) { return std::isnan(c) ? r : std::max(r, c); };
        const auto hi = [](float r, float c) { return std::isnan(c) ? r : std::min(r, c); };
        const Point origin{lo(rect[0], clip[0]), lo(rect[1], clip[1])};
        const Point far{hi(rect[0] + rect[2], clip[2]), hi(rect[1] + rect[3], clip[3])};
        log_event("drag-out " + key);
        frame_input.actions.push(action::DragStart{key});
        // Keeps both the visible part and the full rectangle. An element clipped away entirely
        // gets size zero: right edge 50 with clip left 80 gives 50 - 80 = -30, raised to 0.
        pointer.pending_drag_out = pointer::PendingDragOut{key,
                                                   std::move(*item),
                                                   origin,
                                                   {std::max(far[0] - origin[0], 0.0f), std::max(far[1] - origin[1], 0.0f)},
                                                   rect,
                                                   pointer.press_point};
        // The press ends here, so the later release finds no capture and queues no Press. The
        // capture must be gone before pointer_leave, which otherwise would just mark the leave as
        // pending.
        pointer.capture.reset();
        pointer.click_armed = false;
        pointer_leave();
        return;
      }
    }
  }
  // Once set, this lasts for the whole press: returning to the press point does not make it a
  // still press again.
  pointer.press_moved = pointer.press_moved || std::fabs(ox) > kSlop || std::fabs(oy) > kSlop;
  if (selection.held.selecting && moved) select_move(p);

  // A press in a text input is handled entirely here; its moves become InputPointer actions and do
  // not reach the Drag code below.
  if (input_click.pressing) {
    if (!moved || !input_click.drag) return;
    if (std::fabs(ox) > kSlop || std::fabs(oy) > kSlop) input_click.clear_last();
    const std::string drag_key = *input_click.drag;
    for (size_t i = 0; i < tree.nodes.size(); ++i) {
      if (tree.nodes[i].path != drag_key || subtree_exiting(i) || !tree.nodes[i].input) continue;
      input_click.drag_step(drag_key);
      const Point local = to_local(i, p);
      frame_input.actions.push(action::InputPointer{drag_key, {local[0] - tree.nodes[i].layout_result[8], local[1] - tree.nodes[i].layout_result[9]}});
      return;
    }
    // No live node with that path has an input any more. The drag is dropped, while the capture
    // stays until release.
    input_click.drop_drag();
    return;
  }

  const std::optional<size_t> e = pressed_element();
  if (!e) return;
  const types::Node& n = tree.nodes[*e];
  // Mirrors the choice made at the press: while drag-outs are allowed, an element with a drag-out
  // source gets no Drag actions.
  const bool blocked = !has_drag(n) || (pointer.drag_out_ok && has_drag_out(n));
  if (fresh) {
    if (pointer.press_scrolled) {
      pointer.click_armed = false;
    } else {
      // Arming follows the pointer: sliding off the element disarms the click and sliding back
      // arms it again, unless the press has scrolled. An element without hit boxes is tested
      // against its layout rectangle.
      bool drawn = false, over = false;
      for (const HitBox& hit : regions.hit_boxes) {
        if (hit.node != n.id) continue;
        drawn = true;
        if (box_contains(hit.node, hit.rect, p)) {
          over = true;
          break;
        }
      }
      if (!drawn) over = x >= n.layout_result[0] && y >= n.layout_result[1] && x < n.layout_result[2] && y < n.layout_result[3];
      pointer.click_armed = over;
    }
  }
  if (blocked || !moved) return;
  // Starts from the press's record, so start, size and clicks stay as they were then. The delta is
  // the total offset, not the step: pressed at x 100, moves to 110 and 125 report 10 and 25.
  el::Drag d = pointer.capture->drag;
  d.screen_point = screen_point_of(p);
  d.local = to_local(*e, p);
  d.delta = {ox, oy};
  d.point = p;
  d.phase = el::Phase::Move;
  frame_input.actions.push(action::Drag{{key, d, pointer.capture_button}});
}

// True means a running drag was ended, and the Escape handling relies on that to stop the key
// there. The handler hears a last Drag with phase Up and cancelled set. Input presses and drag-out
// elements are left alone.
bool Runtime::cancel_drag() {
  if (input_click.pressing || !pointer.capture) return false;
  const std::optional<size_t> e = pressed_element();
  if (!e || !has_drag(tree.nodes[*e]) || (pointer.drag_out_ok && has_drag_out(tree.nodes[*e]))) return false;
  const Point p = pointer.position.value_or(pointer.press_point);
  el::Drag d = pointer.capture->drag;
  d.screen_point = screen_point_of(p);
  d.local = to_local(*e, p);
  d.delta = {p[0] - pointer.press_point[0], p[1] - pointer.press_point[1]};
  d.point = p;
  d.cancelled = 1;
  d.phase = el::Phase::Up;
  frame_input.actions.push(action::Drag{{pointer.capture->key_path, d, std::exchange(pointer.capture_button, action::Button{})}});
  // With the capture cleared, the button's real release queues neither a second Up nor a Press.
  pointer.capture.reset();
  turn.press_repeat.reset();
  pointer.click_armed = pointer.double_press_pending = pointer.drag_out_armed = selection.held.selecting = false;
  return true;
}

void Runtime::pointer_leave() {
  next_wheel_gesture();
  wheel_lock.last_event_at.reset();  // the next wheel input starts a gesture of its own
  // While a button is held the leave is only noted; hover and position stay until release_capture
  // completes it.
  if (pointer.capture || pointer.secondary_capture) {
    pointer.leave_pending = true;
    return;
  }
  pointer.position.reset();
  pointer.hovered.reset();
  pointer.leave_pending = false;
  refresh_hover_within();
}

void Runtime::release_capture(float x, float y) {
  const Point p{x, y};
  if (!finite(p)) return;
  // Saved first because move_pointer clears the flag when the release point lies inside the
  // viewport.
  const bool was_leaving = pointer.leave_pending;
  // Disarmed before the final move, which could otherwise start a drag-out from the release
  // itself.
  pointer.drag_out_armed = false;
  move_pointer(x, y, differs(pointer.position, p));
  const bool made = select_release();
  const bool was_input = input_click.end_press();
  turn.press_repeat.reset();
  const std::optional<pointer::PointerCapture> taken = std::exchange(pointer.capture, std::nullopt);
  // Every exit below goes through this. A secondary press still held keeps the leave pending as it
  // was; otherwise the leave is carried out if one was waiting or the pointer ended outside the
  // viewport.
  const auto finish = [&] {
    pointer.leave_pending = was_leaving;
    if (pointer.secondary_capture) return;
    pointer.leave_pending = false;
    const bool outside = pointer.position && !((*pointer.position)[0] >= 0 && (*pointer.position)[1] >= 0 && (*pointer.position)[0] < window.viewport[0] &&
                                      (*pointer.position)[1] < window.viewport[1]);
    if (was_leaving || outside) pointer_leave();
  };
  if (!taken) return finish();
  const action::Button button = std::exchange(pointer.capture_button, action::Button{});
  refresh_hover_within();
  const bool twice = std::exchange(pointer.double_press_pending, false);
  if (pointer.press_moved) press_clicks.clear();
  if (was_input) {
    pointer.click_armed = false;
    return finish();
  }
  // Same search as pressed_element, which cannot be used here because the capture has already been
  // taken.
  std::optional<size_t> e;
  for (size_t i = 0; i < tree.nodes.size() && !e; ++i)
    if (tree.nodes[i].path == taken->key_path && !subtree_exiting(i)) e = i;
  if (!e) return finish();
  const types::Node& n = tree.nodes[*e];
  const el::handler_set::Handlers* h = handlers_of(n);
  if (has_drag(n) && !(pointer.drag_out_ok && has_drag_out(n))) {
    el::Drag d = taken->drag;
    d.screen_point = screen_point_of(p);
    d.local = to_local(*e, p);
    d.delta = {x - pointer.press_point[0], y - pointer.press_point[1]};
    d.point = p;
    d.phase = el::Phase::Up;
    frame_input.actions.push(action::Drag{{n.path, d, button}});
  }
  // A press on a link is the link's: it queues "on_link" and neither "on_press" nor a click.
  bool linked = false;
  if (auto link = std::exchange(pointer.pending_link, std::nullopt)) {
    for (size_t i = 0; i < tree.nodes.size(); ++i) {
      if (tree.nodes[i].path != link->first) continue;
      // The link counts if the release is on the same element and the same link as the press, with
      // the click still armed. Otherwise the release goes on as an ordinary press.
      if (link->first == taken->key_path && pointer.click_armed && link_at(i, p) == link->second) {
        frame_input.actions.push(action::Link{link->first, link->second});
        linked = true;
      }
      break;
    }
  }
  if (!linked) {
    // A release that finished a text selection is not also a press.
    if (h && h->press && pointer.click_armed && !made) frame_input.actions.push(action::Press{n.path, button});
    const double now = clock_reading();
    // The press itself must be short and still. The first click stores its press time and point,
    // not those of the release, for pointer_down to compare with.
    if (!pointer.press_moved && h && h->double_press && button == action::Button{} && now - pointer.press_time <= window.double_click_interval &&
        pointer.click_armed) {
      if (twice) frame_input.actions.push(action::DoublePress{n.path});
      else pointer.last_click = pointer::LastClick{n.path, pointer.press_time, pointer.press_point};
    }
  }
  pointer.click_armed = false;
  finish();
}

void Runtime::pointer_up(float x, float y) {
  if (pointer.capture && pointer.capture_button != action::Button{}) {
    if (finite({x, y})) pointer.position = Point{x, y};
    return;
  }
  release_capture(x, y);
}

void Runtime::cancel_drag_out() {
  // Taking the record out as it is read means each drag-out is cancelled at most once.
  if (auto out = std::exchange(pointer.pending_drag_out, std::nullopt))
    frame_input.actions.push(action::DragEnd{std::move(out->key_path), action::DragOutcome::Cancelled});
}

void Runtime::cancel_pointer() {
  // Runs first because it needs the capture and the input press state that the lines below clear.
  // Both captures must then be empty before pointer_leave, or the leave would stay pending.
  cancel_drag();
  cancel_drag_out();
  pointer.drag_out_armed = selection.held.selecting = false;
  input_click.clear();
  pointer.capture.reset();
  pointer.secondary_capture.reset();
  pointer.click_armed = false;
  pointer_leave();
  if (file_drag.active) drag_files_leave();
}

}  // namespace vorn::runtime
