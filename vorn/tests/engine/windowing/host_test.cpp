// The window host over the memory shell: surface configuration and its error text, the surface
// sizes a device holds, requested sides that are not numbers, the first frame's bounded device
// wait, drawing and redrawing a model's window, what its handlers ask of the window, releasing
// and remaking it, placing it, sizing and moving it on request, pacing it by the display link,
// quiet drains, and terminate at the loop's end whatever state the window is in; on an X server,
// a Vulkan window presented by the driver through its own swap chain, and where it falls back.
#include "vorn/tests/engine/windowing/host_fixture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sys/vblank/vblank.h"
#include "sys/window_shell/virtual_shell.h"
#include "sys/window_shell/x11/shell.h"
#include "vorn-motion/src/transition.h"
#include "sys/a11y_model/recording.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/services/gpu_backend/backend.h"
#include "vorn/src/services/vulkan_gpu/backend.h"
#include "vorn/src/engine/windowing/surface_config.h"
#include "vorn/src/engine/windowing/win.h"
#include "vorn/src/engine/native_menu/default_native.h"
#include "vorn/src/services/frame_timing/gpu_events.h"
#include "sys/material_views/material_views.h"
#include "sys/native_ui/native_ui.h"
#include "vorn/tests/engine/windowing/started_host.h"
#include "vorn/tests/engine/windowing/x11_server.h"

namespace vorn::window {
namespace {

using namespace host_test;

namespace shell = sys::window_shell;
using gpu::TextureFormat;
using Kind = shell::WindowEvent::Kind;

TEST(SurfaceConfig, TheFirstSrgbFormatOrItsPlainCounterpart) {
  struct Case {
    const char* name;
    std::vector<TextureFormat> formats;
    bool blends_srgb;
    TextureFormat want;
    std::optional<TextureFormat> view;
  };
  const Case cases[] = {
      {"the first sRGB format", {TextureFormat::Bgra8Unorm, TextureFormat::Bgra8UnormSrgb}, false,
       TextureFormat::Bgra8UnormSrgb, std::nullopt},
      {"blending in sRGB takes the offered counterpart", {TextureFormat::Bgra8Unorm, TextureFormat::Bgra8UnormSrgb}, true,
       TextureFormat::Bgra8Unorm, std::nullopt},
      {"a counterpart not offered becomes the view format", {TextureFormat::Bgra8UnormSrgb}, true,
       TextureFormat::Bgra8UnormSrgb, TextureFormat::Bgra8Unorm},
      {"no sRGB format: the first", {TextureFormat::Rgba16Float, TextureFormat::Bgra8Unorm}, false,
       TextureFormat::Rgba16Float, std::nullopt},
  };
  auto g = render::Gpu::headless();
  ASSERT_TRUE(g);
  for (const Case& c : cases) {
    auto choice = surface_config(c.formats, g->device, 640, 400, c.blends_srgb);
    ASSERT_TRUE(choice) << c.name;
    EXPECT_EQ(choice->config.format, c.want) << c.name;
    EXPECT_EQ(choice->view_format, c.view) << c.name;
    EXPECT_EQ(choice->config.desired_maximum_frame_latency, 2u) << c.name;
  }
  EXPECT_FALSE(surface_config({}, g->device, 640, 400, false));
}

TEST(SurfaceConfig, SidesTheDeviceCanHold) {
  auto g = render::Gpu::headless();
  ASSERT_TRUE(g);
  const uint32_t max = g->device.limits().max_texture_dimension_2d;
  const std::vector<TextureFormat> formats{TextureFormat::Bgra8UnormSrgb};
  struct Case {
    uint32_t w, h, want_w, want_h;
  };
  for (const Case& c : {Case{0, 0, 1, 1}, Case{640, 400, 640, 400}, Case{max + 1, 10, max, 10},
                        Case{70000, 70000, max, max}}) {
    auto choice = surface_config(formats, g->device, c.w, c.h, false);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->config.width, c.want_w) << c.w << "x" << c.h;
    EXPECT_EQ(choice->config.height, c.want_h) << c.w << "x" << c.h;
  }
}

TEST(SurfaceConfig, ARefusedConfigurationReadsAsOneLine) {
  gpu::SurfaceConfiguration config;
  config.width = 800;
  config.height = 600;
  config.format = TextureFormat::Bgra8UnormSrgb;
  EXPECT_EQ(configuration_error("Surface configuration failed\n\nCaused by:\n    the extent is too large\n", config),
            "Surface configuration failed: the extent is too large (800x600, Bgra8UnormSrgb, Auto, Fifo)");

  auto g = render::Gpu::headless();
  ASSERT_TRUE(g);
  gpu::Surface surface;
  config.device = g->device;
  config.format = TextureFormat::R8Unorm;
  auto refused = configure(surface, config);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "surface: format R8Unorm is not offered (800x600, R8Unorm, Auto, Fifo)");
  config.format = TextureFormat::Bgra8UnormSrgb;
  EXPECT_TRUE(configure(surface, config));
}

// A resize the device cannot hold used to configure the surface past the largest texture: the
// device refused it and the window drew nothing from then on.
TEST(Win, ResizeSurfaceKeepsToSidesTheDeviceHolds) {
  auto g = render::Gpu::headless();
  ASSERT_TRUE(g);
  shell::VirtualShell vshell;
  auto id = vshell.create_window({});
  ASSERT_TRUE(id);
  gpu::Surface surface;
  auto choice = surface_config(std::vector<TextureFormat>{TextureFormat::Bgra8UnormSrgb}, g->device, 1, 1, false);
  ASSERT_TRUE(choice);
  ASSERT_TRUE(configure(surface, choice->config));
  win::Win w(vshell, *id, surface, *choice);
  EXPECT_FALSE(w.resize_surface(g->device, 0, 0)) << "0 x 0 counts as 1 x 1";
  const uint32_t max = g->device.limits().max_texture_dimension_2d;
  g->device.push_error_scope(gpu::ErrorFilter::Validation);
  EXPECT_TRUE(w.resize_surface(g->device, max * 3, 40));
  const auto error = g->device.pop_error_scope();
  EXPECT_FALSE(error) << error->message;
  EXPECT_EQ(w.choice.config.width, max);
  EXPECT_EQ(w.choice.config.height, 40u);
  EXPECT_EQ(surface.get_current_texture().status, gpu::SurfaceStatus::Good);
}

TEST(Win, ARequestedSideThatIsNoNumberKeepsTheCurrentSide) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(win::requested_side(std::nan(""), 420), 420);
  EXPECT_EQ(win::requested_side(inf, 420), 420);
  EXPECT_EQ(win::requested_side(-inf, 420), 420);
  EXPECT_EQ(win::requested_side(300, 420), 300);
}

TEST(Host, TheFirstFrameWaitsForTheDeviceTwoSecondsAtMost) {
  shell::Instant now{};
  const auto clock = [&] { return now += std::chrono::milliseconds(500); };
  int polls = 0;
  EXPECT_FALSE(host::wait_for_device([] { return false; }, [&] { ++polls; }, now + host::kFirstFrameWait, clock));
  EXPECT_EQ(polls, 3);
  int asks = 0;
  EXPECT_TRUE(host::wait_for_device([&] { return ++asks == 2; }, {}, now + host::kFirstFrameWait, clock));
}

// ---- a model's window over the memory shell ------------------------------------------------------

TEST(Host, DrawsAtOnceAndRedrawsAfterAnUpdate) {
  Fixture f;
  ASSERT_NE(f.window(), nullptr);
  EXPECT_TRUE(f.host->about_to_wait(f.loop) == false);
  EXPECT_EQ(f.window()->presents, 1u);
  EXPECT_EQ(f.window()->width, 200u);
  EXPECT_EQ(f.window()->image.size(), 200u * 100 * 4);
  EXPECT_TRUE(f.host->first_frame_complete());
  const std::vector<uint8_t> first = f.window()->image;

  // At rest nothing is drawn again.
  f.loop.now += std::chrono::seconds(1);
  f.host->about_to_wait(f.loop);
  EXPECT_EQ(f.window()->presents, 1u);

  // A worker's update wakes the window, which runs it and draws the change.
  f.handle->update([](Bars& b, el::tx::Tx&) { b.bars = 3; });
  f.host->user_event(f.loop, wake::App{0});
  f.host->about_to_wait(f.loop);
  EXPECT_EQ(f.window()->presents, 2u);
  EXPECT_NE(f.window()->image, first);
  EXPECT_LT(f.window()->last_damage.size() * 64 * 64, 200u * 100) << "only the changed tiles are copied";
}

