// The per-window material views: attaching, presenting inside the view transaction, matching
// regions to views by key, spares, and the drawable layer's present-with-transaction switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "vorn/src/services/system_material/materials.h"

namespace vorn::system_material::macos {
namespace {

// Drives Materials with a window and a surface made for each test, then checks the slots, the
// drawable layer's switch and the journal of calls. A frame is an update, which attaches or
// leaves, followed by a present, which moves the views and calls back to draw. The order of those
// calls matters as much as the end state, so tests clear the journal just before the step they
// examine. The journal and observer count are reached through free functions, hence the reset on
// both sides of each test.
struct MaterialsTest : ::testing::Test {
  void SetUp() override { mv::reset(); }
  void TearDown() override { mv::reset(); }

  // Member initialisers run before SetUp, so these two exist already when its reset is called.
  mv::Window window = mv::make_window({0, 0, 800, 600});
  mv::Surface surface = mv::make_surface();

  // Sizes are in pixels: at frame's default scale of 2 the height of 50 becomes 25 points and the
  // radius of 8 becomes 4.
  static Region region(std::uint64_t key, float x, Kind kind = Kind::VisualEffect) {
    Region r;
    r.x = x;
    r.y = 20;
    r.width = 100;
    r.height = 50;
    r.key = key;
    r.radius = 8;
    r.kind = kind;
    return r;
  }
  // Runs one frame as the window host does: update, then present.
  void frame(Materials& m, const std::vector<Region>& regions, float scale = 2) {
    // An empty list turns the second argument false, which is how a test says that the window no
    // longer wants material.
    m.update(true, !regions.empty(), window, surface);
    m.present(regions, scale, [] { mv::note("present"); });
  }
  static std::vector<std::string> lines_with(const std::string& word) {
    std::vector<std::string> out;
    for (const auto& line : mv::journal()) {
      if (line.find(word) != std::string::npos) out.push_back(line);
    }
    return out;
  }
  // Needs an attached host: front() on an empty subview list is undefined.
  const mv::View& host_view() const { return *window.content_view->subviews.front(); }
};

TEST_F(MaterialsTest, AttachingSwitchesTheLayerAndPresentsInsideTheTransaction) {
  Materials m(Mode{Mode::Default});
  EXPECT_TRUE(m.update(true, true, window, surface));
  EXPECT_FALSE(m.update(true, true, window, surface));  // already attached
  EXPECT_TRUE(surface.drawable_layer->presents_with_transaction);

  mv::clear_journal();
  m.present(std::vector{region(1, 10)}, 2, [] { mv::note("present"); });
  const auto& j = mv::journal();
  // Gives the index of the first entry equal to the whole string, unlike the substring search of
  // lines_with.
  const auto at = [&](const std::string& s) { return std::find(j.begin(), j.end(), s) - j.begin(); };
  EXPECT_LT(at("begin transaction"), at("present"));
  EXPECT_LT(at("present"), at("commit transaction"));

  // The host sits below the content, the drawable layer above the host's layer, raised to z 1.
  ASSERT_EQ(window.content_view->subviews.size(), 1u);
  EXPECT_EQ(host_view().cls, mv::ViewClass::Host);
  EXPECT_TRUE(host_view().flipped);
  EXPECT_FALSE(host_view().takes_mouse);
  const auto& sub = window.content_view->layer->sublayers;
  ASSERT_EQ(sub.size(), 1u);
  EXPECT_EQ(sub[0], surface.drawable_layer);
  EXPECT_EQ(surface.drawable_layer->z_position, 1);

  // Frames are in points.
  ASSERT_EQ(m.slots().size(), 1u);
  // Region x 10, y 20, 100 by 50, divided by the scale of 2.
  EXPECT_EQ(m.slots()[0].frame, (mv::Frame{5, 10, 50, 25}));
  EXPECT_EQ(m.slots()[0].radius, 4);
}

TEST_F(MaterialsTest, RegionsGoneHideEveryViewInOneTransactionThenPresentBare) {
  Materials m(Mode{Mode::Default});
  frame(m, {region(1, 10), region(2, 200)});
  mv::clear_journal();
  frame(m, {});
  EXPECT_EQ(lines_with("begin transaction").size(), 1u);
  EXPECT_EQ(lines_with("commit transaction").size(), 1u);
  // One alpha line for each of the two views shown by the first frame.
  EXPECT_EQ(lines_with("alpha").size(), 2u);
  EXPECT_FALSE(surface.drawable_layer->presents_with_transaction);
  for (const auto& slot : m.slots()) EXPECT_FALSE(slot.shown);

  mv::clear_journal();
  frame(m, {});
  // With nothing left to hide, a further empty frame opens no transaction at all and just runs the
  // callback.
  EXPECT_EQ(mv::journal(), std::vector<std::string>{"present"});
}

TEST_F(MaterialsTest, OnlyFourRegionsAndViewsFollowTheirKeys) {
  Materials m(Mode{Mode::Default});
  // The fifth region, key 5, gets no slot.
  frame(m, {region(1, 0), region(2, 100), region(3, 200), region(4, 300), region(5, 400)});
  ASSERT_EQ(m.slots().size(), 4u);
  const auto view_of = [&](std::uint64_t key) {
    for (const auto& slot : m.slots()) {
      if (slot.key == key) return slot.view.get();
    }
    // The cast gives both returns the type mv::View*, which the lambda's deduced return type
    // requires.
    return static_cast<mv::View*>(nullptr);
  };
  mv::View* one = view_of(1);
  mv::View* two = view_of(2);
  // Swapped order and moved: each key keeps its view.
  frame(m, {region(2, 0), region(1, 500)});
  EXPECT_EQ(view_of(1), one);
  EXPECT_EQ(view_of(2), two);
  // Key 1 moved to pixel 500, which is 250 points at scale 2.
  EXPECT_EQ(one->frame.x, 250);
}

TEST_F(MaterialsTest, HiddenViewsLeaveOneSparePerClass) {
  Materials m(Mode{Mode::Default});
  frame(m, {region(1, 0), region(2, 100), region(3, 200), region(4, 300, Kind::Glass)});
  // Key 9 matches no slot, so it takes over the glass view by kind. Of the three effect views now
  // unused one stays as a hidden spare, and the other two leave both the slots and the host's
  // subviews.
  frame(m, {region(9, 0, Kind::Glass)});  // the three effect views are hidden at once
  ASSERT_EQ(m.slots().size(), 2u);
  EXPECT_TRUE(m.slots()[0].visual_effect);
  EXPECT_FALSE(m.slots()[0].shown);
  EXPECT_TRUE(m.slots()[1].glass);
  EXPECT_EQ(host_view().subviews.size(), 2u);
}

TEST_F(MaterialsTest, KindFollowsModeAndTheGlassClass) {
  const struct {
    Mode::Value mode;
    bool glass_exists;
    Kind region;
    bool want_effect;
  } cases[] = {
      {Mode::Default, true, Kind::Glass, false},
      {Mode::Default, false, Kind::Glass, true},
      {Mode::Legacy, true, Kind::Glass, true},
      {Mode::Default, true, Kind::VisualEffect, true},
  };
  // Availability of the glass class is global, so each case resets and sets it before building its
  // own window. As m is declared after w, it is destroyed while that window still exists.
  for (const auto& c : cases) {
    mv::reset();
    mv::set_glass_class_available(c.glass_exists);
    mv::Window w = mv::make_window({0, 0, 100, 100});
    Materials m(Mode{c.mode});
    m.update(true, true, w, surface);
    m.present(std::vector{region(1, 0, c.region)}, 1, [] {});
    ASSERT_EQ(m.slots().size(), 1u);
    EXPECT_EQ(m.slots()[0].visual_effect, c.want_effect) << int(c.mode) << c.glass_exists;
  }
}

TEST_F(MaterialsTest, OffNeverAttachesAndMissingPiecesStayDetached) {
  Materials off(Mode{Mode::Off});
  EXPECT_FALSE(off.update(true, true, window, surface));
  Materials m(Mode{Mode::Default});
  EXPECT_FALSE(m.update(false, true, window, surface));
  EXPECT_FALSE(m.update(true, true, mv::Window{}, surface));
  EXPECT_FALSE(m.update(true, true, window, mv::Surface{}));
  // None of the refused updates may have switched the layer on its way out.
  EXPECT_FALSE(surface.drawable_layer->presents_with_transaction);
}

TEST_F(MaterialsTest, UnsyncedCommitsFirstAndLeavesTheLayerToLiveResize) {
  Materials m(Mode{Mode::Unsynced});
  EXPECT_TRUE(m.update(true, true, window, surface));
  EXPECT_FALSE(surface.drawable_layer->presents_with_transaction);
  mv::clear_journal();
  m.present(std::vector{region(1, 0)}, 1, [] { mv::note("present"); });
  // The callback comes last, after the commit, where the default mode runs it inside the
  // transaction.
  EXPECT_EQ(mv::journal().back(), "present");

  m.set_live(window, surface, true);
  EXPECT_TRUE(surface.drawable_layer->presents_with_transaction);
  // The notification alone ends the live resize; set_live is not called with false.
  mv::post_end_live_resize(window);
  EXPECT_FALSE(surface.drawable_layer->presents_with_transaction);
}

TEST_F(MaterialsTest, EndingALiveResizeWhileSynchronisedKeepsTransactionPresenting) {
  Materials m(Mode{Mode::Default});
  m.update(true, true, window, surface);
  m.set_live(window, surface, true);
  m.set_live(window, surface, true);  // one observer only
  EXPECT_EQ(mv::observer_count(), 1u);
  mv::post_end_live_resize(window);
  EXPECT_FALSE(m.flags().live_resize);
  // The switch was already on for the attached views, so the end of the resize must not turn it
  // off as it does in the unsynced mode.
  EXPECT_TRUE(surface.drawable_layer->presents_with_transaction);
}

TEST_F(MaterialsTest, DroppingRemovesTheObserverAndTheHost) {
  {
    Materials m(Mode{Mode::Default});
    frame(m, {region(1, 0)});
    m.set_live(window, surface, true);
    EXPECT_EQ(window.content_view->subviews.size(), 1u);
  }
  EXPECT_EQ(mv::observer_count(), 0u);
  EXPECT_TRUE(window.content_view->subviews.empty());
}

TEST_F(MaterialsTest, UnchangedRegionsTouchNothing) {
  Materials m(Mode{Mode::Default});
  frame(m, {region(1, 0)});
  mv::clear_journal();
  frame(m, {region(1, 0)});
  // The trailing space is part of the search, so a line must have a space after the word to count.
  EXPECT_TRUE(lines_with("frame ").empty());
  EXPECT_TRUE(lines_with("alpha").empty());
}

}  // namespace
}  // namespace vorn::system_material::macos
