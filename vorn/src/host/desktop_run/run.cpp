/*
 * Runs a script against a virtual desktop at a fixed frame step and writes the composited result
 * as images, video, strip, tree and trace. go() sets everything up, steps through the frames and
 * closes the outputs. In each frame events are routed, windows drain and advance until they
 * settle, changed windows are drawn into their slots, and the slots are composited into one
 * target. Captures pass through a readback ring and come out later in emit(), with a tag saying
 * where they belong. Any failure ends in stop(), which does not return, so later steps rely on
 * what earlier ones created.
 */
#include "vorn/src/host/desktop_run/run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/src/quoted.h"
#include "vorn/src/app/desktop/backdrop.h"
#include "vorn/src/app/desktop/composite.h"
#include "vorn/src/app/desktop/displays.h"
#include "vorn/src/host/desktop_run/desk.h"
#include "vorn/src/host/desktop_run/member.h"
#include "vorn/src/window/keycaps/overlay.h"
#include "vorn/src/render/renderer/gpu.h"
#include "vorn/src/render/renderer/offscreen.h"
#include "vorn/src/render/renderer/renderer.h"
#include "vorn/src/tooling/headless/crop.h"
#include "vorn/src/tooling/headless/dispatch.h"
#include "vorn/src/tooling/headless/frame_seam.h"
#include "vorn/src/tooling/headless/keycap_feed.h"
#include "vorn/src/tooling/headless/preflight.h"
#include "vorn/src/tooling/headless/readback.h"
#include "vorn/src/tooling/headless/stats.h"
#include "vorn/src/tooling/headless/writer.h"
#include "vorn/src/tooling/script/headless_run.h"
#include "vorn/src/tooling/script/script.h"
#include "vorn/src/tooling/script/timeline.h"
#include "vorn/src/tooling/trace/trace.h"
#include "vorn/src/tooling/trace/tree.h"

namespace vorn::desktop {

std::uint32_t pixels_at(float points, float scale, std::uint32_t least) {
  const float v = std::round(points * scale);
  std::uint32_t out = 0;
  // The float constant is really 2^32, so whatever passes on to the cast below fits. Negative
  // values and NaN fail both tests and stay 0. At scale 2, 100.3 points give 200.6 and so 201
  // pixels; 0.1 points give 0, or 1 when `least` is 1.
  if (v >= 4294967295.0f) out = std::numeric_limits<std::uint32_t>::max();
  else if (v > 0) out = std::uint32_t(v);
  return std::max(out, least);
}

namespace {

using namespace vorn::tooling;
using RunClock = std::chrono::steady_clock;

[[noreturn]] void stop(const std::string& message) { args::die(message); }

double ms_since(RunClock::time_point from) {
  return std::chrono::duration<double, std::milli>(RunClock::now() - from).count();
}

// What to do with one captured desktop frame.
struct DesktopShot {
  // The frame is stored because pixels may be read back several frames after they were drawn.
  std::uint64_t frame = 0;
  bool frame_file = false;  // a numbered frame and a strip tile
  bool video = false;
  bool snap = false;
};

// One object serves one run: go() is called once, and set_up() fills the optionals that the other
// methods use unchecked.
class DesktopRun {
 public:
  DesktopRun(std::vector<windows::AnyWindowSpec> specs, std::size_t tool, args::Args options, bool accessory)
      : specs_(std::move(specs)), tool_(tool), o_(std::move(options)), accessory_(accessory) {}

  void go() {
    set_up();
    loop_start_ = RunClock::now();
    // The last frame is included, so a last frame of 59 means 60 frames.
    for (std::uint64_t f = 0; f <= tl_.last_frame; ++f) frame(f);
    close();
  }

 private:
  // ---- set-up ----

