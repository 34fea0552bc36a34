/*
 * Runs the probe application in one window on the real clock and prints a JSON line for each frame
 * drawn, then a line of totals. The input is read and checked before a shell is opened. The host
 * window is then started and given focus, and a loop plays the inputs that are due, pumps the
 * shell, hands its events to the host and draws. Events read while startup waits are kept for the
 * loop's first turn.
 */
#include "vorn/tools/window-probe/driver.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>

#include <fmt/format.h>

#include "base/src/input_file.h"
#include "base/src/json_strict.h"
#include "base/src/quoted.h"
#include "sys/window_shell/virtual_shell.h"
#include "sys/window_shell/x11/shell.h"
#include "sys/window_shell/x11/xtest.h"
#include "vorn/src/render/renderer/png.h"
#include "vorn/src/tooling/headless/frame_seam.h"
#include "vorn/src/tooling/headless/headless.h"
#include "vorn/src/host/window_host/host.h"
#include "vorn/tools/window-probe/input_lines.h"

namespace window_probe {
namespace {

namespace shell = sys::window_shell;
namespace seam = vorn::tooling::headless::frame_seam;
using Kind = shell::WindowEvent::Kind;
using Seconds = std::chrono::duration<double>;

int fail(const std::string& problem) {
  // Problems quote the input file; the terminal must not obey control characters among them.
  std::fprintf(stderr, "window-probe: %s\n", vorn::terminal_safe(problem).c_str());
  return 2;
}

// Holds everything one run needs. run() moves the application out of app_, so an object serves a
// single run, and the frame report set there captures this, so the object must stay in place while
// the host lives.
class Run {
 public:
  Run(vorn::app::App<Probe> app, vorn::tooling::args::Args args, const WindowOptions& options)
      : app_(std::move(app)), args_(std::move(args)), options_(options) {}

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
    // The probe's window is an application window like any other: the host draws it, and tells
    // the window's frame report of each frame, which the end line counts.
    app_->frame_report = [this](const vorn::frame::encoded::FrameReport& r) { ++reported_[size_t(r.kind)]; };
    vorn::window::host::install<Probe>();
    vorn::windows::StartContext context{nullptr, nullptr, 0, false, true};
    // The frame report has to be set before this call, since the application is moved into the
    // window's spec here.
    auto started = vorn::app::window_start<Probe>(vorn::app::WindowSpec<Probe>::from_app("main", std::move(*app_)),
                                                  vorn::window::handle::WindowHandle("main"), true, args_, context);
    app_.reset();
    // Ownership passes to host_; the downcast relies on window_start creating the host installed
    // above.
    host_.reset(static_cast<vorn::window::host::HostCore*>(started.release()));
    loop_.shell = shell_.get();
    loop_.now = shell::Clock::now();
    host_->resumed(loop_);
    if (!host_->window()) return fail("could not create the window");
    window_ = host_->window()->id;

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
    // The inputs are sorted, so the last entry is the latest. Without a time in the arguments, a
    // last input at 8 s ends the run at 8.5 s, and no input at all ends it at 5 s.
    end_ = std::max<double>(args_.at.value_or(5), last_input + 0.5);
    // Time starts once the first frame is on screen: inputs count from there.
    start_ = shell::Clock::now();
    frame(start_, true);
    return loop();
  }

 private:
  shell::Instant at(double t) const {
    return start_ + std::chrono::duration_cast<shell::Clock::duration>(Seconds(t));
  }
  double elapsed() const { return Seconds(shell::Clock::now() - start_).count(); }