// The frames a window on `backend` shows on the memory shell: the first, and the one after an
// update; each presented.
std::vector<std::vector<uint8_t>> frames_shown_on(vorn::gpu::GpuBackend backend) {
  vorn::gpu::backend::reset_for_tests();
  vorn::gpu::backend::choose(backend);
  Fixture f;
  std::vector<std::vector<uint8_t>> shown;
  if (!f.window()) return shown;
  f.host->about_to_wait(f.loop);
  shown.push_back(f.window()->image);
  f.loop.now += std::chrono::seconds(1);
  f.host->about_to_wait(f.loop);
  f.handle->update([](Bars& b, el::tx::Tx&) {
    b.bars = 3;
    b.label = true;
  });
  f.host->user_event(f.loop, wake::App{0});
  f.host->about_to_wait(f.loop);
  shown.push_back(f.window()->image);
  EXPECT_EQ(f.window()->presents, 2u);
  vorn::gpu::backend::reset_for_tests();
  return shown;
}

// A transparent window's frame reaches the shell premultiplied, as the renderer draws it and as a
// compositing manager blends it, never divided back to straight alpha.
TEST(Host, ATransparentWindowHandsItsFramePremultiplied) {
  Fixture f(true, false, false, {}, [](app::App<Bars>& a) {
    a.options.transparent = true;
    a.spec.view = [](const Bars&, runtime::cx::Cx&) {
      el::El half = el::group().w(40).h(40);
      half.visual.fill = color::Color{1, 1, 1, 0.5f};
      return el::group().w_full().h_full().child(std::move(half));
    };
  });
  ASSERT_NE(f.window(), nullptr);
  f.host->about_to_wait(f.loop);
  EXPECT_EQ(f.host->window()->choice.config.alpha_mode, gpu::CompositeAlphaMode::PreMultiplied);
  const std::vector<uint8_t>& image = f.window()->image;
  ASSERT_EQ(image.size(), 200u * 100 * 4);
  const uint8_t* inside = &image[(size_t(10) * 200 + 10) * 4];
  EXPECT_NEAR(inside[3], 128, 1);
  // Half of white in linear light, sRGB-encoded (straight alpha would read 255).
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(inside[k], 188, 1) << "channel " << k;
  EXPECT_EQ(image[(size_t(80) * 200 + 150) * 4 + 3], 0) << "nothing drawn: clear";
}

// A one-element change hands the shell only its tiles to copy, never the whole window image.
TEST(Host, APresentOfOneChangedElementCopiesItsTilesOnly) {
  Fixture f(true, false, false, {}, [](app::App<Bars>& a) { a.spec.size = {800, 600}; });
  ASSERT_NE(f.window(), nullptr);
  f.host->about_to_wait(f.loop);
  const uint64_t window_bytes = 800u * 600 * 4;
  const uint64_t first = f.window()->copied_pixels;
  EXPECT_EQ(first * 4, window_bytes) << "the first frame is copied whole";
  f.loop.now += std::chrono::seconds(1);
  f.handle->update([](Bars& b, el::tx::Tx&) { b.bars = 2; });
  f.host->user_event(f.loop, wake::App{0});
  f.host->about_to_wait(f.loop);
  ASSERT_EQ(f.window()->presents, 2u);
  const uint64_t copied = (f.window()->copied_pixels - first) * 4;
  EXPECT_GT(copied, 0u);
  EXPECT_LE(copied * 10, window_bytes) << copied << " bytes";
}

// With the own GPU back end chosen the window's surface is a Metal layer's: the frames it shows on
// the memory shell are the stock back end's, byte for byte, the first and the one after an update.
TEST(Host, AWindowOnTheOwnBackEndShowsTheStockBackEndsFrames) {
  const auto stock = frames_shown_on(vorn::gpu::GpuBackend::Stock);
  const auto own = frames_shown_on(vorn::gpu::GpuBackend::Metal);
  ASSERT_EQ(stock.size(), 2u);
  ASSERT_EQ(own.size(), 2u);
  EXPECT_NE(stock[0], stock[1]);
  EXPECT_TRUE(own[0] == stock[0]);
  EXPECT_TRUE(own[1] == stock[1]);
}

// With the Vulkan back end chosen the window's frames come from the device's textures, read back
// into the surface's image: within one 8-bit step of the stock back end's, both frames.
TEST(Host, AWindowOnVulkanShowsTheStockBackEndsFrames) {
  if (auto why = vorn::gpu::vulkan::unavailable()) GTEST_SKIP() << "no Vulkan device on this machine: " << *why;
  const auto stock = frames_shown_on(vorn::gpu::GpuBackend::Stock);
  const auto vulkan = frames_shown_on(vorn::gpu::GpuBackend::Vulkan);
  ASSERT_EQ(stock.size(), 2u);
  ASSERT_EQ(vulkan.size(), 2u);
  for (std::size_t frame = 0; frame < 2; ++frame) {
    ASSERT_EQ(vulkan[frame].size(), stock[frame].size());
    int worst = 0;
    for (std::size_t i = 0; i < stock[frame].size(); ++i) worst = std::max(worst, std::abs(vulkan[frame][i] - stock[frame][i]));
    EXPECT_LE(worst, 1) << "frame " << frame;
  }
}

