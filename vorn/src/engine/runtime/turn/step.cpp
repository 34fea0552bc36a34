// One frame: clocks, due wakes and hover delays, the poll, the queued input, the commits the
// frame needs, the transaction's requests, then the motion step. The order is fixed: input sees
// the nodes of a commit made just before it, and the motion step sees every commit of the frame.
#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <utility>

#include "vorn/src/view/memo/memo.h"
#include "vorn/src/engine/runtime/commit/fit.h"
#include "vorn/src/engine/runtime/turn/screen_point.h"
#include "vorn/src/engine/runtime/turn/scroll_requests.h"
#include "vorn/src/core/layout_read/layout_read.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/text_system.h"
#include "vorn/src/media/video/video.h"
#include "vorn/src/media/recorder/recorder.h"

namespace vorn::runtime {

namespace {

using frame::Cause;

constexpr double kDueSlack = 1e-6;  // a delay due within a microsecond fires now
constexpr uint32_t kVirtualFillFrames = 12;
constexpr uint32_t kSettleReads = 3;

// What one frame turn carries from phase to phase.
struct Frame {
  el::tx::Tx tx;
  bool changed = false;
  uint16_t causes = 0;  // causes so far, not yet spent on a commit
  std::vector<el::tx::QueuedLink> links;
  uint64_t shaped_before = 0;  // the text system's shaping count when the frame began
};

void commit_with(Runtime& rt, el::tx::Tx& tx, uint16_t causes) {
  if (causes != 0 && rt.dispatch.timing.on() && rt.dispatch.timing.hooks.committed) rt.dispatch.timing.hooks.committed(causes);
  rt.turn.causes |= causes;
  rt.commits.reasons |= causes;
  rt.turn.current_causes = causes;
  ++rt.turn.commits;
  rt.turn.commit(rt, tx);
  rt.turn.current_causes = 0;
  rt.turn.report_change = false;  // the reports it followed are in this commit
  rt.step_scroll(0);  // ranges and clamps follow the new layout at once
}

void commit_empty(Runtime& rt, bool instant = false) {
  el::tx::Tx empty = rt.transaction();
  empty.instant = instant;
  commit_with(rt, empty, 0);
}

// Phase 9: the motion clock is pulled forward so that it reaches the target's motion time at
// the due time. A passed target is dropped whether or not frames animate; left in place it would
// cut every later interval into the shortest sub-steps.
void meet_motion_target(Runtime& rt, double pre, double post) {
  if (!rt.clock.catch_up) return;
  const auto [due, target] = *rt.clock.catch_up;
  if (!rt.turn.animating) {
    const double scale = double(rt.clock.time_scale);
    const double ahead = std::max(due - rt.clock.now, 0.0) * scale;
    const double jump = std::max(target - ahead - rt.clock.motion - (pre + post) * scale, 0.0);
    rt.clock.motion += jump;
    rt.motion.scene.set_time(rt.clock.motion);
  }
  if (rt.clock.now >= due) rt.clock.catch_up.reset();
}

void advance_pre(Runtime& rt, double pre) {
  if (!(pre > 0)) return;
  const double s = double(rt.clock.time_scale) * pre;
  rt.clock.motion += s;
  rt.motion.scene.set_time(rt.clock.motion);
  rt.turn.pending_pre += float(s);
  rt.step_growth(float(s));
  rt.step_scroll(float(s));
}

void drop_due_wakes(Runtime& rt) {
  const auto cut = std::upper_bound(rt.clock.timers.begin(), rt.clock.timers.end(), rt.clock.now,
                                    [](double t, double w) { return std::strong_order(t, w) < 0; });
  rt.clock.timers.erase(rt.clock.timers.begin(), cut);
}

void fire_press_repeat(Runtime& rt) {
  frame::TurnState& t = rt.turn;
  if (!t.press_repeat || t.press_repeat->second > rt.clock.now + kDueSlack) return;
  const std::string path = std::exchange(t.press_repeat, std::nullopt)->first;
  if (!rt.pointer.capture || rt.pointer.capture->key_path != path) return;
  for (size_t i = 0; i < rt.tree.nodes.size(); ++i) {
    if (rt.tree.nodes[i].path != path || rt.subtree_exiting(i)) continue;
    action::DragRepeat tick;
    tick.key = path;
    el::Drag& d = tick.drag;
    d.point = rt.pointer.position.value_or(rt.pointer.press_point);
    d.local = rt.to_local(i, d.point);
    d.delta = {d.point[0] - rt.pointer.press_point[0], d.point[1] - rt.pointer.press_point[1]};
    d.phase = el::Phase::Move;
    d.screen_point = rt.screen_point_of(d.point);
    tick.button = rt.pointer.capture_button;
    rt.frame_input.actions.push(std::move(tick));
    return;
  }
}

bool poll_model(Runtime& rt, Frame& f, bool polled) {
  if (!rt.app.poll || polled) return false;
  el::tx::Tx poll_tx = rt.transaction();
  states::States model = rt.states();
  const bool changed = (*rt.app.poll)(model, poll_tx, rt.clock.now);
  action::merge(f.tx, std::move(poll_tx));
  return changed;
}

// Phase 23: a file drag arriving together with a change waits one frame so it lands on the
// changed tree. Every file event is held then, a leave too, so that they keep their order; a
// frame holding only leaves holds nothing.
std::vector<action::Queued> hold_files(Runtime& rt, std::vector<action::Queued> queued, bool changed) {
  const bool held_before = std::exchange(rt.turn.held_last_frame, false);
  const auto file_event = [](const action::Queued& q) { return q.action.index() == action::kFiles; };
  const auto file_drag = [&](const action::Queued& q) {
    return file_event(q) &&
           !std::holds_alternative<drop_dispatch::file_event::Left>(std::get<action::Files>(q.action).event);
  };
  if (!(changed || rt.app.dirty) || held_before || std::none_of(queued.begin(), queued.end(), file_drag)) return queued;
  std::vector<action::Queued> now_run;
  rt.turn.held_files.clear();
  for (action::Queued& q : queued) (file_event(q) ? rt.turn.held_files : now_run).push_back(std::move(q));
  return now_run;
}

void dispatch_queued(Runtime& rt, Frame& f, std::vector<action::Queued> queued) {
  for (action::Queued& q : queued) {
    // Handlers, and whatever they queue, see the arrival of the input they handle.
    const input::time::Scope arrival = input::time::scope(q.at);
    if (action::routed(q.action)) {
      rt.take_playground_requests(f.tx);
      if (f.changed || rt.app.dirty) {
        if (rt.turn.settle_request) f.tx.instant = f.tx.settle = true;
        rt.turn.frame_settle |= f.tx.settle;
        rt.capture_flights(f.tx);  // the departing text, from the last build
        rt.capture_keeps(f.tx);
        commit_with(rt, f.tx, uint16_t(f.causes | (rt.app.dirty ? Cause::kDirty : 0) | Cause::kRoute));
        rt.apply_keeps();
        f.causes = 0;
      }
      if (!f.tx.reveals.empty()) {
        rt.drop_scroll_holds();
        for (const auto& r : std::exchange(f.tx.reveals, {})) rt.reveal_row(r, f.tx.instant);
      }
      f.changed = false;
    }
    const size_t kind = q.action.index();
    if (action::report(q.action)) {
      rt.turn.report_change |= rt.run_action(std::move(q.action), f.tx);
    } else if (rt.run_action(std::move(q.action), f.tx)) {
      f.changed = true;
      f.causes |= Cause::kInput;
    }
    rt.run_pick_reads(f.tx);
    if (kind == action::kHover) rt.turn.hover_ran = true;
    // A key's select request lands at once, after a commit that brings in what its handler made,
    // so the next key (a copy, say) already sees it.
    if ((kind == action::kKey || kind == action::kPhysical) && f.tx.select_request) {
      if (f.changed || rt.app.dirty) {
        commit_with(rt, f.tx, uint16_t(f.causes | (rt.app.dirty ? Cause::kDirty : 0)));
        f.causes = 0;
        f.changed = false;
      }
      rt.apply_select_request(*std::exchange(f.tx.select_request, std::nullopt));
    }
  }
}

// Phase 27: a pop-up menu cannot open while the pointer is engaged; the press is cancelled and
// the hover changes that cancelling queued run at once.
void popups_take_pointer(Runtime& rt, Frame& f) {
  frame::TurnState& t = rt.turn;
  const bool engaged = rt.pointer.capture || rt.pointer.secondary_capture || rt.pointer.pending_drag_out;
  if (t.latched.popups.empty() || !engaged) return;
  rt.cancel_pointer();
  for (action::Queued& q : std::exchange(rt.frame_input.actions.entries, {})) {
    if (q.action.index() != action::kHoverChange) {
      rt.frame_input.actions.push_queued(std::move(q));
    } else if (rt.run_action(std::move(q.action), f.tx)) {
      f.changed = true;
      f.causes |= Cause::kInput;
    }
  }
  for (auto& link : std::exchange(f.tx.links, {})) f.links.push_back(std::move(link));
  rt.latch_requests(f.tx);
}

bool any_scroll_moving(const Runtime& rt) {
  return std::any_of(rt.scrolling.states.begin(), rt.scrolling.states.end(), [](const auto& s) { return s.second.in_motion(); });
}

bool some_list_wants_window(Runtime& rt) {
  for (auto& [path, list] : rt.tree.virtual_lists)
    if (rt.wants_window(path, list)) return true;
  return false;
}

void main_commit(Runtime& rt, Frame& f) {
  frame::TurnState& t = rt.turn;
  const bool early = rt.app.dirty || rt.app.layout_dirty || t.settle_request;
  const bool wants_virtual = !early && !f.changed && some_list_wants_window(rt);
  const bool primary = early || f.changed || wants_virtual;
  const bool secondary = t.layout_moved || t.report_change;
  if (primary) {
    t.settle_counter = 0;
  } else if (any_scroll_moving(rt)) {
    t.settle_counter = 0;
    if (!secondary) return;
  } else {
    if (!secondary) return;
    ++t.settle_counter;
  }
  // Nothing but layout can have changed: the commit may lay the committed nodes out again.
  const bool layout_only = !f.changed && !rt.app.dirty && rt.app.layout_dirty;
  if (layout_only) f.tx.relayout_only[t.relayout_mode ? 1 : 0] = true;
  rt.commits.relayout_ok = layout_only;
  if (t.settle_request) f.tx.instant = f.tx.settle = true;
  t.frame_settle = f.tx.settle;
  rt.capture_flights(f.tx);  // the departing text, from the last build
  rt.capture_keeps(f.tx);
  uint16_t causes = f.causes;
  if (rt.app.dirty) causes |= Cause::kDirty;
  if (rt.app.layout_dirty) causes |= Cause::kRelayout;
  if (t.settle_request) causes |= Cause::kSettle;
  if (wants_virtual) causes |= Cause::kVirtual;
  if (t.report_change) causes |= Cause::kLayout;
  if (t.layout_moved) causes |= Cause::kRead;
  commit_with(rt, f.tx, causes);
  f.causes = 0;
  rt.apply_keeps();
}

void trace_calls(Runtime& rt, el::tx::Tx& tx) {
  // The lists are moved out into named values first: a range-for over `*std::exchange(...)` would
  // iterate a temporary optional that is already destroyed.
  if (tx.trace_events) {
    std::vector<std::string> events = std::move(*std::exchange(tx.trace_events, std::nullopt));
    for (std::string& line : events) rt.log_event(std::move(line));
  }
  if (tx.trace_channels) {
    std::vector<el::tx::TraceChannel> channels = std::move(*std::exchange(tx.trace_channels, std::nullopt));
    for (el::tx::TraceChannel& c : channels) {
      if (rt.motion.scene.trace) rt.motion.scene.trace->channel(c.name, el::tx::trace_kind_name(c.kind), c.value);
      if (!rt.tracing.names) continue;
      const auto known = std::find_if(rt.tracing.channels.begin(), rt.tracing.channels.end(),
                                      [&](const el::tx::TraceChannel& entry) { return entry.name == c.name; });
      if (known != rt.tracing.channels.end()) *known = std::move(c);
      else rt.tracing.channels.push_back(std::move(c));
    }
  }
}

uint64_t shaped_so_far(const Runtime& rt) { return rt.text ? rt.text->shaped_layouts() : 0; }

// Phase 2, interaction timing: an interaction built by an earlier frame that then drew nothing
// closes as this frame begins, measured up to its build.
void timing_frame_begins(Runtime& rt) {
  if (!rt.dispatch.timing.on() || !rt.dispatch.timing.hooks.frame_begins) return;
  if (auto record = rt.dispatch.timing.hooks.frame_begins(!rt.frame_input.actions.entries.empty()))
    rt.interaction_finished(std::move(*record));
}

// Phase 46, interaction timing: the frame's build is done, so the interaction its handlers
// opened can close at the next present.
void timing_built(Runtime& rt, uint64_t shaped_before) {
  if (!rt.dispatch.timing.on() || !rt.dispatch.timing.hooks.built) return;
  rt.dispatch.timing.hooks.built(uint32_t(std::min<uint64_t>(shaped_so_far(rt) - shaped_before, UINT32_MAX)));
}

// Phase 4: the font families in use changed: every text measures again.
void follow_fonts(Runtime& rt) {
  if (!rt.text || !rt.text->follow_chosen()) return;
  rt.tree.memo.clear();
  rt.tree.layout.mark_all_dirty();
  rt.app.dirty = rt.app.layout_dirty = true;
}

// Phase 32: watched layout reads are polled while they settle (at most four frames in a row
// without scrolling); a moved read asks for a commit.
void poll_layout_reads(Runtime& rt) {
  frame::TurnState& t = rt.turn;
  t.layout_moved = false;
  if (rt.measure.layout_seen.reads.empty()) return;
  if (any_scroll_moving(rt)) t.settle_counter = 0;
  const auto& seen = rt.measure.layout_seen.seen;
  if (seen.selection && seen.rects.contains(layout_read::SELECTION_LAYOUT_KEY) &&
      layout_read::selection_rects::boxes_moved(*seen.selection, rt.selection_boxes()))
    rt.app.dirty = true;
  if (t.settle_counter <= kSettleReads) t.layout_moved = rt.layout_moved(std::nullopt, std::nullopt, false);
  rt.commits.reads_moved = t.layout_moved;
}

// Phase 33: an element sized from its image's aspect ratio lays out again when a new image
// brings another ratio.
void follow_image_ratios(Runtime& rt) {
  if (!rt.turn.image_aspect_watch) return;
  for (types::Node& n : rt.tree.nodes) {
    if (!n.cold.present() || !n.cold->image_ratio || !n.visual.cold.present()) continue;
    const auto& image = n.visual.cold->image;
    if (!image || !image->pixels) continue;
    const float ratio = flatten::pixel_ratio(*image->pixels);
    if (ratio == *n.cold->image_ratio) continue;  // NaN counts as changed
    rt.paint.ratio_changed.push_back(n.id);
    n.cold.deref_mut().image_ratio = ratio;
  }
  if (!rt.paint.ratio_changed.empty()) rt.app.layout_dirty = true;
}

bool virtual_fill(Runtime& rt) {
  frame::TurnState& t = rt.turn;
  if (some_list_wants_window(rt)) return ++t.virtual_fill <= kVirtualFillFrames;
  t.virtual_fill = 0;
  return false;
}

}  // namespace

int32_t frame::screen_pixel(float point, float scale, int32_t origin) {
  const double scaled = std::round(double(point) * double(scale));
  const double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  const int64_t pixels = std::isnan(scaled) ? 0 : int64_t(std::clamp(scaled, lo, hi));
  return int32_t(std::clamp<int64_t>(pixels + origin, int64_t(lo), int64_t(hi)));
}

void frame::run_commit(Runtime& rt, el::tx::Tx& tx) { rt.commit(tx); }

bool Runtime::frame_step(double dt, double pre, double post) {
  // No input is being handled outside the queued actions; the caller's arrival comes back after.
  const input::time::Scope arrival_scope = input::time::scope(std::nullopt);
  timing_frame_begins(*this);
  follow_fonts(*this);
  Frame f;
  f.tx = std::exchange(frame_input.tx, el::tx::Tx{});
  f.shaped_before = shaped_so_far(*this);
  turn.frame_settle = false;
  turn.hover_ran = false;

  if (clock.start) {
    clock.now = clock_reading();
  } else {
    clock.now += dt;
    video::headless_frame(clock.now);  // audio-only elements follow the virtual clock undrawn
    recorder::headless_frame();  // and simulated recordings after it
  }

  meet_motion_target(*this, pre, post);
  advance_pre(*this, pre);
  turn.post_to_come = double(clock.time_scale) * post;
  turn.loop_clock.offset = turn.post_to_come;
  catch_loops_up();

  const bool due = !clock.timers.empty() && clock.now >= clock.timers.front();
  const bool polled = clock.wake.pending.has_value() && !due;
  clock.wake.frame_polled(due);
  drop_due_wakes(*this);
  fire_hover_delays();
  fire_press_repeat(*this);

  f.changed = poll_model(*this, f, polled);
  if (f.changed) f.causes |= Cause::kPoll;
  // The playground's stage runs its due steps after the poll, before input is dispatched, so
  // the keys they send are routed in this frame.
  if (stage_tick(f.tx)) {
    f.changed = true;
    f.causes |= Cause::kPoll;
  }

  if (turn.commits == 0 && frame_input.actions.holds(action::kWindowFocus)) commit_empty(*this);
  report_visible_rows();

  // A drag-out waits for the platform's drag; a window without one ends it at once.
  cancel_drag_out();
  std::vector<action::Queued> taken = action::order_drag_ends(std::exchange(frame_input.actions.entries, {}),
                                                              std::exchange(pointer.drag_outcomes, {}), pointer.drag_outs_in_flight);
  std::vector<action::Queued> queued = hold_files(*this, std::move(taken), f.changed);
  dispatch_queued(*this, f, std::move(queued));
  // What the actions did to the selection is reported at once, in the frame's transaction.
  for (action::Action& change : selection_changes())
    if (run_action(std::move(change), f.tx)) f.changed = true;
  // Typing into an input lets go of what held the viewports still.
  if (std::exchange(edits.text_edited, false)) drop_scroll_holds();

  for (auto& link : std::exchange(f.tx.links, {})) f.links.push_back(std::move(link));
  latch_requests(f.tx);
  popups_take_pointer(*this, f);

  if (!turn.held_files.empty()) {
    turn.held_last_frame = true;
    frame_input.actions.prepend(std::exchange(turn.held_files, {}));
  }
  schedule_wakes_from(std::exchange(f.tx.wakes, {}), clock.now);
  capture_flights(f.tx);
  if (app.read_layout && caret_moved()) app.dirty = true;
  poll_layout_reads(*this);
  follow_image_ratios(*this);

  main_commit(*this, f);
  frame::carry_out_scroll_requests(*this, f.tx);
  if (app.read_layout && caret_moved()) commit_empty(*this, true);
  // A select request lands after the commit, so texts its handler brought in are there to select.
  if (std::optional<el::tx::SelectRequest> request = std::exchange(f.tx.select_request, std::nullopt))
    apply_select_request(*request);
  // What the commits did to the selection is reported with the next batch of actions.
  for (action::Action& change : selection_changes()) frame_input.actions.push(std::move(change));
  // Hover and press tracks follow the commit, judged against the boxes of the last paint.
  if (paint.built_since_commit || std::equal(paint.painted_ids.begin(), paint.painted_ids.end(), tree.nodes.begin(), tree.nodes.end(),
                                       [](const auto id, const types::Node& n) { return id == n.id; }))
    update_interaction(2);

  const bool live = latch_live_for_frame();
  trace_calls(*this, f.tx);

  const bool settle = turn.frame_settle || f.tx.instant;
  turn.skipped_last_frame = std::exchange(turn.skip_motion_advance, false);
  const bool moving = step_motion(settle, turn.skipped_last_frame ? 0.0 : post);

  const bool fill = virtual_fill(*this);
  if (live) turn.anim_sources |= types::AnimSource::kLive;
  if (clock.time_scale <= 0) turn.anim_sources = 0;
  if (fill) turn.anim_sources |= types::AnimSource::kVirtualFill;
  const bool result = fill || ((live || moving) && clock.time_scale > 0);
  turn.animating = result;
  timing_built(*this, f.shaped_before);

  if (!f.links.empty()) open_links(std::move(f.links));
  if (turn.on_step) turn.on_step({clock.now, clock.motion, turn.commits, turn.causes, turn.anim_sources, result, clock.timers});
  return result;
}

}  // namespace vorn::runtime
