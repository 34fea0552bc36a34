#include "vorn/tools/window-probe/driver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "base/src/input_file.h"
#include "sys/window_shell/virtual_shell.h"
#include "sys/window_shell/x11/shell.h"
#include "sys/window_shell/x11/xtest.h"
#include "vorn/src/render/gpu.h"
#include "vorn/src/render/offscreen.h"
#include "vorn/src/render/png.h"
#include "vorn/src/render/renderer.h"
#include "vorn/src/runtime/action.h"
#include "vorn/src/tooling/headless/frame_seam.h"
#include "vorn/src/tooling/headless/headless.h"
#include "vorn/src/tooling/headless/loop.h"
#include "vorn/src/tooling/headless/synthetic_input.h"
#include "vorn/src/window/key_mapping.h"
#include "vorn/tools/window-probe/input_lines.h"

namespace window_probe {
namespace {

namespace shell = sys::window_shell;
namespace seam = vorn::tooling::headless::frame_seam;
using Kind = shell::WindowEvent::Kind;
using Seconds = std::chrono::duration<double>;

// Points a wheel notch scrolls.
constexpr float kLinePoints = 40;
// Frames a second while something moves.
constexpr double kFrameRate = 60;

vorn::frame::Instant virtual_instant(double t) {
  return vorn::frame::Instant{} + std::chrono::duration_cast<vorn::frame::Instant::duration>(Seconds(t));
}

int fail(const std::string& problem) {
  std::fprintf(stderr, "window-probe: %s\n", problem.c_str());
  return 2;
}

class Run {
 public:
  Run(vorn::app::App<Probe> app, vorn::tooling::args::Args args, const WindowOptions& options)
      : args_(std::move(args)), options_(options) {
    on_focus_ = app.on_focus;
    title_ = app.spec.title;
    size_ = args_.size.value_or(app.spec.size);
    parts_.emplace(std::move(app).into_parts(args_.scene));
  }

  int run() {
    if (options_.input) {
      auto text = vorn::read_input_file(*options_.input, "the input", 16 << 20);
      if (!text) return fail("--input: " + text.error());
      auto inputs = read_inputs(*text);
      if (!inputs) return fail("--input " + *options_.input + ": " + inputs.error());
      inputs_ = std::move(*inputs);
    }
    if (options_.shell == "x11") {
      auto opened = shell::x11::Shell::open();
      if (!opened) return fail(opened.error());
      shell_ = std::move(*opened);
    } else {
      virtual_ = std::make_shared<shell::VirtualShell>();
      shell_ = virtual_;
    }
    scale_ = args_.scale.value_or(static_cast<float>(shell_->scale()));
    width_ = vorn::tooling::headless::pixels_of(size_[0], scale_);
    height_ = vorn::tooling::headless::pixels_of(size_[1], scale_);
    auto window = shell_->create_window({.title = title_, .physical_inner_size = std::array<uint32_t, 2>{width_, height_}});
    if (!window) return fail("could not create the window: " + window.error());
    window_ = *window;

    const bool dark = args_.theme != std::optional<std::string>("light");
    auto idle = std::make_shared<const std::function<void()>>([] {});
    rt_ = vorn::tooling::runtime_for(parts_->spec, std::move(parts_->model), dark, idle, size_[0], size_[1], scale_);
    auto gpu = vorn::render::Gpu::try_with_features(vorn::render::Gpu::instance_for(0), nullptr, 0);
    if (!gpu) return fail(gpu.error());
    gpu_.emplace(std::move(*gpu));
    srgb_ = seam::srgb_blend(*rt_);
    renderer_ = std::make_unique<vorn::render::Renderer>(gpu_->device, format());
    if (auto made = make_target(); !made) return fail(made.error());

    if (shell_->name() == "x11") {
      auto typist = shell::x11::Typist::open();
      if (!typist) return fail(typist.error());
      typist_.emplace(std::move(*typist));
      // Wait for the window to be on screen, then give it the focus a user's click would.
      wait_for(Kind::RedrawRequested);
      typist_->focus(static_cast<uint32_t>(window_.value), true);
      typist_->sync();
      wait_for(Kind::Focused);
    } else {
      virtual_->inject(window_, {.kind = Kind::Focused, .focused = true});
    }

    const double last_input = inputs_.empty() ? 0 : inputs_.back().t;
    end_ = std::max<double>(args_.at.value_or(5), last_input + 0.5);
    // Time starts once the first frame is on screen: inputs count from there.
    frame(0, true);
    start_ = shell::Clock::now();
    return loop();
  }

