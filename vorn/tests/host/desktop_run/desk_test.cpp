// The desk's stacking, key window and script routing, over windows that only log what they are
// told.
#include "vorn/src/host/desktop_run/desk.h"

#include <gtest/gtest.h>

#include "vorn/src/app/desktop/displays.h"
#include "vorn/tests/host/desktop_run/fake_member.h"

namespace vorn::desktop {
namespace {

using testing::FakeMember;
using namespace vorn::tooling;

// Holds the fakes, the desk over them and their shared log for one test. Build a scene once:
// `windows` is only appended to, so a second build would leave old entries in front and its
// indices would no longer match the desk's.
struct Scene {
  testing::Log log = std::make_shared<std::vector<std::string>>();
  std::vector<FakeMember*> windows;
  // Empty until build runs; send dereferences it unchecked, so build has to come first.
  std::optional<Desk> desk;
  displays::VirtualDesktop desktop = *displays::VirtualDesktop::from_script_sized(nullptr, std::array<double, 2>{1000, 800}, 1);

  // Windows in index order: (key, frame, tweak).
  void build(std::vector<std::pair<std::string, window::Rect>> frames,
             std::function<void(std::vector<FakeMember*>&)> tweak = {}, std::array<float, 2> origin = {0, 0},
             float scale = 1) {
    std::vector<std::shared_ptr<window::Member>> members;
    for (auto& [key, frame] : frames) {
      auto m = std::make_unique<FakeMember>(key, frame, log);
      // The raw pointer lets a test change a fake's answers after the desk has taken the members;
      // it stays valid as long as the desk keeps them.
      windows.push_back(m.get());
      members.push_back(std::move(m));
    }
    // Runs before the desk is made, so the desk's first order and key window already reflect flags
    // such as `on_top_` and `click_through_`.
    if (tweak) tweak(windows);
    desk.emplace(std::move(members), origin, scale);
    // Whatever the windows logged while the desk was being made is dropped, so the first said()
    // holds only what the test caused.
    log->clear();
  }
  std::expected<void, std::string> send(Kind kind, Target target = target::Point{}) {
    return desk->route(Ev{target, std::move(kind), 0}, desktop, 0);
  }
  std::expected<void, std::string> at(float x, float y, Kind kind) { return send(std::move(kind), target::Point{x, y}); }
  // Takes the entries and leaves the log empty, so each check covers only the calls since the
  // previous one.
  std::vector<std::string> said() { return std::exchange(*log, {}); }
};

using Said = std::vector<std::string>;

// (150, 150) lies in both frames and the hit falls through to index 0, while (250, 250) lies only
// in the click-through one and hits nothing. No focus entry precedes the press, because "below" is
// already the key window.
TEST(Desk, ThePressHitsTheWindowBelowAClickThroughOverlapAndMakesItKey) {
  Scene s;
  s.build({{"below", {0, 0, 200, 200}}, {"above", {100, 100, 200, 200}}}, [](auto& w) { w[1]->click_through_ = true; });
  EXPECT_EQ(s.desk->key(), 0u);  // the click-through window never takes the key
  EXPECT_EQ(s.desk->hit(150, 150), 0u);
  EXPECT_EQ(s.desk->hit(250, 250), std::nullopt);
  ASSERT_TRUE(s.at(150, 150, kind::PrimaryDown{}));
  EXPECT_EQ(s.said(), (Said{"below:down@150,150"}));
  EXPECT_EQ(s.desk->order().back(), 0u);
}

TEST(Desk, AnOnTopWindowStaysAboveAPressedWindow) {
  Scene s;
  s.build({{"floating", {50, 50, 100, 100}}, {"main", {0, 0, 400, 400}}}, [](auto& w) { w[0]->on_top_ = true; });
  // The order runs from back to front: "floating" has index 0 but comes last because it is on top.
  EXPECT_EQ(s.desk->order(), (std::vector<std::size_t>{1, 0}));
  EXPECT_EQ(s.desk->key(), 0u);
  // (300, 300) is outside "floating", which ends at 150, so "main" takes the press and the key.
  // Key and stacking are separate here: the order stays {1, 0}.
  ASSERT_TRUE(s.at(300, 300, kind::PrimaryDown{}));
  EXPECT_EQ(s.desk->order(), (std::vector<std::size_t>{1, 0}));
  EXPECT_EQ(s.desk->key(), 1u);
  EXPECT_EQ(s.said(), (Said{"floating:blur", "main:focus", "main:down@300,300"}));
  EXPECT_EQ(s.desk->hit(60, 60), 0u);
}

TEST(Desk, ABackdropPressDeactivatesUntilFocusOrAWindowPress) {
  Scene s;
  s.build({{"a", {0, 0, 100, 100}}, {"b", {200, 0, 100, 100}}});
  const Kind key = kind::KeyDown{edit::keys::Key{}, {}, false};
  // (500, 500) is in neither frame, so the press goes to the backdrop.
  ASSERT_TRUE(s.at(500, 500, kind::PrimaryDown{}));
  EXPECT_FALSE(s.desk->active());
  EXPECT_EQ(s.desk->key(), 1u);  // the key window stays, inactive
  ASSERT_TRUE(s.send(key));
  EXPECT_EQ(s.said(), (Said{"b:blur"}));  // and the key was dropped
  EXPECT_FALSE(s.desk->focused(1));

  ASSERT_TRUE(s.send(kind::Focus{true}));
  ASSERT_TRUE(s.send(key));
  EXPECT_EQ(s.said(), (Said{"b:focus", "b:key@0,0"}));

  ASSERT_TRUE(s.at(500, 500, kind::PrimaryDown{}));
  ASSERT_TRUE(s.at(10, 10, kind::PrimaryDown{}));  // a press on a window of the inactive app
  // "b" is blurred once, by the backdrop press. The press on "a" then adds only a focus for "a",
  // since "b" had already lost it.
  EXPECT_EQ(s.said(), (Said{"b:blur", "a:focus", "a:down@10,10"}));
  EXPECT_TRUE(s.desk->focused(0));
}

TEST(Desk, APressCapturesThePointerAcrossWindowsUntilTheRelease) {
  Scene s;
  s.build({{"a", {0, 0, 100, 100}}, {"b", {100, 0, 100, 100}}});
  ASSERT_TRUE(s.at(50, 50, kind::PrimaryDown{}));
  // x = 150 is over "b", but "a" holds the capture and gets the move in its own coordinates,
  // beyond its width of 100.
  ASSERT_TRUE(s.at(150, 50, kind::Move{}));
  ASSERT_TRUE(s.at(160, 50, kind::PrimaryUp{}));
  EXPECT_EQ(s.desk->capture(), std::nullopt);
  ASSERT_TRUE(s.at(170, 50, kind::Move{}));
  // "a" hears its leave after the release and before the first move "b" gets. That move is local
  // to "b": 170 - 100 = 70.
  EXPECT_EQ(s.said(), (Said{"b:blur", "a:focus", "a:down@50,50", "a:move@150,50", "a:up@160,50", "a:leave",
                            "b:move@70,50"}));
  EXPECT_EQ(s.desk->hover(), 1u);
}

TEST(Desk, HidingTheKeyWindowDuringADrainMovesTheKeyToTheTopmostVisibleWindow) {
  Scene s;
  s.build({{"a", {0, 0, 100, 100}}, {"b", {0, 0, 100, 100}}, {"c", {0, 0, 100, 100}}});
  // With equal frames and no flags set, the last index is topmost and starts as the key window.
  ASSERT_EQ(s.desk->key(), 2u);
  // The window vanishes inside its own drain, so the desk has to look at visibility again
  // afterwards to move the key.
  s.windows[2]->hide_on_drain_ = true;
  s.desk->drain(s.desktop, 0);
  EXPECT_EQ(s.desk->key(), 1u);
  EXPECT_EQ(s.said(), (Said{"c:blur", "b:focus"}));
}

TEST(Desk, AWheelWithoutAPlaceActsAtTheHoverPointerElseAtTheOrigin) {
  Scene s;
  s.build({{"a", {0, 0, 100, 100}}, {"b", {100, 50, 100, 100}}});
  const Kind wheel = kind::Wheel{0, 10};
  ASSERT_TRUE(s.send(wheel, target::Offset{5, 5}));  // no hover yet: (0, 0) of the output
  ASSERT_TRUE(s.at(120, 60, kind::Move{}));
  // The fake does not follow moves, so its pointer is set by hand to where the move landed: (120 -
  // 100, 60 - 50).
  s.windows[1]->pointer_ = std::array<float, 2>{20, 10};
  ASSERT_TRUE(s.send(wheel, target::Offset{5, 5}));
  // The target's offset of (5, 5) is not added to the place: the wheels arrive at (0, 0) and (20,
  // 10).
  EXPECT_EQ(s.said(), (Said{"a:wheel@0,0", "b:move@20,10", "b:wheel@20,10"}));
}

TEST(Desk, AFileDragMovingFromOneWindowToAnotherLeavesTheFirstBeforeTheSecondHearsOfIt) {
  Scene s;
  s.build({{"a", {0, 0, 100, 100}}, {"b", {100, 0, 100, 100}}});
  const std::vector<std::string> paths{"/x", "/y"};
  ASSERT_TRUE(s.at(10, 10, kind::Files{FileStage::Over, paths}));
  ASSERT_TRUE(s.at(110, 10, kind::Files{FileStage::Over, paths}));
  EXPECT_EQ(s.desk->drag(), 1u);
  ASSERT_TRUE(s.at(120, 10, kind::Files{FileStage::Drop, paths}));
  EXPECT_EQ(s.desk->drag(), std::nullopt);
  // The leave carries no paths and the place (0, 0). The drop ends the drag by itself, so no leave
  // follows it for "b".
  EXPECT_EQ(s.said(), (Said{"a:files-over[2]@10,10", "a:files-leave[0]@0,0", "b:files-over[2]@10,10",
                            "b:files-drop[2]@20,10"}));
}

TEST(Desk, AMenuItemNoWindowKnowsStopsWithTheKeyWindowsRefusal) {
  Scene s;
  s.build({{"a", {0, 0, 100, 100}}, {"b", {0, 0, 100, 100}}}, [](auto& w) {
    w[0]->menu_refusal_ = "no menu item \"x\" in a";
    w[1]->menu_refusal_ = "no menu item \"x\" in b";
  });
  auto refused = s.send(kind::Menu{"x"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "script menu: no menu item \"x\" in b");
  // The key window is asked first, then the one below. When both refuse, the error keeps the first
  // refusal, from "b", rather than the last.
  EXPECT_EQ(s.said(), (Said{"b:menu", "a:menu"}));
  s.windows[0]->menu_refusal_.reset();  // the lower window knows it: accepted
  EXPECT_TRUE(s.send(kind::Menu{"x"}));
}

TEST(Desk, AnElementInNoVisibleWindowStopsTheRunWithItsKey) {
  Scene s;
  s.build({{"a", {0, 0, 100, 100}}, {"b", {300, 200, 100, 100}}}, [](auto& w) {
    w[1]->element_ = std::array<float, 2>{5, 6};
  });
  ASSERT_TRUE(s.send(kind::PrimaryDown{}, target::Element{"el"}));
  // The element's place is already local to its window, so the press arrives at (5, 6) without the
  // frame's (300, 200) being added or taken away.
  EXPECT_EQ(s.said(), (Said{"b:down@5,6"}));
  // The fake's find would still answer for "el", so the refusal below comes from visibility alone.
  s.windows[1]->visible_ = false;
  auto refused = s.send(kind::PrimaryDown{}, target::Element{"el"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "script: no element with key \"el\" in a visible window");
}

TEST(Desk, RequestsThatKeepBouncingAreCutOffAfterEightPassesWithOneLine) {
  Scene s;
  s.build({{"a", {0, 0, 100, 100}}, {"b", {0, 0, 100, 100}}}, [](auto& w) {
    w[0]->always_pending_ = true;
    // "b" settles after two drains, so from then on only "a" keeps the passes going up to the
    // limit.
    w[1]->pending_drains_ = 2;
  });
  ::testing::internal::CaptureStderr();
  s.desk->drain(s.desktop, 1.25);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "vorn: windows still made requests of each other after 8 passes at t = 1.250; the rest wait a frame\n");
  EXPECT_EQ(s.windows[0]->drain_count_, 8);
  s.windows[0]->always_pending_ = false;
  ::testing::internal::CaptureStderr();
  s.desk->drain(s.desktop, 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // With nothing pending, one pass is enough: the count goes from 8 to 9 and no line is printed.
  EXPECT_EQ(s.windows[0]->drain_count_, 9);
}

TEST(Desk, AResizeUnderNoWindowIsSaidOnce) {
  Scene s;
  s.build({{"a", {0, 0, 100, 100}}});
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(s.at(500, 40, kind::Resize{10, 0}));
  // The same miss again still succeeds but prints nothing, which is why the captured text holds a
  // single line.
  ASSERT_TRUE(s.at(500, 40, kind::Resize{10, 0}));
  ASSERT_TRUE(s.at(50, 40, kind::Resize{10, 0}));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "vorn: script: resize at (500, 40) hits no window\n");
  EXPECT_EQ(s.said(), (Said{"a:input@50,40"}));
}

// Snapshots are also the run record's window frames, once a run is published.
TEST(Desk, WindowOriginsSnapToOutputPixelsAndSnapshotsDoNot) {
  Scene s;
  s.build({{"a", {100.3f, 50.2f, 80, 60}}}, {}, {100, 50}, 2);
  // Has to come before the snapshot, which adds its frame to the published run's record.
  headless_run::publish(headless_run::HeadlessRun{});
  // At scale 2 the offset of 0.3 points is 0.6 pixels, which rounds to 1 pixel or 0.5 points; 0.2
  // points is 0.4 pixels and rounds to 0.
  EXPECT_EQ(s.desk->snapped_origin(0), (std::array<float, 2>{0.5f, 0}));
  const WindowFrame f = s.desk->snapshot(0, 1.5);
  EXPECT_NEAR(f.x, 0.3f, 1e-4);
  EXPECT_NEAR(f.y, 0.2f, 1e-4);
  EXPECT_TRUE(f.visible && f.focused);
  EXPECT_EQ(headless_run::RUN->frames->frames(), std::vector<WindowFrame>{f});
  // 0.4 is already past the unsnapped edge at 0.3, so this shows that hits use the snapped origin.
  // The edge itself, 0.5, belongs to the window.
  EXPECT_EQ(s.desk->hit(0.4f, 10), std::nullopt);  // left of the snapped edge
  EXPECT_EQ(s.desk->hit(0.5f, 10), 0u);
}

TEST(Desk, AReopenNoHookTakesBringsBackTheLatestHiddenWindow) {
  Scene s;
  s.build({{"a", {0, 0, 100, 100}}, {"b", {0, 0, 100, 100}}}, [](auto& w) {
    for (auto* m : w) m->visible_ = false;
    w[0]->candidate_ = {3, true, false, false, true};
    // The 7 marks a later hide than the 3 of "a", so "b" is the one brought back.
    w[1]->candidate_ = {7, true, false, false, false};
  });
  ASSERT_TRUE(s.send(kind::Reopen{}));
  EXPECT_EQ(s.said(), (Said{"a:hook-none", "b:hook-none", "b:reopen", "b:focus"}));
  EXPECT_EQ(s.desk->key(), 1u);
  s.windows[0]->reopen_handled_ = true;
  ASSERT_TRUE(s.send(kind::Reopen{}));
  // The hook of "a" takes the reopen; "b" is still asked, but no window is reopened or focused.
  EXPECT_EQ(s.said(), (Said{"a:hook-none", "b:hook-none"}));
}

}  // namespace
}  // namespace vorn::desktop
