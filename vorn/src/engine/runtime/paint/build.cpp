// The paint pass driver: once a frame, after the motion scene has been stepped, the flat node list
// and the animated values become the frame's paint outputs. Set-up empties and sizes every output
// (keeping allocations), the walk runs each node through the steps of steps.h, and the steps
// after the walk close what is open and leave the frame's results in the runtime.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <span>

#include "vorn/src/engine/runtime/paint/pin.h"
#include "vorn/src/engine/runtime/paint/steps.h"
#include "vorn/src/text/engine/text_system.h"
#include "vorn/src/core/diagnostics/interaction.h"
#include "vorn/src/core/diagnostics/perf_warn_budget.h"

namespace vorn::runtime {

namespace {

using paint::Pass;

// Empties every frame output and sizes the per-node lists to `n` (set-up steps 3 to 8).
void reset_outputs(Runtime& rt, size_t n) {
  rt.output.instances.clear();
  rt.paint.instance_springs.clear();
  rt.paint.content_side.clear();
  rt.paint.surface_draws.clear();
  paint::reset_layer_outputs(rt);
  paint::reset_regions(rt);
  rt.paint.loops_running = rt.paint.still_settling = rt.paint.video_changed = false;
  rt.paint.wake.reset();
  rt.paint.turns.clear();
  rt.paint.turned_rects.clear();
  rt.paint.inherited.assign(n, types::Inh{});
  rt.drawn.boxes.assign(n, {});
  rt.drawn.scales.assign(n, 1.0f);
  rt.drawn.drew.assign(n, 0);
  rt.drawn.opacity.assign(n, 0.0f);
  rt.paint.growth_shifts.assign(n, 0.0f);
  rt.paint.height_overrides.assign(n, -1.0f);
  rt.paint.growth_cuts.assign(n, -1.0f);
  rt.paint.lifted_rows.clear();
  if (rt.paint.sticky_present && n > 0) {
    rt.paint.sticky_offsets.assign(n, 0.0f);
    constexpr float inf = std::numeric_limits<float>::infinity();
    rt.paint.sticky_ranges.assign(n, {-inf, inf, -inf, inf, -inf, inf, -inf, inf});
  } else {
    rt.paint.sticky_offsets.clear();
    rt.paint.sticky_ranges.clear();
  }
  rt.paint.ime_area.reset();
}

// The clock video frames are pulled for: virtual seconds in headless runs, else the moment the
// frame is due on screen.
native_surface::FrameClock frame_clock(const Runtime& rt) {
  if (!rt.clock.start) return rt.clock.now;
  const auto reading = std::chrono::steady_clock::now();
  if (rt.turn.frame_instant == std::chrono::steady_clock::time_point{}) return reading;
  return std::max(reading, rt.turn.frame_instant);
}

// New virtual-list rows that lie outside what their list shows are presented at once, without
// an entrance.
void enter_rows_out_of_view(Runtime& rt, const Pass& pass) {
  std::vector<vorn_motion::props::NodeId> hidden;
  for (auto& [path, list] : rt.tree.virtual_lists) {
    if (list.entered_keys.empty()) continue;
    auto keys = std::move(list.entered_keys);
    list.entered_keys.clear();
    for (const std::string& k : keys) {
      const auto id = rt.tree.node_ids.find(path + "/" + k);
      if (id == rt.tree.node_ids.end()) continue;
      const auto at = rt.tree.node_index.find(id->second);
      if (at == rt.tree.node_index.end() || at->second >= rt.drawn.boxes.size()) continue;
      const size_t i = at->second;
      const auto [x, y, w, h] = rt.drawn.boxes[i];
      auto clip = turn::screen_clip_of(rt.tree.nodes[i].parent, rt.paint.inherited, rt.paint.turns);
      for (float& c : clip) c /= pass.s;
      const float right = std::min({x + w, clip[2], pass.window[0]});
      const float left = std::max({x, clip[0], 0.0f});
      const float bottom = std::min({y + h, clip[3], pass.window[1]});
      const float top = std::max({y, clip[1], 0.0f});
      const bool visible = right > left && bottom > top;
      if (!visible) hidden.push_back(id->second);
    }
  }
  for (const auto id : hidden) rt.motion.scene.enter_now(id);
}

}  // namespace

void Runtime::forget_painted(vorn_motion::props::NodeId id) {
  paint.scale_watch.erase(id);
  paint.snap_states.erase(id);
}

void Runtime::forget_unlisted_painted() {
  absl::erase_if(paint.scale_watch, [&](const auto& e) { return !tree.node_index.contains(e.first); });
  absl::erase_if(paint.snap_states, [&](const auto& e) { return !tree.node_index.contains(e.first); });
}

bool Runtime::build() {
  // Set-up.
  const auto budget = diagnostics::perf_warn::budget::budget();
  const bool timed = budget || diagnostics::interaction::ACTIVE;
  const auto started = timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};