 private:
  gpu::TextureFormat format() const {
    return srgb_ ? gpu::TextureFormat::Rgba8Unorm : gpu::TextureFormat::Rgba8UnormSrgb;
  }

  std::expected<void, std::string> make_target() {
    auto target = vorn::render::Offscreen::try_with_format(gpu_->device, width_, height_, format());
    if (!target) return std::unexpected(target.error());
    target_ = std::move(*target);
    shown_.clear();
    return {};
  }

  double elapsed() const { return Seconds(shell::Clock::now() - start_).count(); }

  void wait_for(Kind kind) {
    const auto deadline = shell::Clock::now() + std::chrono::seconds(2);
    while (shell::Clock::now() < deadline) {
      std::vector<shell::ShellEvent> got;
      if (!shell_->pump(got, deadline)) return;
      bool found = false;
      for (auto& e : got) {
        if (e.event.kind == kind) found = true;
        pending_.push_back(std::move(e));
      }
      if (found) return;
    }
  }

  int loop() {
    size_t next_input = 0;
    for (;;) {
      double now = elapsed();
      while (next_input < inputs_.size() && inputs_[next_input].t <= now) {
        if (virtual_) play_virtual(*virtual_, window_, inputs_[next_input]);
        else play_x11(*typist_, *shell_, window_, inputs_[next_input]);
        ++next_input;
      }
      // Sleep until the next input, the runtime's next wake, the next frame of a motion or the end.
      double until = end_;
      if (next_input < inputs_.size()) until = std::min(until, inputs_[next_input].t);
      if (auto wake = seam::next_wake(*rt_)) until = std::min(until, *wake);
      if (moving_) until = std::min(until, last_frame_t_ + 1 / kFrameRate);
      std::vector<shell::ShellEvent> events = std::move(pending_);
      pending_.clear();
      const auto deadline = start_ + std::chrono::duration_cast<shell::Clock::duration>(Seconds(std::max(until, now)));
      if (!shell_->pump(events, events.empty() ? std::optional(deadline) : std::optional(shell::Clock::now()))) {
        return fail("lost the X display");
      }
      ++turns_;
      for (const auto& e : events) handle(e.event);
      if (closed_) break;
      now = elapsed();
      if (now >= end_) break;
      // Input may change the picture though nothing animates afterwards.
      frame(now, !events.empty());
    }
    if (!closed_) frame(end_, true);  // the resting picture, at the run's end time on both shells
    if (options_.capture) {
      if (auto written = capture(); !written) return fail(written.error());
    }
    const double seconds = std::max(elapsed(), 1e-3);
    std::printf("{\"end\":true,\"drawn\":%llu,\"unchanged\":%llu,\"skipped\":%llu,\"turns_per_s\":%.1f}\n",
                (unsigned long long)drawn_, (unsigned long long)unchanged_, (unsigned long long)skipped_,
                double(turns_) / seconds);
    std::fflush(stdout);
    return 0;
  }