  // Pumps for at most two seconds until an event of this kind arrives. Everything read on the way,
  // the awaited event included, goes to pending_ because the host has not handled it yet. A
  // timeout or failed pump just ends the wait.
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
      // Inputs at 1.0 and 1.2 s both go out, in that order, when a turn starts at 1.3 s.
      while (next_input < inputs_.size() && inputs_[next_input].t <= now) {
        if (virtual_) play_virtual(*virtual_, window_, inputs_[next_input]);
        else play_x11(*typist_, *shell_, window_, inputs_[next_input]);
        ++next_input;
      }
      // Sleep until the next input, the window's next wake or the end.
      double until = end_;
      if (next_input < inputs_.size()) until = std::min(until, inputs_[next_input].t);
      // A wake may already be past, which is why the deadline below is never set earlier than now.
      // At 1.0 s, with an input at 2.5 s, a wake at 1.4 s and the end at 5 s, it is 1.4 s.
      if (auto wake = host_->wake_deadline()) until = std::min(until, Seconds(*wake - start_).count());
      std::vector<shell::ShellEvent> events = std::move(pending_);
      pending_.clear();
      const auto deadline = at(std::max(until, now));
      // Events left from startup are already work to do, so the pump then gets the present time as
      // its deadline instead of the next wake.
      if (!shell_->pump(events, events.empty() ? std::optional(deadline) : std::optional(shell::Clock::now()))) {
        return fail("lost the X display");
      }
      ++turns_;
      for (const auto& e : events) {
        if (e.event.kind == Kind::CloseRequested) closed_ = true;
        else if (e.event.kind == Kind::Occluded) occluded_ = e.event.occluded;
        host_->handle(e.event, shell::Clock::now());
      }
      if (closed_) break;
      now = elapsed();
      // Leaving before the draw lets the resting frame after the loop take this turn's place,
      // stamped with end_ and not with the actual time.
      if (now >= end_) break;
      frame(shell::Clock::now(), !events.empty());
      host_->follow_turn(shell::Clock::now());
    }
    if (!closed_) frame(at(end_), true);  // the resting picture, at the run's end time on both shells
    if (options_.capture) {
      if (auto written = capture(); !written) return fail(written.error());
    }
    // The floor of one millisecond keeps the rate finite when a run closes at once.
    const double seconds = std::max(elapsed(), 1e-3);
    std::printf(
        "{\"end\":true,\"drawn\":%llu,\"unchanged\":%llu,\"skipped\":%llu,\"turns_per_s\":%.1f,"
        "\"reported\":{\"drawn\":%llu,\"unchanged\":%llu,\"skipped\":%llu}}\n",
        (unsigned long long)drawn_, (unsigned long long)unchanged_, (unsigned long long)skipped_, double(turns_) / seconds,
        (unsigned long long)reported_[0], (unsigned long long)reported_[1], (unsigned long long)reported_[2]);
    std::fflush(stdout);
    return 0;
  }

  // One turn's frame: the host draws when the runtime asks for frames or input arrived; the
  // last is drawn whatever it shows.
  void frame(shell::Instant when, bool force) {
    // Only a forced frame counts as skipped, so idle turns of a hidden window leave the count
    // alone.
    if (occluded_) {
      if (force) ++skipped_;
      return;
    }
    if (!host_->draw(when, force)) return;
    // The first present counts as drawn whatever its damage; later ones are unchanged when the
    // presented image's damage is empty.
    bool same = host_->presents() > 1;
    if (same) host_->window()->surface.with_image([&](const gpu::PresentedImage& image) { same = image.damage.empty(); });
    ++frames_;
    if (same) ++unchanged_;
    else ++drawn_;
    report(same ? "unchanged" : "drawn");
  }

  // Pixels a point of the list has scrolled, and whether the pointer is over the box.
  void report(const char* kind) {
    auto& rt = static_cast<vorn::runtime::ModelRuntime<Probe>&>(*host_->runtime());
    const float scale = host_->scale();
    double scroll = 0;
    bool hovered = false;
    std::optional<seam::Listed> list, first_row, box;
    for (const seam::Listed& e : seam::elements(rt)) {
      if (e.key == std::optional<std::string>("list")) list = e;
      else if (e.key == std::optional<std::string>("row-0")) first_row = e;
      else if (e.key == std::optional<std::string>("hover")) box = e;
    }
    // A list at y 40 whose first row stands at -20 has scrolled 60 points, printed as 120 pixels
    // at scale 2. If either is not listed, the line shows 0.
    if (list && first_row) scroll = double(list->y - first_row->y) * scale;
    if (box) {
      if (const auto pointer = seam::pointer(rt)) {
        const auto [x, y] = *pointer;
        // The right and bottom edges are outside: a box at x 10, 20 wide, holds 10 up to but not
        // including 30.
        hovered = x >= box->x && x < box->x + box->w && y >= box->y && y < box->y + box->h;
      }
    }
    vorn::json::Json field(std::string(rt.model.field.text()));
    std::printf(
        "{\"frame\":%llu,\"report\":\"%s\",\"w\":%u,\"h\":%u,\"scale\":%.2f,\"focused\":%s,\"field\":%s,"
        "\"presses\":%d,\"scroll\":%.2f,\"hovered\":%s}\n",
        (unsigned long long)frames_, kind, host_->pixel_width(), host_->pixel_height(), double(scale),
        host_->focused() ? "true" : "false",
        field.dump(-1, ' ', false, vorn::json::Json::error_handler_t::replace).c_str(), rt.model.presses, scroll,
        hovered ? "true" : "false");
    std::fflush(stdout);
  }

  // The picture as the window shows it, written as a PNG.
  std::expected<void, std::string> capture() {
    std::vector<uint8_t> shown = shell_->capture(window_);
    const auto size = shell_->inner_size(window_);
    // A window of 320 by 200 needs exactly 256,000 bytes, four a pixel; a partial picture stops
    // here, before the file is written.
    if (shown.size() != size_t(size[0]) * size[1] * 4) return std::unexpected(std::string("the window gave no picture"));
    // Exchanges the first and third byte of each pixel for write_png; the second and fourth stay.
    for (size_t i = 0; i + 3 < shown.size(); i += 4) std::swap(shown[i], shown[i + 2]);
    auto written = vorn::render::write_png(*options_.capture, size[0], size[1], shown);
    if (!written) return std::unexpected("--capture " + *options_.capture + ": cannot write the file");
    return {};
  }

  std::optional<vorn::app::App<Probe>> app_;
  vorn::tooling::args::Args args_;
  WindowOptions options_;
  std::vector<Input> inputs_;
  // Declared before loop_ and host_ so that it is destroyed after them: loop_ holds it as a raw
  // pointer.
  std::shared_ptr<shell::Shell> shell_;
  std::shared_ptr<shell::VirtualShell> virtual_;
  std::optional<shell::x11::Typist> typist_;
  shell::Core loop_;
  std::unique_ptr<vorn::window::host::HostCore> host_;
  shell::WindowId window_;
  std::vector<shell::ShellEvent> pending_;
  shell::Instant start_;
  double end_ = 5;
  bool occluded_ = false, closed_ = false;
  uint64_t frames_ = 0, drawn_ = 0, unchanged_ = 0, skipped_ = 0, turns_ = 0;
  std::array<uint64_t, 3> reported_{};  // the host's frame reports: drawn, unchanged, skipped
};

}  // namespace

int run_windowed(vorn::app::App<Probe> app, vorn::tooling::args::Args args, const WindowOptions& options) {
  Run run(std::move(app), std::move(args), options);
  return run.run();
}

}  // namespace window_probe