  void set_up() {
    started_ = RunClock::now();
    // Options are refused here, before any window or GPU work starts.
    if (o_.list_scenes) stop("--list-scenes lists one window's scenes; drop --desktop");
    if (auto refused = headless::time_refusal(o_)) stop(*refused);
    if (auto refused = headless::output_refusal(o_)) stop(*refused);
    script_ = read_script(o_);
    if (script_) events_ = load_script(*script_);
    auto timeline = headless::Timeline::of(o_, events_);
    if (!timeline) stop(timeline.error());
    if (auto refused = headless::too_many_frames(*timeline)) stop(*refused);
    tl_ = *timeline;
    scale_ = o_.scale.value_or(2.0f);
    desktop_.emplace(tooling::desktop(o_, script_ ? &*script_ : nullptr));

    // The first display stands in when none is marked primary; the list must not be empty.
    const displays::VirtualDisplay* output = &desktop_->displays_.front();
    for (const auto& d : desktop_->displays_) {
      if (d.primary) {
        output = &d;
        break;
      }
    }
    // The output's corner is the chosen display's even when --size sets another extent.
    origin_ = {float(output->frame.x), float(output->frame.y)};
    size_ = o_.size.value_or(std::array<float, 2>{float(output->frame.width), float(output->frame.height)});
    headless_run::publish(headless_run::describe(events_, o_.script, tl_, size_, scale_));

    std::vector<std::shared_ptr<window::Member>> members;
    for (std::size_t i = 0; i < specs_.size(); ++i) {
      auto member = specs_[i]->desktop(o_, i == tool_, scale_);
      // A null member means that this window's model has no desktop factory.
      if (!member) stop("--desktop: window " + vorn::quoted(specs_[i]->key()) + " has no desktop support");
      members.push_back(std::move(member));
    }
    // Windows open before the desk exists, because its constructor already reads their visibility
    // and gives one of them focus.
    for (auto& m : members) m->start(*desktop_);
    if (o_.trace) {
      // The tool window's trace is opened while the members are still in this list; they move into
      // the desk just below.
      const window::Rect f = members[tool_]->frame();
      members[tool_]->trace_on();
      trace_ = trace::Trace::open_clock(*o_.trace, "virtual", f.width, f.height, tl_.fps, scale_);
      trace_->all = o_.trace_all;
    }
    desk_.emplace(std::move(members), origin_, scale_, tool_, accessory_);

    const auto gpu_start = RunClock::now();
    std::uint32_t features = 0;
    // All windows draw on one device, so it is asked for the union of their features.
    for (std::size_t i = 0; i < desk_->size(); ++i) features |= desk_->member(i).features();
    auto gpu = render::Gpu::try_with_features(render::Gpu::instance_for(features), nullptr, features);
    if (!gpu) stop(gpu.error());
    gpu_.emplace(std::move(*gpu));
    largest_ = headless::largest_frame_side();

    width_ = pixels_at(size_[0], scale_);
    height_ = pixels_at(size_[1], scale_);
    // A size of zero, less than zero or NaN came out as 0 pixels and is refused here, before
    // textures of that size are made.
    if (width_ < 1 || height_ < 1 || width_ > largest_ || height_ > largest_) {
      stop(fmt::format("--desktop: the output, {}x{} points at --scale {}, must be 1 to {} pixels a side", size_[0],
                       size_[1], scale_, largest_));
    }
    {
      // Gone once its texture holds it, before the frame's own buffers are made.
      auto backdrop = backdrop::prepare(*o_.desktop, width_, height_);
      if (!backdrop) stop(backdrop.error());
      composite_.emplace(*gpu_, width_, height_, *backdrop);
    }
    // These three lists run parallel to the desk's members and keep their length for the whole
    // run. Every window starts as unshown, so its first visible frame is drawn.
    slots_.resize(desk_->size());
    records_.resize(desk_->size());
    unshown_.assign(desk_->size(), true);

    writer_ = std::make_unique<record::Writer>(width_, height_);
    if (o_.video) {
      if (auto opened = writer_->video(*o_.video, tl_.fps); !opened) stop(opened.error());
    }
    auto target = render::Offscreen::try_with_format(gpu_->device, width_, height_, gpu::TextureFormat::Rgba8UnormSrgb);
    if (!target) stop(target.error());
    target_ = std::move(*target);
    ring_ = std::make_unique<record::Readback<DesktopShot>>(gpu_->device, target_);
    if (o_.keys || o_.pointer) {
      keycaps_.emplace(o_.keys, o_.keys_theme, o_.pointer, size_[0], size_[1], scale_);
      keycap_renderer_ = std::make_unique<render::Renderer>(gpu_->device, gpu::TextureFormat::Rgba8UnormSrgb);
    }
    // Anything but "light", a missing theme included, counts as dark.
    dark_ = o_.theme != std::optional<std::string>("light");

    for (const args::Crop& c : o_.crops) {
      regions_.push_back(crop::PixelRect{pixels_at(c.x, scale_), pixels_at(c.y, scale_), pixels_at(c.width, scale_),
                                         pixels_at(c.height, scale_)});
    }
    gap_ = static_cast<std::uint32_t>(std::max(0.0f, 4 * scale_));
    if (o_.strip) {
      const std::uint64_t every = std::max<std::uint64_t>(o_.every, 1);
      // Rounds up: 10 frames with every third kept give 12 / 3 = 4 tiles, for frames 0, 3, 6 and
      // 9. The minimum of 1 above prevents a division by zero.
      const std::uint64_t tiles = (tl_.frames + every - 1) / every;
      if (auto refused = strip::too_large(*o_.strip, width_, height_, regions_, gap_, o_.cols, tiles)) stop(*refused);
    }
    gpu_init_ms_ = ms_since(gpu_start);

    // A first event at time 0 meets windows that have been laid out once.
    auto first = std::find_if(events_.begin(), events_.end(),
                              [](const Ev& e) { return !std::holds_alternative<kind::Mark>(e.kind); });
    // Marks are skipped in the search because they act on no window. Draining on both sides of the
    // layout applies the requests made before it and those it causes.
    if (first != events_.end() && first->t <= 1e-9) {
      desk_->drain(*desktop_, 0);
      for (std::size_t i = 0; i < desk_->size(); ++i) desk_->member(i).advance(0);
      desk_->drain(*desktop_, 0);
    }
  }

