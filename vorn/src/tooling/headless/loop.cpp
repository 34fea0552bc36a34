#include "vorn/src/tooling/headless/loop.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <unistd.h>
#include <variant>

#include "base/src/exit_cleanup.h"
#include "base/src/quoted.h"
#include "vorn/src/app/desktop/displays.h"
#include "vorn/src/services/frame_timing/present_time.h"
#include "vorn/src/window/keycaps/overlay.h"
#include "vorn/src/core/motion_rules/check.h"
#include "vorn/src/engine/motion_gate/gate.h"
#include "vorn/src/engine/motion_gate/sampler.h"
#include "vorn/src/services/platform/ready_signal.h"
#include "vorn/src/render/renderer/gpu.h"
#include "vorn/src/render/renderer/offscreen.h"
#include "vorn/src/render/renderer/png.h"
#include "vorn/src/render/renderer/renderer.h"
#include "vorn/src/render/renderer/surface_alpha.h"
#include "vorn/src/engine/runtime/commit/elements/elements.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/tooling/headless/crop.h"
#include "vorn/src/tooling/headless/frame_seam.h"
#include "vorn/src/tooling/headless/keycap_feed.h"
#include "vorn/src/tooling/headless/synthetic_input.h"
#include "vorn/src/tooling/headless/readback.h"
#include "vorn/src/tooling/headless/size_follow.h"
#include "vorn/src/tooling/headless/stats.h"
#include "vorn/src/tooling/script/headless_run.h"
#include "vorn/src/tooling/interaction/gate.h"
#include "vorn/src/tooling/interaction/install.h"
#include "vorn/src/tooling/trace/trace.h"
#include "vorn/src/tooling/trace/tree.h"
#include "vorn/src/core/dev_options/numbers.h"