  Pass pass;
  pass.s = window.pixel_scale;
  // Kept subtree outputs hold only within the commit they were walked in.
  if (paint.replays_commit != commits.count) {
    paint.replays.clear();
    paint.replays_commit = commits.count;
  }
  output.instances.clear();
  if (output.filtered_icons) output.filtered_icons->clear();
  // The flights' captured glyphs are drawn after the pass from the pages they were rasterised
  // into, so the atlas keeps those pages whatever this frame rasterises.
  uint32_t pinned = 0;
  for (const flight::TextFlight& f : flights.text) pinned = paint::pin_pages(f.glyphs, pinned);
  text->begin_frame_pinned(pinned);
  const size_t n = tree.nodes.size();
  pass.n = n;
  reset_outputs(*this, n);
  pass.frame_clock = frame_clock(*this);
  pass.selection = selection_ranges();
  pass.motion_clock = clock.motion;
  pass.window = window.viewport;
  pass.window_px = {window.viewport[0] * pass.s, window.viewport[1] * pass.s};
  pass.scopes = std::move(paint.scope_stack);
  pass.scopes.clear();
  pass.hover_groups = paint.hover_groups;
  pass.cached_layers = paint.cached_layers;
  pass.sticky = paint.sticky_present;

  paint::pre_pass(*this, pass);
  paint::place_growth_rows(*this, pass);
  pass.order = paint.order;
  pass.follow_order = paint.order.size() == n && paint::follows_paint_order(*this, pass);
  if (output.paint_positions) {
    output.paint_positions->assign(n, 0);
    for (size_t k = 0; k < n; ++k) {
      const size_t i = pass.node_at(k);
      if (i < n) (*output.paint_positions)[i] = uint32_t(k);
    }
  }
  pass.default_ring_owner = paint::default_ring_owner(*this);
  paint.glides.begin_frame(pass.window_px, pass.motion_clock);

  // The walk.
  const std::span<const paint::Step> steps(paint::kSteps);
  const auto run = [&](std::span<const paint::Step> some, paint::NodeWork& w) {
    for (const paint::Step step : some) {
      step(*this, pass, w);
      if (w.skip) return;
    }
  };
  for (size_t i = 0; i < n; ++i) {
    paint::NodeWork w;
    w.position = pass.at = i;
    run(steps.first(paint::kEntrySteps), w);
    if (w.skip) continue;
    run(w.inh.skip_own_paint ? std::span<const paint::Step>(paint::kUnpaintedSteps) : steps.subspan(paint::kEntrySteps), w);
    if (pass.recording) paint::note_walked(*this, pass, w);
    if (w.cached_layer && w.group_layer && paint.open_cache.state == cache_layer::State::Reuse && paint.open_cache.node == w.index)
      i += paint::reuse_subtree(*this, pass, w);
  }
  pass.at = n;

  // After the walk.
  paint::close_all(*this, pass);
  const size_t queued = frame_input.actions.entries.size();
  // Hover follows what this frame drew; the hover and press tracks start toward it.
  bool updated = false;
  if (pointer.position) updated = update_interaction(refresh_hover((*pointer.position)[0], (*pointer.position)[1]) ? 1 : 0);
  paint::help_after_walk(*this, pass);
  paint.scope_stack = std::move(pass.scopes);
  paint.built_since_commit = true;
  enter_rows_out_of_view(*this, pass);

  paint.painted_ids.clear();
  for (const auto& node : tree.nodes) paint.painted_ids.push_back(node.id);
  if (pass.video_fingerprint != paint.last_video_fingerprint) {
    paint.last_video_fingerprint = pass.video_fingerprint;
    app.dirty = true;
    paint.video_changed = true;
  }
  paint.glyph_count = pass.glyphs;
  paint.shortest_tick = pass.shortest_tick;
  drawn.current = true;

  if (timed) {
    const double ms = diagnostics::perf_warn::budget::elapsed_ms(started);
    if (diagnostics::perf_warn::budget::budget()) diagnostics::perf_warn::budget::add(4, ms);
    if (diagnostics::interaction::ACTIVE) diagnostics::interaction::add(4, ms);
  }
  return updated || frame_input.actions.entries.size() > queued;
}

}  // namespace vorn::runtime
