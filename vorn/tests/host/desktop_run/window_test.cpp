// A declared window as a member of the virtual desktop: hides and their stamps, close with and
// without the keep flag, show, open and launcher requests, placement, and requests its own
// handlers leave behind.
#include "vorn/src/host/desktop_run/window.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "vorn/src/app/builder/render_hook.h"
#include "vorn/src/app/desktop/composite.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/view/el/tx.h"
#include "vorn/src/render/renderer/gpu.h"
#include "vorn/src/render/renderer/offscreen.h"

namespace vorn::desktop::window {
namespace {

struct Note {
  int closes = 0;
};

struct Made {
  std::unique_ptr<Member> member;
  app::AppHandle<Note> handle;
  Window<Note>& window() { return static_cast<Window<Note>&>(*member); }
};

// A window keyed `key` of 300 x 200 points; `tweak` adjusts its declaration first.
Made make(std::string key, std::function<void(app::App<Note>&)> tweak = {}, float scale = 2) {
  app::AppSpec<Note> spec;
  spec.init = [] { return Note{}; };
  spec.view = [](const Note&, runtime::cx::Cx&) { return el::group().w_full().h_full(); };
  spec.size = {300, 200};
  app::App<Note> a(std::move(spec));
  if (tweak) tweak(a);
  app::AppHandle<Note> handle = a.handle();
  auto member = make_window<Note>(app::WindowSpec<Note>::from_app(key, std::move(a)),
                                  vorn::window::handle::WindowHandle(key), true, tooling::args::Args{}, true, scale);
  return {std::move(member), std::move(handle)};
}

displays::VirtualDesktop desk_of(double scale) {
  return *displays::VirtualDesktop::from_script_sized(nullptr, std::array<double, 2>{1440, 900}, scale);
}

TEST(DesktopWindow, LaterHidesTakeLargerStampsOneApart) {
  Made a = make("a"), b = make("b");
  Raise ignored;
  a.window().request(Request::Hide, ignored);
  b.window().request(Request::Hide, ignored);
  ASSERT_TRUE(a.window().hidden_stamp() && b.window().hidden_stamp());
  EXPECT_EQ(*b.window().hidden_stamp(), *a.window().hidden_stamp() + 1);
  EXPECT_EQ(b.member->reopen_candidate().hidden_at, b.window().hidden_stamp());
}

TEST(DesktopWindow, AKeptWindowClosesIntoHidingAndShowsAgain) {
  Made m = make("kept", [](app::App<Note>& a) {
    a.hide_on_close = true;
    a.on_close = [](Note& n, el::tx::Tx&) { ++n.closes; };
  });
  Window<Note>& w = m.window();
  w.close();
  EXPECT_FALSE(w.visible());
  EXPECT_FALSE(w.closed());
  EXPECT_EQ(w.runtime().model.closes, 1);
  w.close();  // hidden and kept: nothing
  EXPECT_EQ(w.runtime().model.closes, 1);
  Raise r;
  w.request(Request::Show, r);
  EXPECT_TRUE(w.visible());
  EXPECT_EQ(r, (Raise{true, false}));
}

TEST(DesktopWindow, ShowRaisesAndALauncherOrAnOpenAlsoActivates) {
  struct Case {
    bool launcher;
    Request request;
    Raise expected;
  };
  const Case cases[] = {
      {false, Request::Show, {true, false}},
      {true, Request::Show, {true, true}},
      {false, Request::Open, {true, true}},
  };
  for (const Case& c : cases) {
    Made m = make("w", [&](app::App<Note>& a) {
      a.launcher = c.launcher;
      a.open_at_start = false;
    });
    ASSERT_FALSE(m.member->visible());
    Raise r;
    m.window().request(c.request, r);
    EXPECT_EQ(r, c.expected) << "launcher " << c.launcher << ", request " << int(c.request);
    EXPECT_TRUE(m.member->visible());
  }
}

TEST(DesktopWindow, APlacementPrintsOneLineAndTheTreeCarriesIt) {
  Made m = make("quick", [](app::App<Note>& a) { a.spec.size = {540, 460}; }, 1);
  const auto desktop = desk_of(1);
  m.member->start(desktop);
  windows::PlaceRequest request;
  request.frame = windows::Anchored{120, 0, windows::Align::Centre, false};
  ::testing::internal::CaptureStdout();
  m.window().place(request, desktop, 0.5);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "vorn-placed {\"t\":0.5,\"window\":\"quick\",\"display\":1,\"frame\":[450.0,120.0,540.0,460.0]}\n");
  EXPECT_EQ(m.member->frame(), (Rect{450, 120, 540, 460}));
  EXPECT_EQ(m.member->tree(0.5)["placed"]["frame"][0], 450.0);
}

TEST(DesktopWindow, ADrainClosesAWindowAHandlerClosedAndDropsAQuit) {
  Made m = make("w");
  const auto desktop = desk_of(2);
  m.member->start(desktop);
  m.handle.update([](Note&, el::tx::Tx& tx) { tx.quit(); });
  EXPECT_TRUE(m.member->pending());
  m.member->drain(desktop, 0);
  EXPECT_TRUE(m.member->visible());
  EXPECT_FALSE(m.window().closed());
  EXPECT_FALSE(m.member->pending());

  m.handle.update([](Note&, el::tx::Tx& tx) { tx.close_window(); });
  m.member->drain(desktop, 0);
  EXPECT_FALSE(m.member->visible());
  EXPECT_TRUE(m.window().closed());
}

TEST(DesktopWindow, AClosedWindowIsNeverEligibleAndCannotOpenAgain) {
  Made m = make("w");
  m.window().close();
  EXPECT_FALSE(m.member->reopen_candidate().eligible);
  EXPECT_FALSE(m.member->reopen_hook(false));
  EXPECT_EQ(m.member->reopen(), Raise{});
  EXPECT_FALSE(m.member->visible());
}

TEST(DesktopWindow, ASizeInDevicePixelsOpensAtTheDisplaysScale) {
  Made m = make("w", [](app::App<Note>& a) { a.options.physical_size = std::array<std::uint32_t, 2>{800, 600}; });
  m.member->start(desk_of(2));
  const Rect f = m.member->frame();
  EXPECT_EQ(f.width, 400);
  EXPECT_EQ(f.height, 300);
  EXPECT_EQ(f.x, 520);  // centred on the 1440-point display
  EXPECT_EQ(f.y, 300);
}

// A transparent window's empty places show the desktop behind it; an opaque one never does.
TEST(DesktopWindow, OnlyATransparentWindowClearsToNothing) {
  Made clear = make("clear", [](app::App<Note>& a) { a.options.transparent = true; });
  Made opaque = make("opaque");
  EXPECT_EQ(clear.window().runtime().clear_color(), (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_EQ(opaque.window().runtime().clear_color()[3], 1);
}

// An animated size request carries the window's frame there on whole device pixels, never
// shrinking and held by its maximum; the runtime's viewport goes with the frame. A request that
// is not animated leaves the frame as it is.
TEST(DesktopWindow, AnimatedSizeRequestsSpringTheFrameWithinItsBounds) {
  struct Case {
    float asked;
    bool animate;
    float ends_at;
  };
  for (const Case c : {Case{600, true, 600}, Case{900, true, 700}, Case{600, false, 200}}) {
    SCOPED_TRACE(c.asked);
    Made m = make("w", [](app::App<Note>& a) { a.options.max_size = std::array<float, 2>{1000, 700}; });
    m.member->start(desk_of(2));
    m.window().runtime().turn.latched.window_frame = runtime::frame::FrameRequest{
        std::array<float, 2>{300, c.asked}, vorn_motion::spring::Spring::smooth(0.3f, 0.0f), c.animate, false};
    m.member->advance(0);
    float before = 200;
    std::size_t between = 0;
    for (int frame = 1; frame < 60; ++frame) {
      m.member->advance(1.0 / 60);
      const Rect f = m.member->frame();
      EXPECT_EQ(f.width, 300);
      EXPECT_EQ(f.height * 2, std::round(f.height * 2)) << f.height;
      EXPECT_GE(f.height, before);
      EXPECT_EQ(m.window().runtime().window.viewport[1], f.height);
      if (f.height > 200 && f.height < c.ends_at) ++between;
      before = f.height;
    }
    EXPECT_EQ(m.member->frame().height, c.ends_at);
    if (c.animate) {
      EXPECT_GT(between, 5u);  // on its way, not a jump
    }
  }
}

// A render hook that fills the target with one colour and notes what it was handed.
struct FillHook final : app::RenderHook {
  std::vector<double> intervals;
  std::vector<std::array<std::uint32_t, 2>> sizes;
  std::uint32_t features() const override { return 0x10; }
  void render(const app::RenderFrame& frame) override {
    intervals.push_back(frame.elapsed);
    sizes.push_back({frame.width, frame.height});
    gpu::RenderPassDescriptor desc;
    desc.color = {frame.target, gpu::LoadOp::Clear, {0, 0, 1, 1}, true};
    auto pass = frame.encoder.begin_render_pass(desc);
    pass.end();
  }
  bool animating() const override { return true; }
  std::optional<std::string> summary() override { return "hook: 2 frames"; }
};

// A window with a render hook names the hook's GPU features, has the hook draw its slot in place
// of its paint list, told the frame's interval; a hook that animates keeps the window drawing;
// its summary is the window's.
TEST(DesktopWindow, ARenderHookDrawsTheWindowAndGivesItsSummary) {
  auto hook = std::make_shared<FillHook>();
  Made m = make("w", [&](app::App<Note>& a) { a.render_hook = hook; }, 1);
  Made plain = make("plain", {}, 1);
  EXPECT_EQ(m.member->features(), 0x10u);
  EXPECT_EQ(plain.member->features(), 0u);
  EXPECT_TRUE(m.window().runtime().output.custom_render);
  EXPECT_FALSE(plain.window().runtime().output.custom_render);
  m.member->start(desk_of(1));
  EXPECT_TRUE(m.member->advance(0));
  EXPECT_TRUE(m.member->advance(1.0 / 60));

  render::Gpu gpu = *render::Gpu::headless();
  std::vector<std::uint8_t> backdrop(8 * 8 * 4, 0);
  for (std::size_t i = 3; i < backdrop.size(); i += 4) backdrop[i] = 255;
  composite::Composite comp(gpu, 8, 8, backdrop);
  composite::Slot slot(gpu, comp, 6, 4, 1.0f);
  m.member->render(gpu, slot, 6, 4, 0, 0.5);
  m.member->render(gpu, slot, 6, 4, 1.0 / 60, 0.5);
  EXPECT_EQ(hook->intervals, (std::vector<double>{0, 1.0 / 60}));
  EXPECT_EQ(hook->sizes.back(), (std::array<std::uint32_t, 2>{6, 4}));

  // Composited with no corner and no shadow, the slot shows the hook's blue over the black desktop.
  composite::WindowRecord r;
  r.origin = {1, 2};
  r.size = {6, 4};
  r.out_size = {8, 8};
  r.mask_size = {float(slot.mask_size()[0]), float(slot.mask_size()[1])};
  r.pad = float(slot.pad_pixels());
  r.opacity = 1;
  slot.write(gpu.queue, r);
  render::Offscreen target = render::Offscreen::with_format(gpu.device, 8, 8, gpu::TextureFormat::Rgba8UnormSrgb);
  auto encoder = gpu.device.create_command_encoder("frame");
  const composite::Drawn list[] = {{&slot, false}};
  comp.draw(encoder, target.view, list);
  gpu.queue.submit(encoder.finish());
  const std::vector<std::uint8_t> px = target.read_rgba(gpu.device, gpu.queue);
  const auto at = [&](int x, int y) {
    const std::size_t i = (std::size_t(y) * 8 + std::size_t(x)) * 4;
    return std::array<int, 4>{px[i], px[i + 1], px[i + 2], px[i + 3]};
  };
  EXPECT_EQ(at(4, 4), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_EQ(at(0, 0), (std::array<int, 4>{0, 0, 0, 255}));
  EXPECT_EQ(m.member->summary(), std::optional<nlohmann::json>("hook: 2 frames"));
  EXPECT_EQ(plain.member->summary(), std::nullopt);
}

}  // namespace
}  // namespace vorn::desktop::window