namespace vorn::tooling::headless {

namespace {

using args::die;

// What to do with one captured frame.
struct Shot {
  std::uint64_t frame = 0;
  bool dump = false, video = false, snapshot = false;
};

double ms_since(Clock::time_point from) {
  return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// The instant of a moment `t` seconds into the run's virtual timeline.
frame::Instant virtual_instant(double t) {
  return frame::Instant{} + std::chrono::duration_cast<frame::Instant::duration>(std::chrono::duration<double>(t));
}

bool acts_at_pointer(const Kind& kind) {
  return std::holds_alternative<kind::Scroll>(kind) || std::holds_alternative<kind::Fling>(kind) ||
         std::holds_alternative<kind::Wheel>(kind) || std::holds_alternative<kind::Magnify>(kind) ||
         std::holds_alternative<kind::Rotate>(kind) || std::holds_alternative<kind::SmartMagnify>(kind);
}

class Run {
 public:
  explicit Run(LoopParts parts)
      : p_(std::move(parts)), rt_(*p_.runtime), tl_(p_.timeline), size_(p_.min_size, p_.max_size) {}

  void go() {
    set_up();
    const auto loop_start = Clock::now();
    first_frame();
    std::uint64_t previous = 0;
    for (std::uint64_t i = 0; i <= tl_.last_frame;) {
      const bool busy = frame(i, i - previous);
      previous = i;
      i = busy ? i + 1 : next_needed_frame(i);
    }
    const double loop_seconds = std::chrono::duration<double>(Clock::now() - loop_start).count();
    finish(loop_seconds);
  }

 private:
  // ---- set-up -----------------------------------------------------------------------------------

  void set_up() {
    headless_run::publish(headless_run::describe(p_.events, p_.args.script, tl_, p_.viewport, p_.scale));
    // A headless run times interactions only when asked to; the decision stands for the run.
    if (interaction::gate::headless()) interaction::install(rt_);
    frame_seam::set_transparent(rt_, p_.transparent);
    rt_.output.custom_render = p_.render_hook != nullptr;
    if (p_.args.scroll_bars) frame_seam::show_scroll_bars(rt_, static_cast<std::uint8_t>(*p_.args.scroll_bars));
    frame_seam::set_fit_height(rt_, p_.fit_height);
    if (p_.fit_height) fit_content();
    desktop_.emplace(tooling::desktop(p_.args, p_.script ? &*p_.script : nullptr));
    std::optional<desktop::displays::PixelPoint> position;
    if (p_.position) position = desktop::displays::PixelPoint{(*p_.position)[0], (*p_.position)[1]};
    const auto opened = desktop_->open_at(position, rt_.window.viewport[0], rt_.window.viewport[1]);
    frame_seam::set_window_origin(rt_, opened.x, opened.y);
    resize_base_ = rt_.window.viewport;

    const auto gpu_start = Clock::now();
    const std::uint32_t features = p_.render_hook ? p_.render_hook->features() : 0;
    auto gpu = render::Gpu::try_with_features(render::Gpu::instance_for(features), nullptr, features);
    if (!gpu) die(gpu.error());
    gpu_.emplace(std::move(*gpu));
    srgb_blend_ = frame_seam::srgb_blend(rt_);
    renderer_ = std::make_unique<render::Renderer>(gpu_->device, target_format());
    make_targets();
    ring_ = std::make_unique<record::Readback<Shot>>(gpu_->device, target_);
    gpu_init_ms_ = ms_since(gpu_start);
    if (p_.args.keys || p_.args.pointer) {
      keycaps_.emplace(p_.args.keys, p_.args.keys_theme, p_.args.pointer, rt_.window.viewport[0], rt_.window.viewport[1], p_.scale);
      keycap_renderer_ = std::make_unique<render::Renderer>(gpu_->device, target_format());
    }

    for (const args::Crop& c : p_.args.crops) {
      strip_regions_.push_back(crop::PixelRect{pixels_of(c.x, p_.scale), pixels_of(c.y, p_.scale),
                                               pixels_of(c.width, p_.scale), pixels_of(c.height, p_.scale)});
    }
    if (p_.frame_report) {
      // Reports made "now" are made at the frame's virtual time.
      reports_.emplace(std::move(p_.frame_report), std::make_shared<const std::string>("main"),
                       [this] { return clock_.last(); });
      if (std::isfinite(tl_.fps) && tl_.fps > 0) reports_->refresh_rate = tl_.fps;
    }
    if (p_.args.trace) {
      trace_ = trace::Trace::open(*p_.args.trace, rt_.window.viewport[0], rt_.window.viewport[1], tl_.fps, p_.scale);
      trace_->all = p_.args.trace_all;
      rt_.tracing.names.emplace();  // the runtime collects its trace events and channels for the lines
      rt_.motion.scene.store.retargets.emplace();
    }
    // The motion gate: its value is the findings file, and a value set but empty still asks.
    if (const char* findings = std::getenv("VORN_MOTION_GATE")) {
      gate_path_ = findings;
      gate_ = std::make_unique<motion_gate::Sampler>(rt_, tl_.fps);
      // For tests: the recording too, as motion-gate-probe reads it.
      if (const char* recording = std::getenv("MOTION_GATE_RECORDING")) {
        gate_recording_path_ = recording;
        gate_->keep_paint_lists = true;
      }
    }
    // Duplicate-key diagnostics go into the tree's warnings rather than onto standard error.
    if (p_.args.tree) rt_.commits.warnings.emplace();
    gap_ = static_cast<std::uint32_t>(std::max(0.0f, 4 * p_.scale));
    if (p_.args.strip) {
      const std::uint64_t every = std::max<std::uint64_t>(p_.args.every, 1);
      const std::uint64_t tiles = (tl_.frames + every - 1) / every;
      if (auto refused = strip::too_large(*p_.args.strip, p_.pixel_width, p_.pixel_height, strip_regions_, gap_,
                                          p_.args.cols, tiles)) {
        die(*refused);
      }
    }
  }

  // A window that fits its content starts as tall as the content, within the window's bounds.
  void fit_content() {
    float h = frame_seam::content_height(rt_);
    if (!std::isnan(p_.min_size[1])) h = std::max(h, p_.min_size[1]);
    if (p_.max_size && !std::isnan((*p_.max_size)[1])) h = std::min(h, (*p_.max_size)[1]);
    frame_seam::drop_content_height(rt_, h);  // no window-frame animation runs yet: the frame is at rest
    frame_seam::change_viewport(rt_, rt_.window.viewport[0], h, p_.scale);
  }

  // Blending in sRGB-encoded values wants a target that stores them as they are; otherwise the
  // target encodes linear values on write.
  gpu::TextureFormat target_format() const {
    return srgb_blend_ ? gpu::TextureFormat::Rgba8Unorm : gpu::TextureFormat::Rgba8UnormSrgb;
  }

  // The offscreen target, and for a transparent window the premultiplied surface drawn first
  // and turned into straight alpha in the target.
  void make_targets() {
    const gpu::TextureFormat format = target_format();
    auto target = render::Offscreen::try_with_format(gpu_->device, p_.pixel_width, p_.pixel_height, format);
    if (!target) die(target.error());
    target_ = std::move(*target);
    if (p_.transparent) alpha_.emplace(gpu_->device, format, p_.pixel_width, p_.pixel_height);
  }

  // The view switched between blending in sRGB and in linear values: the format follows. Frames
  // already captured were copied out of the old target when their encoders were submitted.
  void follow_blend() {
    if (frame_seam::srgb_blend(rt_) == srgb_blend_) return;
    srgb_blend_ = !srgb_blend_;
    renderer_->set_format(gpu_->device, target_format());
    if (keycap_renderer_) keycap_renderer_->set_format(gpu_->device, target_format());
    make_targets();
  }

  // A first event at time 0 meets a view that has been built once.
  void first_frame() {
    auto first = std::find_if(p_.events.begin(), p_.events.end(),
                              [](const Ev& e) { return !std::holds_alternative<kind::Mark>(e.kind); });
    if (first == p_.events.end() || first->t > 1e-9) return;
    pending_place_ = drain();
    frame_seam::frame_step(rt_, clock_, virtual_instant(0), 0);
    frame_seam::open_popups(rt_);
  }

  // ---- one frame --------------------------------------------------------------------------------

  // Frame `i`, `steps` frame durations after the one before it; false when it was at rest: it
  // needed no drawing, and neither script input, a queued window move nor a placement arrived.
  bool frame(std::uint64_t i, std::uint64_t steps) {
    const auto frame_start = Clock::now();
    const double t = double(i) * tl_.dt;
    // The frames at rest jumped over pass in one step of their own, so that this frame's input
    // and changes meet one frame duration, as in a run that drew every frame.
    if (steps > 1) frame_seam::frame_step(rt_, clock_, virtual_instant(t - tl_.dt), double(steps - 1) * tl_.dt);
    const std::size_t events_before = next_event_;
    apply_events(t);
    auto drained = drain();
    size_.take(rt_, t);
    const bool sized = i > 0 && follow_size_animation(t);
    const frame::Instant at = virtual_instant(t);
    if (gate_) rt_.commits.frame_events = 0;  // the sampler reads this frame's events only
    bool drew = frame_seam::frame_step(rt_, clock_, at, i == 0 ? 0 : tl_.dt);
    frame_seam::open_popups(rt_);
    // A size asked during the frame was asked at the frame's own time: its way starts here, as
    // one asked before the frame does, so its first step shows on the next frame.
    size_.take(rt_, t);
    const bool placed = place(i, t, drained);
    follow_blend();
    const auto paint_start = Clock::now();

    auto encoder = gpu_->device.create_command_encoder("headless frame");
    const gpu::TextureView& draw_target = alpha_ ? alpha_->view() : target_.view;
    if (p_.render_hook) {
      p_.render_hook->render(app::RenderFrame{*gpu_, encoder, draw_target, target_format(), p_.pixel_width,
                                              p_.pixel_height, i == 0 ? 0 : tl_.dt, ms_since(frame_start), *renderer_,
                                              rt_});
      drew = drew || p_.render_hook->animating();
    } else {
      frame_seam::prepare_paint(rt_, *renderer_, gpu_->device, gpu_->queue, p_.pixel_width, p_.pixel_height);
      renderer_->draw(encoder, draw_target, frame_seam::clear_color(rt_));
    }
    // The keycaps move on their own clock: every frame of a run that shows them is drawn. A
    // window whose size is on its way draws every frame of the way.
    const bool busy = drew || sized || size_.running() || placed || moved_ || next_event_ != events_before || keycaps_;
    moved_ = false;
    if (alpha_) alpha_->draw(encoder, target_.view);
    if (keycaps_) draw_keycaps(encoder, t);

    const std::uint64_t l = tl_.start_frame, u = tl_.frames;
    const bool in_range = i >= l && i - l < u;
    Shot shot{i, false, false, false};
    shot.dump = in_range && (p_.args.out || p_.args.strip) && (i - l) % std::max<std::uint64_t>(p_.args.every, 1) == 0;
    shot.video = in_range && p_.args.video;
    shot.snapshot = p_.args.snap && i == tl_.at_frame;
    const bool first_pixels = p_.args.first_pixels && i == 0;
    if (shot.snapshot) {
      snap_crop_ = crop::snap_rect_of(listed_elements(), p_.args, p_.pixel_width, p_.pixel_height, p_.scale);
    }
    const bool capture = shot.dump || shot.video || shot.snapshot || first_pixels;
    if (capture) {
      for (auto& [tag, pixels] : ring_->make_room(gpu_->device)) write(tag, std::move(pixels));
      ring_->copy(encoder, target_, shot);
    }
    renderer_->submit(gpu_->queue, encoder);
    present(at, ms_since(paint_start));
    if (capture) ring_->submitted();
    // The window's first frame is on its way: a launcher waiting for it may go on. Only the
    // process's first call writes the marker; it goes away when the process ends.
    if (i == 0) platform::ready_signal::ready();

    const double ms = ms_since(frame_start);
    // A hook's frame is finished before the next one starts on the GPU it shares.
    if (p_.render_hook) gpu_->device.poll(gpu::PollType{true, std::nullopt, std::nullopt});
    if (trace_) trace_->frame_timed(rt_, {}, t * 1000, ms);
    if (gate_) gate_->frame(rt_, drew);
    if (i == 0) first_frame_ms_ = ms;
    all_ms_.push_back(ms);
    if (i > 0) (drew ? animating_ms_ : resting_ms_).push_back(ms);

    if (first_pixels) {
      const auto wait_start = Clock::now();
      auto frames = ring_->finish(gpu_->device);
      nlohmann::ordered_json report;
      report["headless_ms"] = ms_since(p_.started);
      report["state_ms"] = std::chrono::duration<double, std::milli>(p_.state_done - p_.started).count();
      report["runtime_ms"] = std::chrono::duration<double, std::milli>(p_.runtime_done - p_.state_done).count();
      report["gpu_init_ms"] = gpu_init_ms_;
      report["frame_cpu_ms"] = first_frame_ms_;
      report["readback_ms"] = ms_since(wait_start);
      report["pixel_bytes"] = frames.empty() ? 0 : frames.back().second.size();
      std::printf("vorn-first-pixels %s\n", report.dump().c_str());
      std::fflush(stdout);
      for (auto& [tag, pixels] : frames) write(tag, std::move(pixels));
    } else if (capture) {
      for (auto& [tag, pixels] : ring_->ready(gpu_->device)) write(tag, std::move(pixels));
    }
    if (i == tl_.at_frame) {
      if (p_.at_snapshot) p_.at_snapshot(rt_);
      if (p_.args.tree) write_tree(t);
      chrome_check();
    }
    return busy;
  }

  // After a frame at rest, the next frame that can differ from it or is wanted: the next frame
  // written, the snapshot's, the next script event's or the one the runtime asked to be woken
  // for. Virtual time moves there in one step, so a time far ahead costs a few frames, not one
  // per frame duration; a view that asks to be woken often is still drawn at each wake.
  std::uint64_t next_needed_frame(std::uint64_t i) const {
    const std::uint64_t from = i + 1;
    if (trace_ || gate_) return from;  // a trace has a line, and the gate a sample, for every frame
    const bool in_range = tl_.frames > 0 && from >= tl_.start_frame && from - tl_.start_frame < tl_.frames;
    if (in_range) return from;
    std::uint64_t next = tl_.last_frame;
    if (tl_.frames > 0 && tl_.start_frame > i) next = std::min(next, tl_.start_frame);
    if (tl_.at_frame > i) next = std::min(next, tl_.at_frame);
    if (next_event_ < p_.events.size()) next = std::min(next, first_frame_at(p_.events[next_event_].t));
    if (const auto wake = frame_seam::next_wake(rt_)) next = std::min(next, first_frame_at(*wake));
    return std::max(next, from);
  }

  // The first frame whose time reaches `t`, as `apply_events` counts it.
  std::uint64_t first_frame_at(double t) const {
    if (!(t > 1e-9)) return 0;
    std::uint64_t k = numbers::count(std::ceil((t - 1e-9) / tl_.dt));
    while (k > 0 && double(k - 1) * tl_.dt + 1e-9 >= t) --k;
    while (double(k) * tl_.dt + 1e-9 < t && k < tl_.last_frame) ++k;
    return k;
  }

  // The frame goes to the screen as a window host's would: its drawable is numbered, shown at the
  // frame's virtual time, and the frame reports hear of it with the CPU time spent painting it.
  void present(frame::Instant at, double paint_ms) {
    presents_.presented(presents_.acquire(), at);
    // Timed input is measured on the wall clock: the frame counts as presented when it is drawn.
    rt_.interaction_presented(Clock::now(), std::nullopt);
    presented_.clear();
    presents_.take(presented_);
    if (!reports_) return;
    for (const auto& [drawable, shown] : presented_) reports_->drawn(shown, at, at, paint_ms);
  }

  void apply_events(double t) {
    while (next_event_ < p_.events.size() && p_.events[next_event_].t <= t + 1e-9) {
      const Ev& ev = p_.events[next_event_++];
      if (gate_ && !std::holds_alternative<kind::Mark>(ev.kind)) gate_->input("script");
      const std::array<float, 2> at = position_of(ev);
      if (keycaps_) feed_keycaps(*keycaps_, ev, t, at);
      apply(ev, at);
    }
  }

  // The keycaps' own paint list over the finished frame, loading its pixels rather than clearing.
  void draw_keycaps(gpu::CommandEncoder& encoder, double t) {
    const bool dark = runtime::elements::backdrop_dark(rt_).value_or(rt_.window.dark);
    runtime::Runtime& overlay = keycaps_->frame(dark, t, tl_.dt);
    if (!frame_seam::prepare_paint(overlay, *keycap_renderer_, gpu_->device, gpu_->queue, p_.pixel_width,
                                   p_.pixel_height))
      return;
    keycap_renderer_->draw_load(encoder, target_.view, render::DrawLoad{false, {0, 0, 0, 0}}, std::nullopt);
  }

  std::array<float, 2> position_of(const Ev& ev) {
    if (const auto* point = std::get_if<target::Point>(&ev.target)) return {point->x, point->y};
    if (const auto* element = std::get_if<target::Element>(&ev.target)) {
      if (auto centre = frame_seam::find(rt_, element->key)) return *centre;
      die("script: no element with key " + vorn::quoted(element->key));
    }
    if (acts_at_pointer(ev.kind)) return frame_seam::pointer(rt_).value_or(std::array<float, 2>{0, 0});
    const auto& offset = std::get<target::Offset>(ev.target);
    return {anchor_[0] + offset.dx, anchor_[1] + offset.dy};
  }

  void apply(const Ev& ev, std::array<float, 2> at) {
    std::visit(
        [&]<class K>(const K& k) {
          if constexpr (std::is_same_v<K, kind::Mark>) {
          } else if constexpr (std::is_same_v<K, kind::Focus>) {
            if (p_.focus) p_.focus(k.focused);
            frame_seam::window_focus(rt_, k.focused);
          } else if constexpr (std::is_same_v<K, kind::Reopen>) {
            if (p_.reopen) p_.reopen();
          } else if constexpr (std::is_same_v<K, kind::Menu>) {
            if (auto error = p_.menu(k.id)) die("script menu: " + *error);
          } else if constexpr (std::is_same_v<K, kind::Shortcut>) {
            if (!p_.shortcut) {
              if (auto error = deliver(rt_, ev, at)) die("script shortcut: " + *error);
            } else if (auto error = p_.shortcut(k.chord)) {
              // A chord nobody declared is a mistake in the script, as an unknown menu item is.
              die("script shortcut: " + *error);
            }
          } else if constexpr (std::is_same_v<K, kind::MenuPick>) {
            if (auto error = frame_seam::resolve_popup(rt_, k.id)) die("script pop-up menu: " + *error);
          } else if constexpr (std::is_same_v<K, kind::Resize>) {
            resize(k.dw, k.dh);
          } else {
            // A press becomes the anchor of later offsets.
            if constexpr (std::is_same_v<K, kind::PrimaryDown> || std::is_same_v<K, kind::SecondaryDown> ||
                          std::is_same_v<K, kind::OtherDown>)
              anchor_ = at;
            if (auto error = deliver(rt_, ev, at)) die("script file dialog: " + *error);
          }
        },
        ev.kind);
  }

  // Resizes count from the gesture's start: a (0, 0) resize starts a new gesture. A window that
  // fits its content and is sized from outside lets go of the height its content asked for; no
  // window-frame animation runs, so its frame is at rest.
  void resize(float dw, float dh) {
    if (dw == 0 && dh == 0) resize_base_ = rt_.window.viewport;
    const float w = std::max(resize_base_[0] + dw, 1.0f), h = std::max(resize_base_[1] + dh, 1.0f);
    frame_seam::drop_content_height(rt_, h);
    frame_seam::change_viewport(rt_, w, h, p_.scale);
  }

  // Moves a running size animation to `t`; true when the size changed.
  bool follow_size_animation(double t) {
    const std::optional<std::array<float, 2>> size = size_.at(t, rt_.window.viewport, p_.scale);
    if (!size) return false;
    frame_seam::change_viewport(rt_, (*size)[0], (*size)[1], p_.scale);
    return true;
  }

  // Runs the application's queued updates and moves the window where it asked; returns the
  // queued placement.
  std::optional<windows::PlaceRequest> drain() {
    if (!p_.drain) return std::nullopt;
    Drained queued = p_.drain();
    if (queued.position) {
      moved_ = true;
      const auto at = desktop_->to_points((*queued.position)[0], (*queued.position)[1]);
      frame_seam::set_window_origin(rt_, at[0], at[1]);  // reports rectangles when it moved
    }
    return std::move(queued.place);
  }

  // True when the window was placed.
  bool place(std::uint64_t i, double t, std::optional<windows::PlaceRequest> drained) {
    std::optional<windows::PlaceRequest> request = p_.take_place ? p_.take_place() : std::nullopt;
    if (!request) request = std::move(drained);
    if (!request && i == 0) request = std::move(pending_place_);
    if (i == 0) pending_place_.reset();
    if (!request) return false;
    const auto placed = desktop_->place(*request, rt_.window.viewport[0], rt_.window.viewport[1]);
    frame_seam::set_window_origin(rt_, placed.x, placed.y);
    nlohmann::ordered_json record;
    record["t"] = t;
    record["display"] = placed.display;
    record["frame"] = {placed.x, placed.y, placed.width, placed.height};
    std::printf("vorn-placed %s\n", record.dump().c_str());
    last_placement_ = record;
    return true;
  }

  std::vector<crop::Element> listed_elements() {
    std::vector<crop::Element> out;
    for (auto& e : frame_seam::elements(rt_)) out.push_back({e.path, e.key, e.x, e.y, e.w, e.h, e.exiting, e.parent});
    return out;
  }

  // ---- outputs ----------------------------------------------------------------------------------

  void write(const Shot& shot, std::vector<std::uint8_t> pixels) {
    if (p_.args.chrome) {
      if (auto lights = p_.chrome.traffic_light_rects()) {
        paint_traffic_lights(pixels, p_.pixel_width, p_.pixel_height, *lights, p_.scale);
      }
    }
    if (shot.dump) {
      if (p_.args.strip) {
        auto tile = strip::tile(pixels, p_.pixel_width, p_.pixel_height, strip_regions_, gap_);
        if (!tile) die(tile.error());
        tiles_.push_back(std::move(*tile));
      }
      if (p_.args.out) {
        const auto name = fmt::format("frame_{:04}.png", shot.frame - tl_.start_frame);
        const bool later = shot.snapshot || shot.video;
        if (auto queued = p_.writer->png(std::filesystem::path(*p_.args.out) / name, record::pass_on(pixels, later));
            !queued) {
          die(queued.error());
        }
      }
    }
    if (shot.snapshot) {
      if (snap_crop_) {
        auto cut = crop::crop(pixels, p_.pixel_width, *snap_crop_);
        auto written = render::write_png(*p_.args.snap, snap_crop_->w, snap_crop_->h, cut);
        if (!written) die(written.error().message);
      } else if (auto queued = p_.writer->png(*p_.args.snap, record::pass_on(pixels, shot.video)); !queued) {
        die(queued.error());
      }
    }
    if (shot.video) {
      ++video_frames_;
      if (auto sent = p_.writer->frame(std::move(pixels)); !sent) die(sent.error());
    }
  }

  // The element tree at time `t`, with the window's placement when the run has one.
  void write_tree(double t) {
    nlohmann::ordered_json tree = trace::tree_json(rt_, t);
    if (last_placement_) tree["placed"] = *last_placement_;
    if (auto written = trace::write_tree_file(*p_.args.tree, tree); !written) die("vorn: --tree: " + written.error());
  }

  void chrome_check() {
    if (!p_.args.chrome) return;
    const auto lights = p_.chrome.traffic_light_rects();
    if (!lights) return;
    const float left = (*lights)[0].x - 4, top = (*lights)[0].y - 4;
    const float right = (*lights)[2].x + (*lights)[2].w + 4, bottom = (*lights)[2].y + (*lights)[2].h + 4;
    std::size_t overlapping = 0;
    for (const auto& e : frame_seam::elements(rt_)) {
      const bool considered = e.key || e.role == "textbox" || e.role == "button" || e.role == "icon";
      if (!considered || !(e.opacity > 0.01f) || !(e.w > 0) || !(e.h > 0)) continue;
      if (e.x < right && e.x + e.w > left && e.y < bottom && e.y + e.h > top) {
        ++overlapping;
        std::fprintf(stderr, "vorn: chrome: %s overlaps the traffic lights at %s\n", vorn::terminal_safe(e.path).c_str(),
                     rect_text(e.x, e.y, e.w, e.h).c_str());
      }
    }
    const LightRect& first = (*lights)[0];
    std::fprintf(stderr, "vorn: chrome: traffic lights at %s, %zu overlapping elements\n",
                 rect_text(first.x, first.y, first.w, first.h).c_str(), overlapping);
  }

  void finish(double loop_seconds) {
    for (auto& [tag, pixels] : ring_->finish(gpu_->device)) write(tag, std::move(pixels));
    rt_.interaction_run_ends();
    auto finished = p_.writer->finish();
    if (!finished) die(finished.error());
    if (*finished) {
      std::fprintf(stderr, "vorn: wrote %s (%llu frames at %s fps)\n", vorn::terminal_safe((*finished)->string()).c_str(),
                   static_cast<unsigned long long>(video_frames_), record::rate_text(tl_.fps).c_str());
    }
    if (p_.args.strip) {
      auto written = strip::write_strip(*p_.args.strip, tiles_, p_.pixel_width, p_.pixel_height, strip_regions_,
                                        gap_, p_.args.cols);
      if (!written) die(written.error());
    }
    if (gate_) {
      // Evidence first: it is written whatever the findings are, and its failures only warn.
      motion_gate::gate::evidence("", gate_->recording, gate_path_);
      const auto findings = motion_gate::check::check(gate_->recording);
      if (auto written = motion_gate::gate::write_findings(gate_path_, findings); !written) die(written.error());
      if (gate_recording_path_) {
        if (auto written = motion_gate::gate::write_recording(*gate_recording_path_, *gate_); !written)
          std::fprintf(stderr, "vorn: motion gate recording %s\n", written.error().c_str());
      }
    }
    const std::uint64_t simulated = tl_.last_frame + 1;
    if (tl_.frames > 0) {
      std::fprintf(stderr, "vorn: %llu frames in %.2f s wall (%.1f frames/s)\n",
                   static_cast<unsigned long long>(simulated), loop_seconds, double(simulated) / loop_seconds);
    }
    const FrameStats s = frame_stats(all_ms_);
    std::fprintf(stderr,
                 "vorn: %llu frames at %s fps, gpu init %.1f ms, first frame %.2f ms, frame cpu mean %.3f ms p50 "
                 "%.3f p95 %.3f max %.3f, %zu instances\n",
                 static_cast<unsigned long long>(simulated), record::rate_text(tl_.fps).c_str(), gpu_init_ms_,
                 first_frame_ms_, s.mean, s.p50, s.p95, s.max, frame_seam::instance_count(rt_));
    std::fprintf(stderr,
                 "vorn: animating frames %zu (cpu p50 %.3f p95 %.3f ms), at-rest frames %zu (the window draws none; "
                 "forced cpu p50 %.3f p95 %.3f ms), layout nodes %zu, glyphs %zu\n",
                 animating_ms_.size(), percentile(animating_ms_, 0.5), percentile(animating_ms_, 0.95),
                 resting_ms_.size(), percentile(resting_ms_, 0.5), percentile(resting_ms_, 0.95),
                 frame_seam::layout_node_count(rt_), frame_seam::glyph_count(rt_));
    if (p_.render_hook) {
      if (auto summary = p_.render_hook->summary()) std::fprintf(stderr, "%s\n", summary->c_str());
    }
    if (trace_) {
      const bool cut_short = !trace_->close();
      trace_.reset();
      if (cut_short) {
        // Everything else is out; a trace cut short must not pass for a whole one.
        run_exit_cleanups();
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(2);
      }
    }
  }

  LoopParts p_;
  runtime::Runtime& rt_;
  const Timeline tl_;
  frame::clock::FrameClock clock_{virtual_instant(0)};
  std::optional<frame::encoded::FrameReports> reports_;
  frame::present_time::Log presents_;
  std::vector<std::pair<std::uint64_t, std::optional<frame::Instant>>> presented_;
  std::optional<desktop::displays::VirtualDesktop> desktop_;
  std::optional<render::Gpu> gpu_;
  std::unique_ptr<render::Renderer> renderer_;
  std::optional<keycaps::Overlay> keycaps_;
  std::unique_ptr<render::Renderer> keycap_renderer_;
  render::Offscreen target_;
  std::optional<render::surface_alpha::AlphaSurface> alpha_;
  bool srgb_blend_ = false;
  std::unique_ptr<record::Readback<Shot>> ring_;
  std::vector<crop::PixelRect> strip_regions_;
  std::vector<std::vector<std::uint8_t>> tiles_;
  std::uint32_t gap_ = 0;
  std::optional<crop::PixelRect> snap_crop_;
  std::size_t next_event_ = 0;
  bool moved_ = false;  // the application moved the window in this frame's drain
  std::array<float, 2> anchor_{0, 0};
  std::array<float, 2> resize_base_{};
  std::optional<windows::PlaceRequest> pending_place_;
  SizeFollow size_;  // the window's size on its way to a request
  std::optional<nlohmann::ordered_json> last_placement_;
  std::vector<double> all_ms_, animating_ms_, resting_ms_;
  double gpu_init_ms_ = 0, first_frame_ms_ = 0;
  std::uint64_t video_frames_ = 0;
  std::unique_ptr<trace::Trace> trace_;
  std::unique_ptr<motion_gate::Sampler> gate_;
  std::string gate_path_;  // the findings file
  std::optional<std::string> gate_recording_path_;
};

}  // namespace

std::uint32_t pixels_of(float points, float scale) {
  const float v = std::round(points * scale);
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

void run_loop(LoopParts parts) { Run(std::move(parts)).go(); }

}  // namespace vorn::tooling::headless
