// The motion half of a frame: the rest of the interval goes to the motion clock, the scene
// advances, finished group fades land, leaving nodes nobody can see are unmounted, and the turn
// learns why the window must draw again.
#include <algorithm>

#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime {

namespace {

// Departed nodes were removed: launched elements that left are forgotten, the paint order and
// the live subscriptions follow the shorter node list.
void after_departures(Runtime& rt) {
  std::erase_if(rt.flights.travel_rects, [&](const auto& e) { return !rt.tree.node_index.contains(e.first); });
  rt.flights.launches.keep(rt.flights.travel_rects);
  rt.forget_unlisted_painted();
  const bool any_layered = std::find(rt.paint.layered.begin(), rt.paint.layered.end(), true) != rt.paint.layered.end();
  if (!rt.paint.order.empty() || !rt.flights.travel_rects.empty() || any_layered) rt.update_layer_paint_order();
  rt.subscribe_live();
}

}  // namespace

bool Runtime::step_motion(bool settle, double post) {
  turn.post_to_come = 0;
  const double s = clock.time_scale > 0 ? double(clock.time_scale) * post : 0.0;
  clock.motion += s;
  turn.loop_clock.offset = 0;
  motion.scene.set_time(clock.motion);
  turn.frame_motion = turn.pending_pre + float(s);
  turn.pending_pre = 0;
  turn.last_post = s;

  land_launches();
  uint16_t why = 0;
  if (step_growth(float(s))) why |= types::AnimSource::kGrowth;
  step_scroll(float(s));
  motion.scene.frame();  // ticks the store and presents every node that moved, for the paint pass
  land_group_fades();

  unmount_unseen_exits();
  if (turn.prune_exited && turn.prune_exited(*this)) after_departures(*this);
  build_exit_mask();
  paint.instant_frame = settle;
  paint.repaint_request = false;
  bool painted_change = build();
  painted_change |= follow_after_paint();
  reports.queued = false;
  if (reports.layout_watched || !reports.memories.drawn.empty()) report_drawn();
  if (reports.layout_watched || !reports.memories.visible.empty()) report_visible();
  turn.exit_mask.reset();
  record_rewind();       // what the builds drew, before the flights are added
  draw_text_flights();  // above everything the builds wrote

  if (motion.scene.store.running()) why |= types::AnimSource::kTracks;
  if (paint.repaint_request) why |= types::AnimSource::kScaleSettle;
  if (std::any_of(scrolling.states.begin(), scrolling.states.end(), [](const auto& st) { return st.second.in_motion(); }))
    why |= types::AnimSource::kScroll;
  if (!flights.text.empty()) why |= types::AnimSource::kTextFlight;
  turn.anim_sources = why;
  return why != 0 || painted_change || reports.queued;
}

}  // namespace vorn::runtime