  // ---- one frame ----

  void frame(std::uint64_t f) {
    const auto frame_start = RunClock::now();
    // Time is multiplied out from the frame number, so rounding errors do not add up over a long
    // run.
    const double t = double(f) * tl_.dt;
    // The small tolerance keeps an event meant for exactly this frame from slipping to the next
    // through rounding. The loop stops at the first event not yet due, so events must be in time
    // order.
    while (next_event_ < events_.size() && events_[next_event_].t <= t + 1e-9) {
      if (keycaps_) {
        // The point is taken before routing, which may change the hover or press position it
        // depends on. A failed lookup becomes (0, 0) here; where the event needs the point,
        // route() reports the error.
        const auto at = desk_->target_point(events_[next_event_]).value_or(std::array<float, 2>{0, 0});
        headless::feed_keycaps(*keycaps_, events_[next_event_], t, at);
      }
      if (auto routed = desk_->route(events_[next_event_], *desktop_, t); !routed) stop(routed.error());
      ++next_event_;
    }
    desk_->drain(*desktop_, t);
    // The first frame shows time 0, so no time passes before it.
    const double step = f == 0 ? 0 : tl_.dt;
    for (std::size_t i = 0; i < desk_->size(); ++i) {
      // The flag is only set here and cleared when the window is drawn, so a change made while a
      // window is hidden is still drawn once it appears.
      if (desk_->member(i).advance(step)) unshown_[i] = true;
    }
    desk_->drain(*desktop_, t);
    for (int pass = 0; pass < kDrainPasses; ++pass) {
      bool settled = false;
      for (std::size_t i = 0; i < desk_->size(); ++i) {
        window::Member& m = desk_->member(i);
        if (m.visible() && m.stale()) {
          // A step of 0 lays the window out again without moving its clock. Each pass may trigger
          // requests that make another window stale, so the loop goes on until none is, or until
          // the pass limit is reached.
          if (m.advance(0)) unshown_[i] = true;
          settled = true;
        }
      }
      if (!settled) break;
      desk_->drain(*desktop_, t);
    }
    const double layout_ms = ms_since(frame_start);

    // A desktop where no window shows anything new, none moved, came or went and the keycaps
    // are off is the picture the target already holds: it is not composited again.
    bool changed = !composited_ || keycaps_.has_value();
    std::vector<composite::Drawn> list;
    std::vector<std::pair<std::size_t, bool>> stack;
    // The order is bottom first, so higher windows are composited over lower ones.
    for (std::size_t index : desk_->order()) {
      window::Member& m = desk_->member(index);
      if (!m.visible()) continue;
      list.push_back(draw_window(index, m, step, layout_ms, changed));
      stack.emplace_back(index, list.back().shadow);
    }
    // Catches windows that came, went, changed places or switched their shadow. A plain move shows
    // up in the slot's record instead.
    if (stack != stack_) changed = true;
    stack_ = std::move(stack);
    auto encoder = gpu_->device.create_command_encoder("desktop frame");
    // Keycaps are painted onto the same target, so with them on the desktop is composited anew
    // each frame; otherwise old keycaps would remain under the new ones.
    if (changed) composite_->draw(encoder, target_.view, list);
    composited_ = true;
    if (keycaps_) draw_keycaps(encoder, t, step);

    const std::uint64_t l = tl_.start_frame;
    // The first test guards the subtraction, which is unsigned and would wrap for frames before
    // the start.
    const bool in_range = f >= l && f - l < tl_.frames;
    DesktopShot shot{f, false, false, false};
    // Counted from the start frame: starting at 10 with every third kept, frames 10, 13 and 16 are
    // taken.
    shot.frame_file = in_range && (o_.out || o_.strip) && (f - l) % std::max<std::uint64_t>(o_.every, 1) == 0;
    shot.video = in_range && o_.video.has_value();
    shot.snap = o_.snap.has_value() && f == tl_.at_frame;
    const bool first_pixels = o_.first_pixels && f == 0;
    const bool capture = shot.frame_file || shot.video || shot.snap || first_pixels;
    if (capture) {
      // Room is made before the copy is recorded, and captures handed back by it are written at
      // once. The copy shares the frame's encoder, after all drawing, so it sees the finished
      // picture.
      for (auto& [tag, pixels] : ring_->make_room(gpu_->device)) emit(tag, std::move(pixels));
      ring_->copy(encoder, target_, shot);
    }
    gpu_->queue.submit(encoder.finish());
    // The ring is told only after the submit that contains its copy.
    if (capture) ring_->submitted();
    const double cpu_ms = ms_since(frame_start);
    frame_ms_.push_back(cpu_ms);
    if (trace_) desk_->member(tool_).trace(*trace_, t * 1000, cpu_ms);

    if (first_pixels) {
      // Finishing the ring delivers the pixels now, so the time reported below includes the
      // readback but not the writing of files.
      auto frames = ring_->finish(gpu_->device);
      nlohmann::ordered_json report;
      report["headless_ms"] = ms_since(started_);
      report["gpu_init_ms"] = gpu_init_ms_;
      report["frame_cpu_ms"] = cpu_ms;
      report["pixel_bytes"] = frames.empty() ? 0 : frames.back().second.size();
      std::printf("vorn-first-pixels %s\n", report.dump().c_str());
      std::fflush(stdout);
      for (auto& [tag, pixels] : frames) emit(tag, std::move(pixels));
    } else if (capture) {
      for (auto& [tag, pixels] : ring_->ready(gpu_->device)) emit(tag, std::move(pixels));
    }
    if (o_.tree && f == tl_.at_frame) write_tree(t);
  }