  void handle(const shell::WindowEvent& e) {
    const float s = scale_;
    const std::array<float, 2> at{float(e.x) / s, float(e.y) / s};
    switch (e.kind) {
      case Kind::PointerMoved:
      case Kind::PointerEntered:
        rt_->move_pointer(at[0], at[1], true);
        pointer_ = at;
        break;
      case Kind::PointerLeft:
        rt_->pointer_leave();
        pointer_.reset();
        break;
      case Kind::PointerButton:
        if (e.button != 1) break;
        if (e.pressed) rt_->pointer_down(at[0], at[1]);
        else rt_->pointer_up(at[0], at[1]);
        break;
      case Kind::Wheel: {
        const float k = e.lines ? kLinePoints : 1 / s;
        vorn::tooling::wheel(*rt_, pointer_.value_or(at), float(e.dx) * k, float(e.dy) * k);
        break;
      }
      case Kind::KeyboardInput:
        if (!e.pressed) break;
        if (auto key = vorn::window::keys::map_key_event(
                {vorn::window::keys::logical_key(e.key), vorn::window::keys::logical_key(e.key_without_modifiers)},
                e.modifiers)) {
          rt_->queue_key(std::move(*key), false);
        }
        break;
      case Kind::Focused:
        focused_ = e.focused;
        if (on_focus_) {
          vorn::el::tx::Tx tx = rt_->transaction();
          on_focus_(rt_->model, e.focused, tx);
          rt_->latch_requests(tx);
          vorn::runtime::action::merge(rt_->tx, std::move(tx));
          seam::mark_changed(*rt_);
        }
        seam::window_focus(*rt_, e.focused);
        break;
      case Kind::Resized:
        if (e.width == width_ && e.height == height_) break;
        width_ = e.width;
        height_ = e.height;
        seam::change_viewport(*rt_, float(width_) / s, float(height_) / s, s);
        if (auto made = make_target(); !made) std::fprintf(stderr, "window-probe: %s\n", made.error().c_str());
        break;
      case Kind::Occluded:
        occluded_ = e.occluded;
        break;
      case Kind::CloseRequested:
        closed_ = true;
        break;
      default:
        break;
    }
  }

  // One turn's frame at `t` seconds: drawn when the runtime asks for frames or `input` arrived,
  // skipped while the window is hidden.
  void frame(double t, bool input) {
    const bool needed = seam::frame_step(*rt_, clock_, virtual_instant(t), t - last_frame_t_);
    last_frame_t_ = t;
    moving_ = needed;
    if (!needed && !input) return;
    if (occluded_) {
      ++skipped_;
      return;
    }
    if (seam::srgb_blend(*rt_) != srgb_) {
      srgb_ = !srgb_;
      renderer_->set_format(gpu_->device, format());
      (void)make_target();
    }
    auto encoder = gpu_->device.create_command_encoder("window frame");
    seam::prepare_paint(*rt_, *renderer_, gpu_->device, gpu_->queue, width_, height_);
    renderer_->draw(encoder, target_.view, seam::clear_color(*rt_));
    renderer_->submit(gpu_->queue, encoder);
    std::vector<uint8_t> pixels = target_.read_rgba(gpu_->device, gpu_->queue);
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);  // the window's BGRA
    const std::vector<shell::Rect> damage = changed_tiles(pixels);
    const bool same = !shown_.empty() && damage.empty();
    if (!same) shell_->present(window_, {pixels.data(), width_, height_, size_t(width_) * 4}, damage);
    shown_ = std::move(pixels);
    ++frames_;
    if (same) ++unchanged_;
    else ++drawn_;
    report(same ? "unchanged" : "drawn");
  }

  // The 64-pixel tiles where `pixels` differ from the frame shown; none for the first frame
  // (the whole image goes).
  std::vector<shell::Rect> changed_tiles(const std::vector<uint8_t>& pixels) const {
    std::vector<shell::Rect> tiles;
    if (shown_.size() != pixels.size()) return tiles;
    constexpr uint32_t kTile = 64;
    const size_t row = size_t(width_) * 4;
    for (uint32_t ty = 0; ty < height_; ty += kTile) {
      const uint32_t h = std::min(kTile, height_ - ty);
      for (uint32_t tx = 0; tx < width_; tx += kTile) {
        const uint32_t w = std::min(kTile, width_ - tx);
        for (uint32_t y = ty; y < ty + h; ++y) {
          const size_t at = y * row + size_t(tx) * 4;
          if (std::memcmp(pixels.data() + at, shown_.data() + at, size_t(w) * 4) != 0) {
            tiles.push_back({tx, ty, w, h});
            break;
          }
        }
      }
    }
    return tiles;
  }