// `--native --trace --frames`: a wall-clock trace of the drawn frames, each line completed with
// the time the shell showed it; the run stops after its frames and prints the surface's counts
// and the present summary.
TEST(Host, ANativeTraceDatesEachFrameByItsPresentAndStopsAfterItsFrames) {
  const std::string path = ::testing::TempDir() + "host_trace_" + std::to_string(::getpid()) + ".jsonl";
  testing::internal::CaptureStderr();
  {
    Fixture f(true, false, false, {"--native", "--trace", path, "--frames", "3"});
    for (int bars = 2; !f.host->finished(); ++bars) {
      ASSERT_LT(bars, 10);
      f.handle->update([bars](Bars& b, el::tx::Tx&) { b.bars = bars; });
      f.host->user_event(f.loop, wake::App{0});
      f.loop.now += std::chrono::milliseconds(20);
      f.host->about_to_wait(f.loop);
    }
    EXPECT_EQ(f.window()->presents, 3u);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::remove(path.c_str());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("\"clock\":\"wall\",\"timestamp\":\"cpu-submit\"}"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].rfind("{\"t\":0.0,", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find(",\"present_ms\":"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[1].find("present_dt_ms"), std::string::npos) << "the first present has no interval";
  for (size_t i = 2; i < 4; ++i) EXPECT_NE(lines[i].find(",\"present_dt_ms\":"), std::string::npos) << lines[i];
  EXPECT_NE(err.find("vorn: frames main: "), std::string::npos) << err;
  EXPECT_NE(err.find("totals 3 presents, 0 failed, 0 skipped; pacing: unpaced\n"), std::string::npos) << err;
  EXPECT_NE(err.find("present: 3 frames, 3 presented, 0 skipped at 60 Hz; interval p50 "), std::string::npos) << err;
}

TEST(Host, InteractionsAreTimedBehindTheCollectorGate) {
  Fixture f;
  const auto& timing = f.host->runtime()->dispatch.timing;
  EXPECT_TRUE(timing.hooks.noted) << "the tracker is installed";
  f.host->about_to_wait(f.loop);
  EXPECT_EQ(timing.gate, runtime::interaction_timing::Timing::Gate::Off) << "no collector is named";
}

// The GPU-event hook hears of a window's GPU start and of the first present after it, only.
TEST(Host, TheFirstPresentAfterAGpuStartReachesTheGpuEventHook) {
  using vorn::frame_timing::gpu_events::Event;
  auto heard = std::make_shared<std::vector<Event>>();
  ASSERT_TRUE(vorn::frame_timing::gpu_events::set_hook([heard](Event e) { heard->push_back(e); }))
      << "the hook is the process's: no other test here installs one";
  Fixture f;
  f.host->about_to_wait(f.loop);
  ASSERT_EQ(f.window()->presents, 1u);
  EXPECT_EQ(*heard, (std::vector<Event>{Event::Starting, Event::Presented}));
  ASSERT_TRUE(f.host->draw(f.loop.now, true));
  EXPECT_EQ(heard->size(), 2u) << "a later present is no news";
}

TEST(Host, AWindowNotOpenedAtStartOpensWhenTheModelAsks) {
  Fixture f(false);
  EXPECT_FALSE(f.host->window());
  f.handle->open();
  f.host->user_event(f.loop, wake::App{0});
  ASSERT_NE(f.window(), nullptr);
  EXPECT_TRUE(f.window()->visible);
  f.host->about_to_wait(f.loop);
  EXPECT_EQ(f.window()->presents, 1u);
}

// The fixture's host replaced by a hidden launcher's ("card"), a panel when asked, its builder
// changed by `adjust`; its handle.
app::AppHandle<Bars> start_hidden_launcher(Fixture& f, bool panel, const std::function<void(app::App<Bars>&)>& adjust = {}) {
  f.host.reset();
  app::AppSpec<Bars> spec;
  spec.init = [] { return Bars{}; };
  spec.view = bars_view;
  spec.size = {200, 100};
  app::App<Bars> card(std::move(spec));
  card.launcher = true;
  card.panel = panel;
  card.open_at_start = false;
  card.options.visible = false;
  if (adjust) adjust(card);
  app::AppHandle<Bars> handle = card.handle();
  windows::StartContext context{f.proxy, nullptr, 1, false, false};
  auto started = app::window_start<Bars>(app::WindowSpec<Bars>::from_app("card", std::move(card)),
                                         handle::WindowHandle("card"), false,
                                         tooling::args::Args::parse_split({"--scale", "1"}).first, context);
  f.host.reset(static_cast<host::HostCore*>(started.release()));
  f.host->resumed(f.loop);
  return handle;
}

TEST(Host, AHiddenLauncherIsDrawnAheadAndThenAtTheHiddenPace) {
  Fixture f(false);
  app::AppHandle<Bars> handle = start_hidden_launcher(f, false);
  ASSERT_NE(f.window(), nullptr);
  EXPECT_FALSE(f.window()->visible);
  f.host->about_to_wait(f.loop);
  EXPECT_EQ(f.window()->presents, 1u) << "drawn ahead while hidden";
  handle.update([](Bars& b, el::tx::Tx&) { b.bars = 2; });
  f.host->user_event(f.loop, wake::App{1});
  f.host->about_to_wait(f.loop);
  EXPECT_EQ(f.window()->presents, 1u) << "not again at once";
  ASSERT_TRUE(f.host->wake_deadline());
  f.loop.now = *f.host->wake_deadline();
  f.host->about_to_wait(f.loop);
  EXPECT_EQ(f.window()->presents, 2u) << "a quarter second on";
  EXPECT_FALSE(f.window()->visible);

  // Unmapped, as a card closed on the X server is: the change is still drawn ahead at the hidden
  // pace, and once drawn nothing is due. Refused, the due pace stayed in the past and the loop
  // spun at a whole core.
  f.host->window_event(f.loop, f.host->window()->id, {.kind = Kind::Occluded, .occluded = true});
  handle.update([](Bars& b, el::tx::Tx&) { b.bars = 3; });
  f.host->user_event(f.loop, wake::App{1});
  f.host->about_to_wait(f.loop);
  ASSERT_TRUE(f.host->wake_deadline());
  f.loop.now = *f.host->wake_deadline();
  f.host->about_to_wait(f.loop);
  EXPECT_EQ(f.window()->presents, 3u);
  EXPECT_FALSE(f.host->wake_deadline()) << "nothing is due once drawn";
}

// A hidden panel's frame drawn ahead is drawn prewarmed: the panel on screen at alpha 0 for the
// frame and ordered out after it, while the desktop's window stays hidden. Shown, its alpha
// reaches the window at once (the host shows and hides without a fade).
TEST(Host, AHiddenPanelIsDrawnAheadPrewarmed) {
  Fixture f(false);
  app::AppHandle<Bars> handle = start_hidden_launcher(f, true);
  ASSERT_NE(f.window(), nullptr);
  ASSERT_NE(f.host->panel(), nullptr);
  f.host->about_to_wait(f.loop);
  EXPECT_EQ(f.window()->presents, 1u);
  const auto& log = f.host->panel()->panel().log;
  const auto front = std::find(log.begin(), log.end(), "orderFrontRegardless");
  ASSERT_NE(front, log.end()) << "prewarmed for the frame";
  EXPECT_NE(std::find(front, log.end(), "orderOut"), log.end()) << "and ordered out after it";
  EXPECT_FALSE(f.host->panel()->panel().visible);
  EXPECT_FALSE(f.window()->visible);
  handle.show();
  f.host->user_event(f.loop, wake::App{1});
  EXPECT_TRUE(f.window()->visible);
  EXPECT_EQ(f.window()->opacity, 1.0);
}

// A window that declares a frame report hears of every frame: each one drawn while a bar grows
// in, with its timings, then a timer's frame that found it at rest with nothing new to show,
// which drew nothing.
TEST(Host, AWindowsFrameReportsTellDrawnAndUnchangedFrames) {
  auto reports = std::make_shared<std::vector<vorn::frame::encoded::FrameReport>>();
  Fixture f(true, false, false, {}, [reports](app::App<Bars>& app) {
    app.frame_report = [reports](const vorn::frame::encoded::FrameReport& r) { reports->push_back(r); };
  });
  f.host->about_to_wait(f.loop);
  f.handle->update([](Bars& b, el::tx::Tx&) { b.grown = true; });
  f.host->user_event(f.loop, wake::App{0});
  f.host->about_to_wait(f.loop);
  for (int i = 0; i < 200 && f.host->display_link()->running(); ++i) {
    f.loop.now += std::chrono::milliseconds(16);
    f.host->user_event(f.loop, wake::DrawNow{0});
    f.host->about_to_wait(f.loop);
  }
  ASSERT_FALSE(f.host->display_link()->running()) << "the bar has grown in";
  f.loop.now += std::chrono::milliseconds(16);
  EXPECT_FALSE(f.host->draw(f.loop.now));
  using K = vorn::frame::encoded::ReportKind;
  ASSERT_FALSE(reports->empty());
  EXPECT_EQ(reports->back().kind, K::Unchanged) << "the last tick showed nothing new";
  EXPECT_EQ(size_t(std::count_if(reports->begin(), reports->end(), [](const auto& r) { return r.kind == K::Drawn; })),
            f.host->presents());
  for (size_t i = 0; i < reports->size(); ++i) {
    const auto& r = (*reports)[i];
    EXPECT_EQ(r.sequence, i);
    EXPECT_EQ(*r.label, "main");
    EXPECT_EQ(r.kind == K::Drawn, r.started.has_value() && r.build_ms.has_value()) << "timings come with drawn frames";
  }
  EXPECT_TRUE(reports->front().refresh_rate);
}

// A frame only a timer asked for is drawn when it differs from the last settled frame, and not
// drawn (nothing acquired or presented, an unchanged report) when it equals it.
TEST(Host, ATimersFrameIsDrawnOnlyWhenItDiffersFromTheLastSettledFrame) {
  auto reports = std::make_shared<std::vector<vorn::frame::encoded::ReportKind>>();
  Fixture f(true, false, false, {}, [reports](app::App<Bars>& a) {
    a.frame_report = [reports](const vorn::frame::encoded::FrameReport& r) { reports->push_back(r.kind); };
    a.spec.poll = [](Bars& b, el::tx::Tx&, double now) {
      if (now < 0.4 || b.label) return false;
      b.label = true;
      return true;
    };
  });
  // An update sets a timer; the window runs until the timer's frame and whatever moves after it
  // are done. The update's own frame is drawn.
  const auto timer_in = [&](int ms) {
    f.handle->update([ms](Bars&, el::tx::Tx& tx) { tx.wake_after(std::chrono::milliseconds(ms)); });
    f.host->user_event(f.loop, wake::App{0});
    f.host->about_to_wait(f.loop);
    ASSERT_TRUE(f.host->wake_deadline());
    f.loop.now = *f.host->wake_deadline();
    f.host->about_to_wait(f.loop);
    for (int i = 0; i < 200 && f.host->display_link()->running(); ++i) turn_frames(f, 1);
  };
  f.host->about_to_wait(f.loop);
  ASSERT_TRUE(f.host->resting());
  ASSERT_TRUE(f.host->kept_frame().instances) << "a settled frame is kept";
  std::vector<uint8_t> before = f.window()->image;
  timer_in(500);
  EXPECT_NE(f.window()->image, before) << "the timer's poll brought the label";
  ASSERT_TRUE(f.host->resting());
  const uint64_t drawn = f.host->presents();
  before = f.window()->image;
  timer_in(500);
  EXPECT_EQ(f.host->presents(), drawn + 1) << "the update's frame only: the timer's equals it";
  EXPECT_EQ(f.window()->image, before);
  EXPECT_EQ(reports->back(), vorn::frame::encoded::ReportKind::Unchanged);
}

// A new surface goes out with one frame in flight, and with the count its configuration chose
// once the window settled.
TEST(Host, TheFirstFramesHaveOneFrameInFlightUntilTheWindowSettles) {
  Fixture f;
  ASSERT_TRUE(f.host->window());
  EXPECT_EQ(f.host->window()->choice.config.desired_maximum_frame_latency, 1u);
  EXPECT_FALSE(f.host->launch_drawables().done);
  f.host->about_to_wait(f.loop);
  ASSERT_TRUE(f.host->resting());
  EXPECT_EQ(f.host->window()->choice.config.desired_maximum_frame_latency, 2u);
  EXPECT_TRUE(f.host->launch_drawables().done);
}

// A launcher asked to show with new work is shown with the frame of that work, not with the one
// drawn ahead before it: also when the work was committed before the show (a window that fits its
// content is measured and sized first).
TEST(Host, ALauncherShownWithNewWorkWaitsForTheFrameOfIt) {
  Fixture f(false);
  app::AppHandle<Bars> handle = start_hidden_launcher(f, true, [](app::App<Bars>& card) { card.fit_height = true; });
  f.host->about_to_wait(f.loop);
  const uint64_t ahead = f.host->presents();
  handle.update([](Bars& b, el::tx::Tx&) { b.bars = 3; });
  handle.show();
  f.host->user_event(f.loop, wake::App{1});
  EXPECT_FALSE(f.window()->visible) << "the frame drawn ahead is stale";
  f.host->about_to_wait(f.loop);
  EXPECT_TRUE(f.window()->visible);
  EXPECT_EQ(f.host->presents(), ahead + 1) << "shown as the frame of the three bars was presented";
}

// A launcher asked to show waits hidden for its first frame: checked every 16 ms, it says so
// after two seconds when the frame never came, and is shown as soon as it is there.
TEST(Host, ALauncherShowsOnceItsFirstFrameIsThereAndSaysSoAfterTwoSecondsWithout) {
  Fixture f(false);
  app::AppHandle<Bars> handle = start_hidden_launcher(f, false);
  bool done = false;
  shell::Instant fake{};
  f.host->device_done = [&] { return done; };
  f.host->clock = [&] { return fake += std::chrono::milliseconds(300); };
  const auto turn = [&] {
    f.loop.now += std::chrono::milliseconds(16);
    f.host->new_events(f.loop, shell::StartCause::ResumeTimeReached);
    f.host->about_to_wait(f.loop);
  };
  f.host->about_to_wait(f.loop);
  ASSERT_EQ(f.window()->presents, 1u) << "drawn ahead; the device never finishes";
  const shell::Instant asked = f.loop.now;
  handle.show();
  f.host->user_event(f.loop, wake::App{1});
  EXPECT_FALSE(f.window()->visible) << "nothing to show yet";
  EXPECT_TRUE(f.host->first_frame().reveal_requested);
  while (f.loop.now < asked + std::chrono::milliseconds(1900)) turn();
  EXPECT_FALSE(f.host->launch_status()->text());
  while (f.loop.now < asked + std::chrono::milliseconds(2100)) turn();
  EXPECT_EQ(f.host->launch_status()->text(), std::optional<std::string>(host::kFirstFrameNotReady));
  EXPECT_FALSE(f.window()->visible);
  EXPECT_FALSE(f.host->first_frame().check_at) << "the checks stop";
  done = true;
  turn();
  EXPECT_TRUE(f.window()->visible) << "its frame is there: shown";
  EXPECT_FALSE(f.host->launch_status()->text());
  EXPECT_TRUE(f.host->first_frame().done);
}

// A see-through window's shadow follows its shape: after a new size, once the shell presented
// the frame of that size, and not before. A window that is not see-through keeps none.
TEST(Host, ASeeThroughWindowsShadowFollowsTheFrameOfItsNewShape) {
  using State = platform::native::window_shape::Shadow::State;
  Fixture f;
  EXPECT_FALSE(f.host->shadow());
  start_hidden_launcher(f, true, [](app::App<Bars>& card) { card.options.transparent = true; });
  ASSERT_TRUE(f.host->shadow());
  const auto invalidations = [&] { return f.host->panel()->panel().shadow_invalidations; };
  f.host->about_to_wait(f.loop);
  EXPECT_EQ(f.host->shadow()->state(), State::WaitingForFrame);
  f.host->new_events(f.loop, shell::StartCause::Poll);
  EXPECT_EQ(invalidations(), 1) << "the first shape's frame was presented";
  EXPECT_EQ(f.host->shadow()->state(), State::Idle);
  f.host->window_event(f.loop, f.host->window()->id, {.kind = Kind::Resized, .width = 240, .height = 120});
  EXPECT_EQ(f.host->shadow()->state(), State::RedrawWanted);
  f.host->new_events(f.loop, shell::StartCause::Poll);
  EXPECT_EQ(invalidations(), 1) << "no frame of the new shape yet";
  f.host->draw(f.loop.now, true);
  f.host->new_events(f.loop, shell::StartCause::Poll);
  EXPECT_EQ(invalidations(), 2);
}

// With the runtime drawing system materials natively, the window's material views attach for
// the frame's regions and the frame is presented inside their transaction; without, none attach.
TEST(Host, MaterialViewsFollowTheFramesMaterialRegions) {
  const auto view = [](const Bars&, runtime::cx::Cx&) {
    el::El root = el::group().w_full().h_full();
    el::El glass = el::group().w(40).h(30);
    glass.rare.deref_mut().material = 1;
    return std::move(root).child(std::move(glass));
  };
  for (const bool native : {false, true}) {
    Fixture f(false, false, false, {}, [&](app::App<Bars>& a) { a.spec.view = view; });
    f.host->runtime()->paint.native_materials_live = native;
    material_views::clear_journal();
    ASSERT_TRUE(f.host->create(*f.vshell, f.loop.now));
    ASSERT_TRUE(f.host->draw(f.loop.now));
    EXPECT_EQ(f.host->materials().attached(), native);
    EXPECT_EQ(f.host->materials().slots().size(), native ? 1u : 0u);
    const auto& journal = material_views::journal();
    EXPECT_EQ(std::find(journal.begin(), journal.end(), "commit transaction") != journal.end(), native);
  }
}

TEST(Host, AFirstFrameTheDeviceDoesNotFinishIsDrawnAgain) {
  Fixture f(false);
  bool done = false;
  shell::Instant now{};
  f.host->device_done = [&] { return done; };
  f.host->clock = [&] { return now += std::chrono::milliseconds(300); };
  ASSERT_TRUE(f.host->create(*f.vshell, f.loop.now));
  EXPECT_TRUE(f.host->draw(f.loop.now));
  EXPECT_FALSE(f.host->first_frame_complete());
  ASSERT_TRUE(f.host->wake_deadline());
  done = true;
  f.loop.now = *f.host->wake_deadline();
  f.host->about_to_wait(f.loop);
  EXPECT_TRUE(f.host->first_frame_complete());
  EXPECT_EQ(f.host->presents(), 2u);
}

TEST(Host, MovingContentIsDrawnOnceARefreshOfItsMonitor) {
  Fixture f(false);
  f.vshell->set_monitors({{"fast", 1, 0, 0, 1920, 1080, 1, 120'000}});
  ASSERT_TRUE(f.host->create(*f.vshell, f.loop.now));
  EXPECT_EQ(f.host->frame_period(), std::chrono::nanoseconds(8'333'333));
}

TEST(Host, ResizesBeyondTheDeviceAndRequestsThatAreNoNumber) {
  Fixture f;
  f.host->about_to_wait(f.loop);
  f.host->handle({.kind = Kind::Resized, .width = 100000, .height = 120}, f.loop.now);
  EXPECT_TRUE(f.host->draw(f.loop.now));
  EXPECT_EQ(f.host->pixel_width(), 8192u);
  EXPECT_EQ(f.host->pixel_height(), 120u);
  for (float side : f.host->runtime()->window.viewport) EXPECT_TRUE(std::isfinite(side));

  f.host->handle({.kind = Kind::Resized, .width = 300, .height = 120}, f.loop.now);
  f.host->request_size(std::nan(""), 200);
  EXPECT_EQ(f.vshell->inner_size(f.host->window()->id), (std::array<uint32_t, 2>{300, 200}));
}

TEST(Host, AFocusChangeResetsTheInputMethodOnce) {
  Fixture f;
  f.host->about_to_wait(f.loop);
  const shell::WindowId id = f.host->window()->id;
  const size_t before = f.window()->ime_requests.size();
  f.host->runtime()->paint.focus_moved = true;
  f.host->handle({.kind = Kind::Focused, .focused = true}, f.loop.now);
  f.host->about_to_wait(f.loop);
  EXPECT_FALSE(f.host->runtime()->paint.focus_moved) << "the platform sync reads and clears it";
  const auto& requests = f.vshell->window(id)->ime_requests;
  ASSERT_EQ(requests.size(), before + 1);
  EXPECT_EQ(requests.back(), "allowed false");
  // A frame with nothing new tells the input method nothing.
  f.host->draw(f.loop.now, true);
  EXPECT_EQ(f.vshell->window(id)->ime_requests.size(), before + 1);
}

TEST(Host, FileDropsComeInThroughTheDropTarget) {
  std::vector<uint64_t> installed, taken;
  Services services;
  services.install_drop_target = [&](shell::WindowId id, float) { installed.push_back(id.value); };
  services.take_drops = [&](shell::WindowId id) {
    taken.push_back(id.value);
    std::vector<platform::drop::Step> steps;
    if (taken.size() == 2) steps.push_back(platform::drop::step::Enter{{10, 10}, {"/tmp/a.txt"}});
    return steps;
  };
  Fixture f(std::move(services));
  f.host->about_to_wait(f.loop);
  ASSERT_EQ(installed, (std::vector<uint64_t>{f.host->window()->id.value}));
  const uint64_t presents = f.host->presents();
  f.host->about_to_wait(f.loop);
  EXPECT_EQ(taken.size(), 2u);
  EXPECT_EQ(f.host->presents(), presents + 1) << "a drag over the window draws a frame";
}

TEST(Host, AccessibilityGoesThroughTheWindowsAdapter) {
  auto record = std::make_shared<a11y::RecordingAdapter::Record>();
  std::optional<a11y::RecordingAdapter::Remote> remote;
  std::string named;
  Services services;
  services.accessibility = [&](std::shared_ptr<a11y::ActivationHandler> activation,
                               std::shared_ptr<a11y::ActionHandler> actions, const std::string& name, bool) {
    named = name;
    remote.emplace(record, std::move(activation), std::move(actions));
    return std::make_unique<a11y::RecordingAdapter>(record);
  };
  Fixture f(std::move(services));
  ASSERT_TRUE(remote);
  EXPECT_EQ(named, "Bars");
  f.host->about_to_wait(f.loop);
  EXPECT_TRUE(remote->updates().empty()) << "nothing is built before an assistive technology asks";
  remote->activate();
  ASSERT_FALSE(f.proxy->sent.empty());
  EXPECT_TRUE(std::holds_alternative<wake::A11y>(f.proxy->sent.back())) << "the platform's call wakes the window";
  f.host->user_event(f.loop, f.proxy->sent.back());
  f.host->about_to_wait(f.loop);
  const auto updates = remote->updates();
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_TRUE(updates[0].tree);
  f.host->handle({.kind = Kind::Focused, .focused = true}, f.loop.now);
  EXPECT_EQ(record->focus, std::vector<bool>{true});
  f.host->handle({.kind = Kind::Moved, .x = 300, .y = 120}, f.loop.now);
  EXPECT_EQ(record->origins, (std::vector<std::array<int32_t, 2>>{{300, 120}})) << "at scale 1, in points";
}

TEST(Host, ADragOutGoesToTheDragSourceWithAPictureAndItsOutcomeComesBack) {
  sys::dnd::RecordingDragSession session;
  bool source = false;  // whether the platform has a drag source
  Services services;
  services.drag_out = [&](shell::WindowId, float) { return source ? &session : nullptr; };
  Fixture f(std::move(services));
  f.host->about_to_wait(f.loop);
  runtime::Runtime& rt = *f.host->runtime();
  drag_out::DragItem item;
  item.text = "dragged";
  const auto pending = [&] {
    return runtime::pointer::PendingDragOut{"root/bar", item, {0, 0}, {20, 20}, {0, 0, 20, 20}, {10, 10}};
  };
  // Without a drag source the drag-out stays for the frame, which ends it as cancelled.
  rt.pointer.pending_drag_out = pending();
  f.host->handle({.kind = Kind::PointerMoved, .x = 30, .y = 30}, f.loop.now);
  EXPECT_TRUE(rt.pointer.pending_drag_out);
  rt.pointer.pending_drag_out.reset();

  source = true;
  rt.pointer.pending_drag_out = pending();
  f.host->handle({.kind = Kind::PointerMoved, .x = 30, .y = 30}, f.loop.now);
  source = false;
  EXPECT_FALSE(rt.pointer.pending_drag_out) << "taken by the host";
  ASSERT_EQ(session.requests.size(), 1u);
  const sys::dnd::DragRequest& request = session.requests[0];
  ASSERT_EQ(request.items.size(), 1u);
  EXPECT_EQ(request.items[0].forms[0].second, "dragged");
  ASSERT_TRUE(request.picture_png) << "the element's own pixels stand in for a picture";
  EXPECT_EQ(request.items[0].frame, (sys::dnd::Frame{0, 0, 20, 20})) << "the picture lies over the element";
  ASSERT_TRUE(request.picture_pixels);
  const sys::dnd::Pixels whole_bar = *request.picture_pixels;
  EXPECT_EQ((std::array<uint32_t, 2>{whole_bar.width, whole_bar.height}), (std::array<uint32_t, 2>{20, 20}));
  EXPECT_TRUE(rt.pointer.drag_outcomes.empty());
  f.proxy->sent.clear();
  session.ended(sys::dnd::kCopy);
  EXPECT_EQ(rt.pointer.drag_outcomes, (std::vector<std::pair<std::string, drag_out::DragOutcome>>{{"root/bar", drag_out::DragOutcome::Copied}}));
  ASSERT_EQ(f.proxy->sent.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<wake::App>(f.proxy->sent[0])) << "the window wakes to report it";

  // Only the element's rectangle comes back: here half over the bar, half over the window's fill.
  source = true;
  rt.pointer.pending_drag_out = runtime::pointer::PendingDragOut{"root/bar", item, {10, 0}, {20, 20}, {10, 0, 20, 20}, {10, 10}};
  f.host->handle({.kind = Kind::PointerMoved, .x = 30, .y = 30}, f.loop.now);
  source = false;
  ASSERT_EQ(session.requests.size(), 2u);
  const sys::dnd::DragRequest& half = session.requests[1];
  EXPECT_EQ(half.items[0].frame, (sys::dnd::Frame{10, 0, 20, 20}));
  ASSERT_TRUE(half.picture_pixels);
  const auto pixel = [](const sys::dnd::Pixels& p, size_t x, size_t y) { return p.rgba.substr((y * p.width + x) * 4, 4); };
  EXPECT_EQ(pixel(*half.picture_pixels, 0, 5), pixel(whole_bar, 15, 5)) << "the bar's right half";
  EXPECT_NE(pixel(*half.picture_pixels, 15, 5), pixel(whole_bar, 15, 5)) << "then the window's fill";
}

TEST(Host, TerminateAtTheEndFlushesOnceWhateverTheWindowsState) {
  auto closes = std::make_shared<int>(0);
  const auto count_closes = [closes](app::App<Bars>& app) { app.on_close = [closes](Bars&, el::tx::Tx&) { ++*closes; }; };
  {
    Fixture shown(true, false, false, {}, count_closes);
    shown.host->about_to_wait(shown.loop);
    shown.host->terminate(shown.loop);
    shown.host->terminate(shown.loop);
    EXPECT_EQ(*closes, 1) << "the model's close runs once as the loop ends";
  }
  *closes = 0;
  {
    Fixture never(false, false, false, {}, count_closes);
    EXPECT_FALSE(never.host->window());
    const uint64_t flushes = never.host->clipboard_flushes();
    never.host->terminate(never.loop);
    never.host->terminate(never.loop);
    EXPECT_TRUE(never.host->terminated());
    EXPECT_EQ(never.host->clipboard_flushes(), flushes + 1) << "a window never created still sends its clipboard writes";
    EXPECT_EQ(*closes, 0) << "a window never created has nothing to close";
  }
  {
    Fixture hidden(true, true, false, {}, count_closes);
    hidden.host->about_to_wait(hidden.loop);
    hidden.host->window_event(hidden.loop, hidden.host->window()->id, {.kind = Kind::CloseRequested});
    const uint64_t flushes = hidden.host->clipboard_flushes();
    EXPECT_FALSE(hidden.host->finished()) << "hide on close keeps the host";
    EXPECT_FALSE(hidden.window()->visible);
    const ReopenCandidate candidate = hidden.host->reopen_candidate();
    EXPECT_TRUE(candidate.eligible && !candidate.visible && !candidate.minimized);
    EXPECT_TRUE(candidate.hidden_at) << "the hide is stamped for the reopen choice";
    EXPECT_EQ(candidate.keeps_loop, hidden.host->keeps_loop());
    hidden.host->terminate(hidden.loop);
    EXPECT_EQ(hidden.host->clipboard_flushes(), flushes + 1);
    EXPECT_EQ(*closes, 1) << "the close that hid it was the model's one";
  }
}

TEST(Host, SmoothScrollingBeginsAndEndsAWheelGesture) {
  Fixture f;
  f.host->about_to_wait(f.loop);
  const runtime::Runtime& rt = *f.host->runtime();
  f.host->handle({.kind = Kind::PointerMoved, .x = 10, .y = 10}, f.loop.now);
  shell::WindowEvent wheel{.kind = Kind::Wheel, .x = 10, .y = 10, .dy = -8, .lines = false};
  wheel.phase = shell::TouchPhase::Started;
  f.host->handle(wheel, f.loop.now);
  EXPECT_TRUE(rt.wheel_lock.phased) << "a gesture with phases began";
  const uint64_t gesture = rt.wheel_lock.gesture;
  wheel.phase = shell::TouchPhase::Moved;
  f.host->handle(wheel, f.loop.now);
  EXPECT_FALSE(rt.wheel_lock.ended_at);
  wheel.phase = shell::TouchPhase::Ended;
  wheel.dy = 0;
  f.host->handle(wheel, f.loop.now);
  EXPECT_TRUE(rt.wheel_lock.ended_at) << "the quiet fingers ended it";
  EXPECT_EQ(rt.wheel_lock.gesture, gesture) << "one gesture from beginning to end";
}

TEST(Host, HandlersCloseHideQuitAndMinimizeTheWindow) {
  struct Case {
    const char* name;
    bool hide_on_close;
    void (*ask)(el::tx::Tx&);
    bool visible, finished, exiting, minimized;
  };
  const Case cases[] = {
      {"close, hiding on close", true, [](el::tx::Tx& tx) { tx.close_window(); }, false, false, false, false},
      {"close", false, [](el::tx::Tx& tx) { tx.close_window(); }, true, true, false, false},
      {"quit", true, [](el::tx::Tx& tx) { tx.quit(); }, true, false, true, false},
      {"minimize", false, [](el::tx::Tx& tx) { tx.minimize = true; }, true, false, false, true},
  };
  for (const Case& c : cases) {
    Fixture f(true, c.hide_on_close);
    f.host->about_to_wait(f.loop);
    const shell::WindowId id = f.host->window()->id;
    f.handle->update([ask = c.ask](Bars&, el::tx::Tx& tx) { ask(tx); });
    f.host->user_event(f.loop, wake::App{0});
    f.host->about_to_wait(f.loop);
    const shell::VirtualShell::Window* w = f.vshell->window(id);
    ASSERT_NE(w, nullptr) << c.name;
    EXPECT_EQ(w->visible, c.visible) << c.name;
    EXPECT_EQ(f.host->finished(), c.finished) << c.name;
    EXPECT_EQ(f.loop.exiting(), c.exiting) << c.name;
    EXPECT_EQ(w->minimized, c.minimized) << c.name;
  }
}

TEST(Host, AReleasedWindowRebuildsItsRendererAndDrawsItsPictureAgain) {
  Fixture f(true, true, true);
  f.handle->update([](Bars& b, el::tx::Tx&) { b.label = true; });
  f.host->user_event(f.loop, wake::App{0});
  f.host->about_to_wait(f.loop);
  const std::vector<uint8_t> first = f.window()->image;
  const shell::WindowId old = f.host->window()->id;

  f.host->window_event(f.loop, old, {.kind = Kind::CloseRequested});
  EXPECT_FALSE(f.host->window()) << "hiding let go of the window";
  EXPECT_EQ(f.vshell->window(old), nullptr);
  EXPECT_FALSE(f.host->finished()) << "the host and its model stay";

  f.handle->show();
  f.host->user_event(f.loop, wake::App{0});
  ASSERT_NE(f.window(), nullptr);
  EXPECT_NE(f.host->window()->id, old) << "a new native window";
  f.host->about_to_wait(f.loop);
  EXPECT_EQ(f.window()->presents, 1u);
  EXPECT_EQ(f.window()->image, first) << "a new renderer, its glyphs uploaded again";
}

const std::vector<shell::Monitor> kTwoMonitors{{"left", 1, 0, 0, 1920, 1080, 1, 60'000},
                                               {"right", 2, 1920, -200, 2560, 1600, 2, 60'000}};

TEST(Host, PlacementsFollowTheirScreenAndFrame) {
  using windows::Align;
  using windows::PlaceRequest;
  struct Case {
    const char* name;
    PlaceRequest request;
    host::Placement want;
  };
  const Case cases[] = {
      {"hanging from the top of a screen of scale 2",
       PlaceRequest::make(windows::OnDisplay{2}, windows::Anchored{120, 0, Align::Centre, false}), {3000, 40, 200, 100}},
      {"no frame: centred at the top", PlaceRequest::make(windows::PrimaryScreen{}, std::nullopt), {860, 0, 200, 100}},
      {"a screen that is gone: the primary",
       PlaceRequest::make(windows::OnDisplay{9}, windows::Anchored{10, 20, Align::Left, true}), {20, 970, 200, 100}},
      {"a frame given outright", PlaceRequest::make(windows::OnDisplay{2}, windows::ExplicitFrame{10, 20, 300, 150}),
       {1940, -160, 300, 150}},
      {"the whole screen", PlaceRequest::make(windows::PrimaryScreen{}, windows::Fill{}), {0, 0, 1920, 1080}},
  };
  for (const Case& c : cases) EXPECT_EQ(host::placement_on(c.request, kTwoMonitors, 200, 100), c.want) << c.name;
}

TEST(Host, TheModelsPlacementAndPositionMoveItsWindow) {
  const auto on_right = windows::PlaceRequest::make(windows::OnDisplay{2}, windows::Anchored{120, 0, windows::Align::Centre, false});
  Fixture f;
  f.vshell->set_monitors(kTwoMonitors);
  f.handle->place(on_right);
  f.host->user_event(f.loop, wake::App{0});
  EXPECT_EQ((std::array{f.window()->x, f.window()->y}), (std::array{3000, 40}));
  f.handle->set_position(10, 20);
  f.host->user_event(f.loop, wake::App{0});
  EXPECT_EQ((std::array{f.window()->x, f.window()->y}), (std::array{10, 20}));

  // A window made later opens where its placement says.
  Fixture later(false);
  later.vshell->set_monitors(kTwoMonitors);
  later.handle->place(on_right);
  later.handle->open();
  later.host->user_event(later.loop, wake::App{0});
  ASSERT_NE(later.window(), nullptr);
  EXPECT_EQ((std::array{later.window()->x, later.window()->y}), (std::array{3000, 40}));
}

// The model's Dock icon request switches the application's activation policy (showing it fills the
// application menu first) and the window's taskbar entry, also for a window made later.
TEST(Host, TheDockIconRequestSetsThePolicyAndTheTaskbarEntry) {
  sys::native_ui::reset();
  vorn::native_menu::default_native::reset_for_tests();
  Fixture f;
  f.handle->set_dock_icon(false);
  f.host->user_event(f.loop, wake::App{0});
  EXPECT_EQ(sys::native_ui::server().activation_policy, 1);
  EXPECT_TRUE(f.window()->skip_taskbar);
  EXPECT_EQ(sys::native_ui::server().main_menu, nullptr);
  f.handle->set_dock_icon(true);
  f.host->user_event(f.loop, wake::App{0});
  EXPECT_EQ(sys::native_ui::server().activation_policy, 0);
  EXPECT_FALSE(f.window()->skip_taskbar);
  EXPECT_NE(sys::native_ui::server().main_menu, nullptr) << "promoted before the icon shows";

  Fixture later(false);
  later.handle->set_dock_icon(false);
  later.handle->open();
  later.host->user_event(later.loop, wake::App{0});
  ASSERT_NE(later.window(), nullptr);
  EXPECT_TRUE(later.window()->skip_taskbar);
}

TEST(Host, MovingContentIsDrawnAtTheDisplayLinksTicks) {
  Fixture f;
  f.host->about_to_wait(f.loop);
  ASSERT_TRUE(f.host->display_link());
  EXPECT_FALSE(f.host->display_link()->running()) << "a window at rest";

  const auto tick = [&](std::chrono::milliseconds later) {
    f.loop.now += later;
    f.host->user_event(f.loop, wake::DrawNow{0});
    f.host->about_to_wait(f.loop);
  };
  f.handle->update([](Bars& b, el::tx::Tx&) { b.grown = true; });
  f.host->user_event(f.loop, wake::App{0});
  f.host->about_to_wait(f.loop);
  EXPECT_TRUE(f.host->display_link()->running()) << "a bar grows in";
  const uint64_t presents = f.host->presents();
  tick(std::chrono::milliseconds(16));
  EXPECT_EQ(f.host->presents(), presents + 1) << "a tick draws the next frame";
  EXPECT_TRUE(f.host->display_link()->running());

  for (int i = 0; i < 5 && f.host->display_link()->running(); ++i) tick(std::chrono::seconds(1));
  EXPECT_FALSE(f.host->display_link()->running()) << "at rest again";
}

// The shell on `display`, asked a few times: a shared server refuses while it resets.
std::expected<std::unique_ptr<shell::x11::Shell>, std::string> open_x11_shell(const std::string& display) {
  return test_host::open_x11(display);
}

TEST(X11Host, APlacementMovesTheServersWindow) {
  if (std::getenv("VORN_X11_TESTS_ELSEWHERE")) GTEST_SKIP() << "the X11 tests run under their own label (ctest -L x11)";
  std::optional<test::OwnServer> own;
  const std::string display = test::choose_display(own);
  if (display.empty()) GTEST_SKIP() << "no X server: DISPLAY is not set and Xvfb is not installed";
  auto opened = open_x11_shell(display);
  ASSERT_TRUE(opened) << opened.error();
  shell::x11::Shell& server = **opened;
  Fixture f(false);
  ASSERT_TRUE(f.host->create(server, f.loop.now));
  const auto request = windows::PlaceRequest::make(windows::PrimaryScreen{}, windows::Anchored{120, 0, windows::Align::Centre, false});
  f.handle->place(request);
  f.host->user_event(f.loop, wake::App{0});

  const host::Placement want = host::placement_on(request, server.monitors(), 200, 100);
  xcb_connection_t* c = server.connection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const auto corner = [&] {
    xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, xcb_window_t(f.host->window()->id.value), root, 0, 0), nullptr);
    const std::array<int32_t, 2> out = at ? std::array<int32_t, 2>{at->dst_x, at->dst_y} : std::array<int32_t, 2>{-1, -1};
    std::free(at);
    return out;
  };
  EXPECT_EQ(corner(), (std::array{want.x, want.y}));
  EXPECT_NE(want.y, 0) << "hangs 120 points from the top";
}


// ---- window-frame requests -------------------------------------------------------------------------

TEST(Host, AFrameRequestSizesAndPlacesTheWindowOnItsScreen) {
  struct Case {
    const char* name;
    std::array<int32_t, 2> at;  // the window's corner before the request (it is 200 x 100)
    el::tx::WindowFrameRequest request;
    bool hidden;
    std::array<int32_t, 4> want;  // x, y, width, height in pixels
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {"100 x 100 is raised to the 420 x 400 minimum", {100, 50}, {{{100, 100}}, false, false}, false, {100, 50, 420, 400}},
      {"centred: a quarter of the free height down", {100, 50}, {{{600, 400}}, false, true}, false, {660, 170, 600, 400}},
      {"centred, oversized: at the visible frame's origin", {100, 50}, {{{3000, 2000}}, false, true}, false, {0, 0, 3000, 2000}},
      {"centring alone keeps the size", {100, 50}, {std::nullopt, false, true}, false, {860, 245, 200, 100}},
      {"pushed back onto the screen", {1800, 700}, {{{500, 450}}, false, false}, false, {1500, 630, 500, 450}},
      {"a side that is no number keeps the current one", {100, 50}, {{{nan, 500}}, false, false}, false, {100, 50, 420, 500}},
      {"hidden: set at once, without a frame", {100, 50}, {{{640, 480}}, true, false}, true, {100, 50, 640, 480}},
  };
  for (const Case& c : cases) {
    Fixture f(true, c.hidden);
    f.vshell->set_monitors(kOneScreen);
    f.host->about_to_wait(f.loop);
    const shell::WindowId id = f.host->window()->id;
    f.vshell->set_outer_position(id, c.at[0], c.at[1]);
    if (c.hidden) f.host->window_event(f.loop, id, {.kind = Kind::CloseRequested});
    const uint64_t presents = f.host->presents();
    f.handle->update([request = c.request](Bars&, el::tx::Tx& tx) { tx.window_frame = request; });
    f.host->user_event(f.loop, wake::App{0});
    turn_frames(f, 3);
    ASSERT_NE(f.window(), nullptr) << c.name;
    EXPECT_EQ(window_frame(*f.window()), c.want) << c.name;
    EXPECT_FALSE(f.host->frame_animating()) << c.name;
    const std::array<float, 2> viewport{float(c.want[2]), float(c.want[3])};
    EXPECT_EQ(f.host->runtime()->window.viewport, viewport) << c.name;
    if (c.hidden) EXPECT_EQ(f.host->presents(), presents) << c.name;
    else EXPECT_EQ(f.window()->image.size(), size_t(c.want[2]) * c.want[3] * 4) << c.name << ": drawn at its new size";
  }
}

// An animated request carries the window there over several frames; a move alone made on the
// way turns the same motion toward the new target.
TEST(Host, AnAnimatedFrameRequestMovesTheWindowThereFrameByFrame) {
  Fixture f;
  f.vshell->set_monitors(kOneScreen);
  f.host->about_to_wait(f.loop);
  f.vshell->set_outer_position(f.host->window()->id, 100, 50);
  f.handle->update([](Bars&, el::tx::Tx& tx) { tx.window_frame = el::tx::WindowFrameRequest{{{600, 400}}, true, false}; });
  f.host->user_event(f.loop, wake::App{0});
  turn_frames(f, 4);
  ASSERT_TRUE(f.host->frame_animating());
  EXPECT_GT(f.window()->width, 200u);
  EXPECT_LT(f.window()->width, 600u) << "on its way";

  f.handle->update([](Bars&, el::tx::Tx& tx) { tx.window_frame = el::tx::WindowFrameRequest{std::nullopt, false, true}; });
  f.host->user_event(f.loop, wake::App{0});
  turn_frames(f, 2);
  EXPECT_TRUE(f.host->frame_animating()) << "the running curve continues";
  for (int i = 0; i < 300 && f.host->frame_animating(); ++i) turn_frames(f, 1);
  EXPECT_FALSE(f.host->frame_animating());
  EXPECT_EQ(window_frame(*f.window()), (std::array<int32_t, 4>{660, 170, 600, 400}));
  EXPECT_EQ(f.window()->image.size(), 600u * 400 * 4);
}

// ---- the shell pass and the drain ----------------------------------------------------------------

TEST(Host, TheShellPassEndsWhenAPassFindsNothingAndAfterEightAtMost) {
  int runs = 0;
  EXPECT_EQ(host::run_shell_passes([&] { return ++runs < 3; }), 3) << "the third pass found nothing";
  EXPECT_EQ(host::run_shell_passes([] { return false; }), 1);
  EXPECT_EQ(host::run_shell_passes([] { return true; }), 8) << "a handler that keeps asking";
}

// Whether a drain asks for a frame: not when it brought nothing that needs one and gave an idle
// runtime no new work.
TEST(Host, AQuietDrainDrawsNothing) {
  struct Case {
    const char* name;
    void (*act)(Fixture&);
    bool draws;
  };
  const Case cases[] = {
      {"a wake with nothing queued", [](Fixture& f) { f.host->user_event(f.loop, wake::App{0}); }, true},
      {"an update that changes nothing",
       [](Fixture& f) {
         f.handle->update_if([](Bars&, el::tx::Tx&) { return false; });
         f.host->user_event(f.loop, wake::App{0});
       },
       false},
      {"an update that changes the view",
       [](Fixture& f) {
         f.handle->update([](Bars& b, el::tx::Tx&) { b.bars = 2; });
         f.host->user_event(f.loop, wake::App{0});
       },
       true},
      {"the model's own wake",
       [](Fixture& f) {
         f.handle->update_if([](Bars&, el::tx::Tx&) { return false; });
         f.handle->wake();
         f.host->user_event(f.loop, wake::App{0});
       },
       true},
      {"applying what is pending with nothing to do", [](Fixture& f) { f.host->apply_pending(f.loop); }, false},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.host->about_to_wait(f.loop);
    f.loop.now += std::chrono::seconds(1);
    f.host->about_to_wait(f.loop);
    const uint64_t presents = f.host->presents();
    c.act(f);
    f.loop.now += std::chrono::seconds(1);
    f.host->about_to_wait(f.loop);
    EXPECT_EQ(f.host->presents(), presents + (c.draws ? 1 : 0)) << c.name;
  }
}

// On a server a window-frame request sets the window's geometry: read back from the server.
TEST(X11Host, AFrameRequestSetsTheServersWindowGeometry) {
  if (std::getenv("VORN_X11_TESTS_ELSEWHERE")) GTEST_SKIP() << "the X11 tests run under their own label (ctest -L x11)";
  std::optional<test::OwnServer> own;
  const std::string display = test::choose_display(own);
  if (display.empty()) GTEST_SKIP() << "no X server: DISPLAY is not set and Xvfb is not installed";
  auto opened = open_x11_shell(display);
  ASSERT_TRUE(opened) << opened.error();
  shell::x11::Shell& server = **opened;
  Fixture f(false);
  ASSERT_TRUE(f.host->create(server, f.loop.now));
  f.loop.shell = &server;
  f.host->draw(f.loop.now, true);
  f.handle->update([](Bars&, el::tx::Tx& tx) { tx.window_frame = el::tx::WindowFrameRequest{{{100, 100}}, false, true}; });
  f.host->user_event(f.loop, wake::App{0});
  for (int i = 0; i < 3; ++i) {
    f.loop.now += std::chrono::milliseconds(16);
    f.host->user_event(f.loop, wake::DrawNow{0});
    f.host->about_to_wait(f.loop);
  }
  const std::vector<shell::Monitor> monitors = server.monitors();
  ASSERT_FALSE(monitors.empty());
  const shell::Monitor& m = monitors.front();
  const std::array<int32_t, 4> want{m.x + int32_t((m.width - 420) / 2), m.y + int32_t((m.height - 400) / 4), 420, 400};

  xcb_connection_t* c = server.connection();
  const auto win = xcb_window_t(f.host->window()->id.value);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_translate_coordinates_reply_t* at =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, win, root, 0, 0), nullptr);
  xcb_get_geometry_reply_t* size = xcb_get_geometry_reply(c, xcb_get_geometry(c, win), nullptr);
  ASSERT_TRUE(at && size);
  const std::array<int32_t, 4> got{at->dst_x, at->dst_y, size->width, size->height};
  std::free(at);
  std::free(size);
  EXPECT_EQ(got, want) << "100 x 100 raised to 420 x 400 and centred on the primary screen";
  EXPECT_EQ(server.outer_position(f.host->window()->id), (std::array<int32_t, 2>{want[0], want[1]}));
}


// The first frame of the model's window at `width` x `height` on the memory shell, drawn by the
// stock back end: the window's headless picture.
std::vector<uint8_t> stock_frame(uint32_t width, uint32_t height) {
  vorn::gpu::backend::reset_for_tests();
  Fixture f(true, false, false, {}, [&](app::App<Bars>& a) { a.spec.size = {float(width), float(height)}; });
  f.host->about_to_wait(f.loop);
  return f.window() ? f.window()->image : std::vector<uint8_t>{};
}

// The largest difference of a channel, or 256 when the sizes differ.
int worst_step(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

// What the server shows in the window once it is `want` within one step, or after two seconds:
// the driver presents in its own time.
std::vector<uint8_t> shown_on_server(shell::x11::Shell& server, shell::WindowId id, const std::vector<uint8_t>& want) {
  std::vector<uint8_t> got;
  for (int i = 0; i < 200; ++i) {
    got = server.capture(id);
    if (worst_step(got, want) <= 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return got;
}

// With the Vulkan back end a window on the server is drawn into a swap chain of the window's own
// surface and presented by the driver, not copied through memory: what the server shows is the
// headless frame within one 8-bit step, after a resize the chain has the window's new size, and
// pixels the server lost are drawn again.
TEST(X11Host, AWindowOnVulkanIsPresentedByTheDriverAsItsHeadlessFrame) {
  if (std::getenv("VORN_X11_TESTS_ELSEWHERE")) GTEST_SKIP() << "the X11 tests run under their own label (ctest -L x11)";
  setenv("VORN_VULKAN_VALIDATION", "1", 0);
  if (auto why = vorn::gpu::vulkan::unavailable()) GTEST_SKIP() << "no Vulkan device on this machine: " << *why;
  std::optional<test::OwnServer> own;
  const std::string display = test::choose_display(own);
  if (display.empty()) GTEST_SKIP() << "no X server: DISPLAY is not set and Xvfb is not installed";
  const std::vector<uint8_t> small = stock_frame(200, 100), large = stock_frame(320, 180);
  ASSERT_EQ(small.size(), 200u * 100 * 4);
  auto opened = open_x11_shell(display);
  ASSERT_TRUE(opened) << opened.error();
  shell::x11::Shell& server = **opened;
  const uint64_t messages = vorn::gpu::vulkan::validation_messages();
  vorn::gpu::backend::reset_for_tests();
  vorn::gpu::backend::choose(vorn::gpu::GpuBackend::Vulkan);
  {
    Fixture f(false);
    ASSERT_TRUE(f.host->create(server, f.loop.now));
    f.loop.shell = &server;
    f.host->draw(f.loop.now, true);
    const shell::WindowId id = f.host->window()->id;
    EXPECT_TRUE(f.host->window()->surface.image().on_window) << "the frame went through memory";
    EXPECT_LE(worst_step(shown_on_server(server, id, small), small), 1);

    server.request_inner_size(id, 320, 180);
    std::vector<shell::ShellEvent> events;
    bool resized = false;
    for (int i = 0; i < 100 && !resized; ++i) {
      events.clear();
      server.pump(events, shell::Clock::now() + std::chrono::milliseconds(20));
      for (const shell::ShellEvent& e : events) {
        resized = resized || e.event.kind == Kind::Resized;
        f.host->window_event(f.loop, e.window, e.event);
      }
    }
    ASSERT_TRUE(resized);
    f.loop.now += std::chrono::milliseconds(16);
    f.host->about_to_wait(f.loop);
    EXPECT_EQ(f.host->window()->choice.config.width, 320u);
    EXPECT_TRUE(f.host->window()->surface.image().on_window);
    EXPECT_LE(worst_step(shown_on_server(server, id, large), large), 1) << "after the resize";

    // The server lost the window's pixels: with nothing of the frame in memory, it is drawn again.
    const uint64_t presents = f.host->presents();
    f.host->window_event(f.loop, id, {.kind = Kind::RedrawRequested});
    f.loop.now += std::chrono::milliseconds(16);
    f.host->about_to_wait(f.loop);
    EXPECT_EQ(f.host->presents(), presents + 1);
  }
  vorn::gpu::backend::reset_for_tests();
  EXPECT_EQ(vorn::gpu::vulkan::validation_messages(), messages) << "the validation layer reported problems (above)";
}

// A surface made for an X window is shown there by the driver when the window's Vulkan surface
// takes the configuration; one it cannot take goes through memory as before, said once where
// it never can (a format the window does not show), silently where it waits for the window (a
// size the window does not have yet).
TEST(X11Host, AVulkanSurfaceOfAnXWindowFallsBackToMemoryWhereItsChainCannotBeMade) {
  if (std::getenv("VORN_X11_TESTS_ELSEWHERE")) GTEST_SKIP() << "the X11 tests run under their own label (ctest -L x11)";
  setenv("VORN_VULKAN_VALIDATION", "1", 0);
  if (auto why = vorn::gpu::vulkan::unavailable()) GTEST_SKIP() << "no Vulkan device on this machine: " << *why;
  std::optional<test::OwnServer> own;
  const std::string display = test::choose_display(own);
  if (display.empty()) GTEST_SKIP() << "no X server: DISPLAY is not set and Xvfb is not installed";
  auto opened = open_x11_shell(display);
  ASSERT_TRUE(opened) << opened.error();
  shell::x11::Shell& server = **opened;
  const auto id = server.create_window({.title = "chain", .physical_inner_size = std::array<uint32_t, 2>{64, 32}});
  ASSERT_TRUE(id);
  std::vector<shell::ShellEvent> events;
  server.pump(events, shell::Clock::now() + std::chrono::milliseconds(50));
  const uint64_t messages = vorn::gpu::vulkan::validation_messages();
  auto adapter = gpu::Instance(std::make_shared<vorn::gpu::vulkan::VulkanInstance>()).request_adapter();
  ASSERT_TRUE(adapter);
  gpu::Device device = adapter->request_device();
  struct Case {
    const char* name;
    TextureFormat format;
    uint32_t width;
    gpu::PresentMode mode;
    bool on_window;
    bool told;
  };
  const Case cases[] = {
      {"a format and size the window shows", TextureFormat::Bgra8Unorm, 64, gpu::PresentMode::Fifo, true, false},
      {"another present mode", TextureFormat::Bgra8Unorm, 64, gpu::PresentMode::Immediate, true, false},
      {"a size the window does not have yet", TextureFormat::Bgra8Unorm, 32, gpu::PresentMode::Fifo, false, false},
      {"a format the window does not show", TextureFormat::Rgba16Float, 64, gpu::PresentMode::Fifo, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gpu::Surface surface(gpu::XcbWindow{server.connection(), static_cast<uint32_t>(id->value)});
    testing::internal::CaptureStderr();
    surface.configure({.device = device, .format = c.format, .usage = gpu::TextureUsage::RENDER_ATTACHMENT,
                       .width = c.width, .height = 32, .present_mode = c.mode});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("vorn: the Vulkan back end shows the window's frames through memory") != std::string::npos, c.told)
        << err;
    auto frame = surface.get_current_texture();
    ASSERT_EQ(frame.status, gpu::SurfaceStatus::Good);
    auto encoder = device.create_command_encoder();
    encoder.begin_render_pass({"frame", {frame.texture.create_view(), gpu::LoadOp::Clear, {1, 0, 0, 1}, true}, std::nullopt});
    device.queue().submit(encoder.finish());
    surface.present();
    const gpu::PresentedImage image = surface.image();
    EXPECT_EQ(image.on_window, c.on_window);
    EXPECT_EQ(image.bytes.empty(), c.on_window) << "a frame through memory carries its texels";
    if (c.on_window) {
      std::vector<uint8_t> red;
      for (int i = 0; i < 64 * 32; ++i) red.insert(red.end(), {0, 0, 255, 255});
      EXPECT_EQ(worst_step(shown_on_server(server, *id, red), red), 0);
    }
  }
  device.poll(gpu::PollType{true, std::nullopt, std::nullopt});
  EXPECT_EQ(vorn::gpu::vulkan::validation_messages(), messages) << "the validation layer reported problems (above)";
}

}  // namespace
}  // namespace vorn::window