  // Renders one visible window into its slot, when it has something new to show or a new slot,
  // and fills the slot's record for this frame; `changed` is set when either happened.
  composite::Drawn draw_window(std::size_t index, window::Member& m, double step, double layout_ms, bool& changed) {
    const window::Rect frame = m.frame();
    // The minimum of 1 gives even a window of no size a valid texture.
    const std::uint32_t pw = pixels_at(frame.width, scale_, 1), ph = pixels_at(frame.height, scale_, 1);
    if (std::max(pw, ph) > largest_) {
      stop(fmt::format("--desktop: window {} is {}x{} pixels, over the GPU's {} a side", vorn::quoted(m.key()), pw, ph,
                       largest_));
    }
    auto& slot = slots_[index];
    // A new slot holds neither picture nor record, so both are marked missing and are made again
    // below, in this same frame.
    if (!slot || slot->width() != pw || slot->height() != ph) {
      slot.emplace(*gpu_, *composite_, pw, ph, scale_);
      records_[index].reset();
      unshown_[index] = true;
    }
    if (unshown_[index]) {
      m.render(*gpu_, *slot, pw, ph, step, layout_ms);
      unshown_[index] = false;
      changed = true;
    }
    const ShadowLook look = desk_->focused(index) ? kFocusedShadow : kUnfocusedShadow;
    composite::WindowRecord r;
    // The same rounding as the desk's snapped origin, left in pixels, so the picture lies where
    // hit testing expects it.
    r.origin = {std::round((frame.x - origin_[0]) * scale_), std::round((frame.y - origin_[1]) * scale_)};
    r.size = {float(pw), float(ph)};
    r.out_size = {float(width_), float(height_)};
    r.shadow_offset = {0, look.drop * scale_};
    r.mask_size = {float(slot->mask_size()[0]), float(slot->mask_size()[1])};
    r.radius = m.radius() * scale_;
    r.pad = float(slot->pad_pixels());
    // A blur of 20 points at scale 2 gives a sigma of 20 * 2 * 0.25 = 10 pixels.
    r.sigma = look.blur * scale_ * 0.25f;
    r.opacity = look.opacity;
    // The whole record is compared, so a move, a focus change or a new radius leads to a write and
    // a fresh composite even when the window's content is unchanged.
    if (!records_[index] || std::memcmp(&*records_[index], &r, sizeof r) != 0) {
      slot->write(gpu_->queue, r);
      records_[index] = r;
      changed = true;
    }
    // The pointer leads into the slot list, which is not resized after set-up, and is used only
    // within this frame.
    return {&*slot, m.shadow()};
  }

