// Overlay panels on the native window server: adoption and teardown, the bridge's forwarding
// table, the pointer state, presentation, and the shadow kept in step with the drawn shape.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sys/native_ui/dump.h"
#include "vorn/src/services/platform/panel.h"
#include "vorn/src/services/platform/window_shape.h"

namespace vorn::platform::native {
namespace {

namespace ui = sys::native_ui;
using std::chrono::milliseconds;

struct PanelTest : ::testing::Test {
  PanelTest() {
    ui::reset();
    ui::server().screens = {{1, {0, 0, 1440, 900}, {0, 0, 1440, 875}}};
    shell = ui::server().make_shell_window();
    shell->title = "Quick";
    shell->style_mask = 0x8;  // resizable, borderless
    shell->frame = {450, 320, 540, 460};
    shell->has_shadow = true;
    shell->delegate = "ShellWindowDelegate";
  }
  ~PanelTest() override { set_trace_sink_for_tests(nullptr); }

  Panel adopt(bool transparent = true) {
    WindowOptions options;
    options.transparent = transparent;
    auto panel = Panel::adopt_window(shell, options, 540, 460);
    EXPECT_TRUE(panel);
    return std::move(*panel);
  }

  std::shared_ptr<ui::Window> shell;
};

TEST_F(PanelTest, AdoptedPanelCarriesThePanelPropertiesAndGivesTheViewBack) {
  auto view = shell->view;
  {
    Panel panel = adopt();
    EXPECT_EQ(ui::dump_window(panel.panel()),
              "{\"number\":2,\"panel\":true,\"title\":\"Quick\",\"frame\":[450.00,320.00,540.00,460.00],\"style\":136,"
              "\"level\":3,\"behavior\":262481,\"alpha\":0.00,\"opaque\":false,\"clear\":true,\"shadow\":true,"
              "\"ignores_mouse\":true,\"mouse_moved\":true,\"sharing\":1,\"visible\":false,\"key\":false,"
              "\"floating\":true,\"key_only_if_needed\":false,\"hides_on_deactivate\":false,"
              "\"released_when_closed\":false,\"may_become_key\":true,\"may_become_main\":false,\"log\":[]}");
    EXPECT_EQ(panel.panel().view, view);
    EXPECT_FALSE(shell->view);
    EXPECT_EQ(panel.panel().delegate, "ShellWindowDelegate");
    EXPECT_EQ(panel.pointer().mode, OverlayInput::All);
    ui::server().make_key(panel.panel());
    EXPECT_TRUE(panel.is_key());
  }
  EXPECT_EQ(shell->view, view);
  EXPECT_EQ(view->window.lock(), shell);

  // A window without a view cannot be adopted.
  shell->view.reset();
  EXPECT_FALSE(Panel::adopt_window(shell, {}, 10, 10));
}

TEST_F(PanelTest, BridgeForwardsByCaller) {
  using panel_bridge::Answer;
  using panel_bridge::Caller;
  using panel_bridge::Selector;
  const panel_bridge::Source adopted{nullptr, nullptr, true};
  const panel_bridge::Source overlay{nullptr, nullptr, false};
  struct Case {
    Selector selector;
    const panel_bridge::Source* source;
    Caller caller;
    Answer want;
  };
  const Case cases[] = {
      {Selector::SetFrameOrigin, &adopted, Caller::Framework, Answer::Panel},
      {Selector::SetFrameOrigin, &adopted, Caller::System, Answer::Window},
      {Selector::SetFrameOrigin, &overlay, Caller::Framework, Answer::Window},
      {Selector::ContentView, &adopted, Caller::Framework, Answer::Panel},
      {Selector::ContentView, &adopted, Caller::System, Answer::Window},
      {Selector::SetTitle, &adopted, Caller::System, Answer::Both},
      {Selector::SetTitle, &overlay, Caller::Framework, Answer::Window},
      {Selector::Frame, &adopted, Caller::System, Answer::Panel},
      {Selector::Frame, &overlay, Caller::Framework, Answer::Window},
      {Selector::OcclusionState, &overlay, Caller::System, Answer::Panel},
      {Selector::SetIgnoresMouseEvents, &adopted, Caller::Framework, Answer::Panel},
      {Selector::IsKeyWindow, nullptr, Caller::Framework, Answer::Window},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(panel_bridge::forward(c.selector, c.source, c.caller), c.want) << int(c.selector) << " " << int(c.caller);
  }
}

TEST_F(PanelTest, LostViewIsPutBackOnShow) {
  Panel panel = adopt();
  panel.pointer().last_position = LocalPoint{5, 6};
  panel.pointer().captured = true;
  // The shell takes its view back into the hidden window.
  shell->view = panel.panel().view;
  panel.panel().view.reset();
  testing::internal::CaptureStderr();
  panel.show(Duration::zero());
  panel.keep_view();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "vorn: panel lost its view; reattached\n");
  EXPECT_TRUE(panel.panel().view);
  EXPECT_FALSE(shell->view);
  EXPECT_FALSE(panel.pointer().captured);
  EXPECT_EQ(panel.pointer().release, (LocalPoint{5, 6}));
}

TEST_F(PanelTest, PointerStateAcceptsTheMouseWhereItShould) {
  Panel panel = adopt(false);
  std::vector<std::string> trace;
  set_trace_sink_for_tests([&](const std::string& line) { trace.push_back(line); });
  ui::Server& server = ui::server();
  PointerState& p = panel.pointer();

  // Mode All: a panel ignoring the mouse takes it on the first observation, with one flip line.
  panel.panel().ignores_mouse = true;
  server.pointer_x = 460;
  server.pointer_y = 770;  // local (10, 10)
  EXPECT_TRUE(p.observe(panel.panel(), nullptr));
  EXPECT_FALSE(panel.panel().ignores_mouse);
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_EQ(trace[0],
            "overlay-input source=flip window=2 kind=0 event=CGPoint { x: 0.0, y: 0.0 } cursor=CGPoint { x: 460.0, "
            "y: 770.0 } local=(10.0, 10.0) frame=CGRect { origin: CGPoint { x: 450.0, y: 320.0 }, size: CGSize { "
            "width: 540.0, height: 460.0 } } input=All buttons=0 captured=false ignore=false regions=[]\n");
  p.observe(panel.panel(), nullptr);
  EXPECT_EQ(trace.size(), 1u);

  // Edges: left and top inside, right and bottom outside.
  struct Edge {
    double x, y;
    bool inside;
  };
  for (Edge e : {Edge{450, 700, true}, Edge{700, 780, true}, Edge{990, 700, false}, Edge{700, 320, false}}) {
    server.pointer_x = e.x;
    server.pointer_y = e.y;
    p.observe(panel.panel(), nullptr);
    EXPECT_EQ(p.inside, e.inside) << e.x << "," << e.y;
  }

  // Mode Regions: a gap flips to ignoring, a region back to taking the mouse.
  p.mode = OverlayInput::Regions;
  p.regions = {{0, 0, 100, 100}, {200, 0, 300, 100}};
  trace.clear();
  for (auto [x, ignore] : {std::pair{50.0, false}, {150.0, true}, {250.0, false}, {300.0, true}}) {
    server.pointer_x = 450 + x;
    server.pointer_y = 770;
    p.observe(panel.panel(), nullptr);
    EXPECT_EQ(panel.panel().ignores_mouse, ignore) << x;
  }
  EXPECT_EQ(trace.size(), 3u);

  // A captured press ends 100 ms after the button is seen up, or 2 s when the release was seen.
  for (bool saw_release : {false, true}) {
    server.pointer_x = 460;
    server.clock = 8;
    p.local_button(panel.panel(), true, 10, 450, nullptr);
    if (saw_release) p.local_button(panel.panel(), false, 10, 450, nullptr);
    ASSERT_TRUE(p.captured);
    server.pressed_buttons = 0;
    server.pointer_x = 450 + 150;  // over a gap: the capture keeps the mouse
    p.observe(panel.panel(), nullptr);
    EXPECT_FALSE(panel.panel().ignores_mouse);
    server.clock = 8.0625;
    p.observe(panel.panel(), nullptr);
    EXPECT_EQ(p.captured, true);
    server.clock = saw_release ? 9.9375 : 8.125;
    p.observe(panel.panel(), nullptr);
    EXPECT_EQ(p.captured, saw_release);
    server.clock = 10.0;
    p.observe(panel.panel(), nullptr);
    EXPECT_FALSE(p.captured);
    EXPECT_TRUE(panel.panel().ignores_mouse);
    EXPECT_EQ(p.release, (LocalPoint{150, 10}));
    p.release.reset();
  }
}

TEST_F(PanelTest, MonitorsRunOnlyWhenSomethingNeedsWatching) {
  Panel panel = adopt(false);
  ui::Server& server = ui::server();
  panel.show(Duration::zero());
  EXPECT_EQ(server.monitors_added, 0);  // mode All, no custom cursor
  panel.pointer().cursor = "IBeam";
  panel.refresh_monitors();
  EXPECT_EQ(server.monitors_added, 2);
  panel.refresh_monitors();
  EXPECT_EQ(server.monitors_added, 2);
  panel.hide(Duration::zero());
  EXPECT_EQ(server.monitors_removed, 2);
  EXPECT_FALSE(panel.pointer().cursor);
  EXPECT_EQ(server.cursor_log, (std::vector<std::string>{"Default"}));
}

TEST_F(PanelTest, Presentation) {
  Panel panel = adopt();
  ui::Server& server = ui::server();
  ui::Window& w = panel.panel();

  // Zero durations: at once, no completion.
  panel.show(Duration::zero());
  EXPECT_EQ(w.alpha, 1.0);
  EXPECT_TRUE(w.visible);
  EXPECT_EQ(w.sharing_type, ui::kSharingReadOnly);
  panel.hide(Duration::zero());
  EXPECT_EQ(w.alpha, 0.0);
  EXPECT_FALSE(w.visible);
  EXPECT_TRUE(w.ignores_mouse);
  EXPECT_EQ(server.pending_completions(), 0u);

  // Show then hide with fades: the first fade's completion finds a newer generation.
  panel.show(milliseconds(200));
  const size_t fade_in = server.groupings.size() - 1;
  EXPECT_FALSE(panel.occluded());
  panel.hide(milliseconds(200));
  const size_t fade_out = server.groupings.size() - 1;
  EXPECT_TRUE(panel.presence().shown);  // shown until the fade-out ends
  EXPECT_TRUE(server.complete(fade_in));
  EXPECT_TRUE(w.visible);
  EXPECT_TRUE(server.complete(fade_out));
  EXPECT_FALSE(w.visible);
  EXPECT_FALSE(panel.presence().shown);

  // The capture wish: sharing none only while shown.
  auto wished = Panel::adopt_window(ui::server().make_shell_window(), WindowOptions{{}, {}, {}, true}, 10, 10);
  ASSERT_TRUE(wished);
  EXPECT_EQ(wished->panel().sharing_type, ui::kSharingReadOnly);
  wished->show(Duration::zero());
  EXPECT_EQ(wished->panel().sharing_type, ui::kSharingNone);
  wished->hide(milliseconds(100));
  EXPECT_EQ(wished->panel().sharing_type, ui::kSharingNone);  // still fading out
  server.complete(server.groupings.size() - 1);
  EXPECT_EQ(wished->panel().sharing_type, ui::kSharingReadOnly);

  // Joining the active Space: a panel visible on another Space is ordered out and back.
  panel.show(Duration::zero());
  w.log.clear();
  panel.show(Duration::zero());
  EXPECT_TRUE(w.log.empty());  // visible on the active Space: left alone
  w.on_active_space = false;
  panel.show(Duration::zero());
  EXPECT_EQ(w.log, (std::vector<std::string>{"orderOut", "behavior 0", "behavior 262481", "orderFrontRegardless"}));

  // Prewarm: dropped while hidden orders the panel out; after a show it stays.
  panel.hide(Duration::zero());
  {
    Prewarm guard = panel.prewarm();
    EXPECT_TRUE(w.visible);
    EXPECT_FALSE(panel.occluded());
  }
  EXPECT_FALSE(w.visible);
  {
    Prewarm guard = panel.prewarm();
    panel.show(Duration::zero());
  }
  EXPECT_TRUE(w.visible);
}

// Fades on a desktop: blended and stepped over their duration where a compositing manager runs,
// at once where none does; a newer fade ends the running one, whose completion then does nothing.
TEST_F(PanelTest, FadeStepsBlendWhereADesktopComposites) {
  for (const bool compositing : {true, false}) {
    ui::reset();
    ui::server().screens = {{1, {0, 0, 1440, 900}, {0, 0, 1440, 875}}};
    shell = ui::server().make_shell_window();
    Panel panel = adopt();
    FadeSteps steps;
    panel.show(milliseconds(200));
    steps.start(panel.panel(), 0, 0, 0.0, compositing);
    if (compositing) {
      EXPECT_EQ(steps.step(0.1), 0.5);
      EXPECT_TRUE(steps.running());
      EXPECT_EQ(steps.step(0.25), 1.0);  // the end: the completion ran
    } else {
      EXPECT_EQ(steps.step(0.0), std::nullopt);  // ended as it started
    }
    EXPECT_FALSE(steps.running());
    EXPECT_TRUE(panel.panel().visible);

    panel.hide(milliseconds(300));
    steps.start(panel.panel(), 0, 1, 20.0, compositing);
    EXPECT_EQ(panel.presence().shown, compositing) << "shown until a blended fade-out ends";
    panel.show(std::chrono::nanoseconds::zero());  // shown again before the fade-out ended
    steps.start(panel.panel(), 0, 0.5, 20.1, compositing);
    EXPECT_FALSE(steps.running());
    EXPECT_TRUE(panel.presence().shown);
    EXPECT_TRUE(panel.panel().visible) << "the ended fade-out did not order the panel out";
  }
}

// A presumed-shown layer hands out drawables while its window is covered, until the guard ends.
TEST(PresumeShownTest, ALayerCountsAsShownWhileTheGuardLives) {
  struct Covered final : ::metal::LayerDelegate {
    std::shared_ptr<::metal::Window> w = [] {
      auto w = std::make_shared<::metal::Window>();
      w->occlusion_state = 0;
      return w;
    }();
    std::shared_ptr<::metal::Window> window() const override { return w; }
  };
  const auto covered = [](const ::metal::Layer& layer) {
    auto w = layer.delegate ? layer.delegate->window() : nullptr;
    return w && !(w->occlusion_state.load() & ::metal::WINDOW_OCCLUSION_VISIBLE);
  };
  auto layer = std::make_shared<::metal::Layer>();
  auto own = std::make_shared<Covered>();
  layer->delegate = own;
  EXPECT_TRUE(covered(*layer));
  {
    PresumeShown guard(layer);
    EXPECT_TRUE(guard);
    EXPECT_FALSE(covered(*layer));
  }
  EXPECT_EQ(layer->delegate, own);
  EXPECT_FALSE(PresumeShown(nullptr)) << "no layer: nothing to presume";
}

TEST(WindowShape, ShadowWaitsForItsDrawableToBePresented) {
  ui::reset();
  auto window = ui::server().make_window(false);
  auto log = std::make_shared<ui::PresentLog>();
  EXPECT_FALSE(window_shape::resamples(*window, false));
  EXPECT_TRUE(window_shape::resamples(*window, true));
  auto shadow = window_shape::Shadow::make(window, log, true);
  ASSERT_TRUE(shadow);
  EXPECT_TRUE(log->wake_on_present);
  log->acquired = 5;  // the first frame of the new shape
  log->presented = 4;
  shadow->presented();
  EXPECT_EQ(shadow->target(), 5u);
  EXPECT_TRUE(shadow->turn());
  EXPECT_EQ(window->shadow_invalidations, 0);
  shadow->redraw();  // the shape changed again while waiting: start over
  log->acquired = 6;
  log->presented = 5;
  shadow->presented();
  EXPECT_TRUE(shadow->turn());
  EXPECT_EQ(window->shadow_invalidations, 0);
  log->presented = 6;
  shadow->presented();
  EXPECT_FALSE(shadow->turn());
  EXPECT_EQ(window->shadow_invalidations, 1);
  EXPECT_FALSE(log->wake_on_present);
  EXPECT_FALSE(shadow->turn());
  EXPECT_EQ(window->shadow_invalidations, 1);
}

}  // namespace
}  // namespace vorn::platform::native