  // Pixels a point of the list has scrolled, and whether the pointer is over the box.
  void report(const char* kind) {
    double scroll = 0;
    bool hovered = false;
    std::optional<seam::Listed> list, first_row, box;
    for (const seam::Listed& e : seam::elements(*rt_)) {
      if (e.key == std::optional<std::string>("list")) list = e;
      else if (e.key == std::optional<std::string>("row-0")) first_row = e;
      else if (e.key == std::optional<std::string>("hover")) box = e;
    }
    if (list && first_row) scroll = double(list->y - first_row->y) * scale_;
    if (box && pointer_) {
      const auto [x, y] = *pointer_;
      hovered = x >= box->x && x < box->x + box->w && y >= box->y && y < box->y + box->h;
    }
    vorn::json::Json field(std::string(rt_->model.field.text()));
    std::printf(
        "{\"frame\":%llu,\"report\":\"%s\",\"w\":%u,\"h\":%u,\"scale\":%.2f,\"focused\":%s,\"field\":%s,"
        "\"presses\":%d,\"scroll\":%.2f,\"hovered\":%s}\n",
        (unsigned long long)frames_, kind, width_, height_, double(scale_), focused_ ? "true" : "false",
        field.dump(-1, ' ', false, vorn::json::Json::error_handler_t::replace).c_str(), rt_->model.presses, scroll,
        hovered ? "true" : "false");
    std::fflush(stdout);
  }

  // The picture as the window shows it, written as a PNG.
  std::expected<void, std::string> capture() {
    std::vector<uint8_t> shown = shell_->capture(window_);
    const auto size = shell_->inner_size(window_);
    if (shown.size() != size_t(size[0]) * size[1] * 4) return std::unexpected(std::string("the window gave no picture"));
    for (size_t i = 0; i + 3 < shown.size(); i += 4) std::swap(shown[i], shown[i + 2]);
    auto written = vorn::render::write_png(*options_.capture, size[0], size[1], shown);
    if (!written) return std::unexpected("--capture " + *options_.capture + ": cannot write the file");
    return {};
  }

  vorn::tooling::args::Args args_;
  WindowOptions options_;
  decltype(vorn::app::App<Probe>::on_focus) on_focus_;
  std::string title_;
  std::array<float, 2> size_{};
  std::optional<vorn::app::Parts<Probe>> parts_;
  std::vector<Input> inputs_;
  std::shared_ptr<shell::Shell> shell_;
  std::shared_ptr<shell::VirtualShell> virtual_;
  std::optional<shell::x11::Typist> typist_;
  shell::WindowId window_;
  float scale_ = 1;
  uint32_t width_ = 0, height_ = 0;
  std::unique_ptr<vorn::runtime::ModelRuntime<Probe>> rt_;
  std::optional<vorn::render::Gpu> gpu_;
  std::unique_ptr<vorn::render::Renderer> renderer_;
  vorn::render::Offscreen target_;
  bool srgb_ = false;
  std::vector<uint8_t> shown_;
  vorn::frame::clock::FrameClock clock_{virtual_instant(0)};
  std::vector<shell::ShellEvent> pending_;
  shell::Instant start_;
  double end_ = 5, last_frame_t_ = 0;
  bool moving_ = false, focused_ = false, occluded_ = false, closed_ = false;
  std::optional<std::array<float, 2>> pointer_;
  uint64_t frames_ = 0, drawn_ = 0, unchanged_ = 0, skipped_ = 0, turns_ = 0;
};

}  // namespace

int run_windowed(vorn::app::App<Probe> app, vorn::tooling::args::Args args, const WindowOptions& options) {
  Run run(std::move(app), std::move(args), options);
  return run.run();
}

}  // namespace window_probe