  // The keycaps over the composited desktop, dark or light as the key window's content asks
  // (the theme's when it does not say or no window is key).
  void draw_keycaps(gpu::CommandEncoder& encoder, double t, double step) {
    bool dark = dark_;
    for (std::size_t i = 0; i < desk_->size(); ++i) {
      // At most one window is focused, so at most one can override the theme's shade.
      if (!desk_->focused(i)) continue;
      const window::Shade shade = desk_->member(i).backdrop_dark();
      if (shade != window::Shade::Undecided) dark = shade == window::Shade::Dark;
    }
    runtime::Runtime& overlay = keycaps_->frame(dark, t, step);
    if (!headless::frame_seam::prepare_paint(overlay, *keycap_renderer_, gpu_->device, gpu_->queue, width_, height_))
      return;
    keycap_renderer_->draw_load(encoder, target_.view, render::DrawLoad{false, {0, 0, 0, 0}}, std::nullopt);
  }

  // Writes a finished capture where its tag says.
  void emit(const DesktopShot& shot, std::vector<std::uint8_t> pixels) {
    // The strip reads the pixels first, the image files come next and the video last, because the
    // video takes the buffer away. The flag given to pass_on() says whether a later user still
    // needs it.
    if (shot.frame_file) {
      if (o_.strip) {
        auto tile = strip::tile(pixels, width_, height_, regions_, gap_);
        if (!tile) stop(tile.error());
        tiles_.push_back(std::move(*tile));
      }
      if (o_.out) {
        // File numbers count from the start frame and keep the gaps: with every third frame kept
        // they are 0000, 0003, 0006.
        const auto name = fmt::format("frame_{:04}.png", shot.frame - tl_.start_frame);
        const bool later = shot.snap || shot.video;
        if (auto queued = writer_->png(std::filesystem::path(*o_.out) / name, record::pass_on(pixels, later)); !queued)
          stop(queued.error());
      }
    }
    if (shot.snap) {
      if (auto queued = writer_->png(*o_.snap, record::pass_on(pixels, shot.video)); !queued) stop(queued.error());
    }
    if (shot.video) {
      ++video_frames_;
      if (auto sent = writer_->frame(std::move(pixels)); !sent) stop(sent.error());
    }
  }

  void write_tree(double t) {
    // The tool window supplies the tree itself; the list added to it covers every window, hidden
    // ones included.
    nlohmann::ordered_json tree = desk_->member(tool_).tree(t);
    nlohmann::ordered_json windows = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < desk_->size(); ++i) {
      const WindowFrame w = desk_->snapshot(i, t);
      nlohmann::ordered_json one;
      one["key"] = w.key;
      one["frame"] = {w.x, w.y, w.width, w.height};
      one["visible"] = w.visible;
      one["focused"] = w.focused;
      windows.push_back(std::move(one));
    }
    tree["windows"] = std::move(windows);
    if (auto written = trace::write_tree_file(*o_.tree, tree); !written) stop("vorn: --tree: " + written.error());
  }

  // ---- closing ----

  void close() {
    // The remaining captures are emitted before the writer finishes, since they still feed it, and
    // before the strip is written, since they may add tiles.
    for (auto& [tag, pixels] : ring_->finish(gpu_->device)) emit(tag, std::move(pixels));
    auto finished = writer_->finish();
    if (!finished) stop(finished.error());
    // A path is present only when there is a finished file to report.
    if (*finished) {
      std::fprintf(stderr, "vorn: wrote %s (%llu frames at %s fps)\n", vorn::terminal_safe((*finished)->string()).c_str(),
                   static_cast<unsigned long long>(video_frames_), record::rate_text(tl_.fps).c_str());
    }
    gpu_->device.poll(gpu::PollType{true, std::nullopt, std::nullopt});
    if (o_.strip) {
      auto written = strip::write_strip(*o_.strip, tiles_, width_, height_, regions_, gap_, o_.cols);
      if (!written) stop(written.error());
    }
    double mean = 0;
    for (double ms : frame_ms_) mean += ms;
    // Guards the division when no frame was timed.
    if (!frame_ms_.empty()) mean /= double(frame_ms_.size());
    std::fputs(fmt::format("vorn: desktop of {} windows, {} frames in {:.2f} s wall, gpu init {:.1f} ms, frame cpu "
                           "mean {:.3f} ms\n",
                           desk_->size(), tl_.last_frame + 1, ms_since(loop_start_) / 1000, gpu_init_ms_, mean)
                   .c_str(),
               stderr);
    for (std::size_t i = 0; i < desk_->size(); ++i) {
      // A text is said as it is; any other answer as compact JSON.
      if (auto summary = desk_->member(i).summary()) {
        const std::string said = summary->is_string() ? summary->get<std::string>() : summary->dump();
        std::fprintf(stderr, "%s\n", said.c_str());
      }
    }
  }

  std::vector<windows::AnyWindowSpec> specs_;
  // The window that receives the trace, supplies the tree and serves as the desk's fallback for
  // dialogs.
  std::size_t tool_ = 0;
  args::Args o_;
  bool accessory_ = false;

  RunClock::time_point started_, loop_start_;
  std::optional<Json> script_;
  std::vector<Ev> events_;
  // The first event not yet delivered; it only moves forward, so no event is routed twice.
  std::size_t next_event_ = 0;
  headless::Timeline tl_;
  float scale_ = 2;
  std::optional<displays::VirtualDesktop> desktop_;
  std::array<float, 2> origin_{}, size_{};
  std::optional<Desk> desk_;
  std::unique_ptr<trace::Trace> trace_;

  // Declared before the composite, slots, target and ring made from it, so it is destroyed after
  // them. Keep that order when adding GPU objects.
  std::optional<render::Gpu> gpu_;
  std::uint32_t largest_ = 0, width_ = 0, height_ = 0;
  std::optional<composite::Composite> composite_;
  std::vector<std::optional<composite::Slot>> slots_;
  std::vector<std::optional<composite::WindowRecord>> records_;  // what each slot's record holds
  // Per window: its runtime needed drawing since its slot was last drawn.
  std::vector<bool> unshown_;
  std::vector<std::pair<std::size_t, bool>> stack_;  // the last composited windows, bottom up, with shadow flags
  // False until the first composite, which forces one even on a desktop without visible windows.
  bool composited_ = false;
  render::Offscreen target_;
  std::unique_ptr<record::Readback<DesktopShot>> ring_;
  std::unique_ptr<record::Writer> writer_;
  std::optional<keycaps::Overlay> keycaps_;
  std::unique_ptr<render::Renderer> keycap_renderer_;
  bool dark_ = true;  // the overlay's shade when no key window decides it
  std::vector<crop::PixelRect> regions_;
  std::uint32_t gap_ = 0;
  // Strip tiles stay in memory until the run closes, which is why their number is checked during
  // set-up.
  std::vector<std::vector<std::uint8_t>> tiles_;
  std::uint64_t video_frames_ = 0;
  std::vector<double> frame_ms_;
  double gpu_init_ms_ = 0;
};

}  // namespace

// Takes over the specs and options for the length of the run; it returns only when no step has
// refused.
void run(std::vector<windows::AnyWindowSpec> specs, std::size_t tool, tooling::args::Args options, bool accessory) {
  DesktopRun(std::move(specs), tool, std::move(options), accessory).go();
}

}  // namespace vorn::desktop
