#include "vorn/src/services/platform/native_help.h"

#include <gtest/gtest.h>

namespace vorn::platform::help {
namespace {

using View = sys::native_ui::RecordingToolTipView;

std::vector<int64_t> tags_of(const std::vector<Region>& regions) {
  std::vector<int64_t> out;
  for (const Region& r : regions) out.push_back(r.tag);
  return out;
}

TEST(NativeHelp, OnlyRegionsThatMoveToAnotherDevicePixelAreReplaced) {
  auto view = std::make_shared<View>();
  NativeHelp help;
  const std::vector<HelpRegion> first = {{{10, 10, 50, 30}, "Copy"}, {{60, 10, 90, 30}, "Paste"}};
  auto change = help.sync(view, 2, first);
  EXPECT_EQ(change.added.size(), 2u);
  EXPECT_EQ(tags_of(help.regions()), (std::vector<int64_t>{1, 2}));

  // A quarter point at scale 2 is half a device pixel: it rounds back to the same pixel.
  change = help.sync(view, 2, {{{10.2f, 10, 50, 30}, "Copy"}, {{60, 10, 90, 30}, "Paste"}});
  EXPECT_TRUE(change.removed.empty() && change.added.empty());

  // One whole device pixel: that tip alone is removed and added again; the other keeps its tag.
  change = help.sync(view, 2, {{{10.5f, 10, 50, 30}, "Copy"}, {{60, 10, 90, 30}, "Paste"}});
  EXPECT_EQ(change.removed, std::vector<int64_t>{1});
  ASSERT_EQ(change.added.size(), 1u);
  EXPECT_EQ(change.added[0].tag, 3);
  EXPECT_EQ(tags_of(help.regions()), (std::vector<int64_t>{2, 3}));
  EXPECT_EQ(view->tips.size(), 2u);
}

TEST(NativeHelp, DuplicatesNeedOneTipEachAndEmptyRegionsShowNone) {
  auto view = std::make_shared<View>();
  NativeHelp help;
  const HelpRegion same{{0, 0, 20, 20}, "Same"};
  help.sync(view, 1, {same, same});
  EXPECT_EQ(view->tips.size(), 2u);
  const auto change = help.sync(view, 1, {same});
  EXPECT_EQ(change.removed.size(), 1u) << "exactly one of the two identical tips goes";
  EXPECT_EQ(view->tips.size(), 1u);

  // From x 10.0 to 10.2 at scale 2 snaps to zero width.
  NativeHelp narrow;
  auto other = std::make_shared<View>();
  EXPECT_TRUE(narrow.sync(other, 2, {{{10.0f, 0, 10.2f, 20}, "Thin"}}).added.empty());
  EXPECT_TRUE(other->tips.empty());
}

TEST(NativeHelp, AnEmptyListRemovesEveryTipAndDroppingClearsTheView) {
  auto view = std::make_shared<View>();
  {
    NativeHelp help;
    help.sync(view, 1, {{{0, 0, 10, 10}, "A"}, {{0, 20, 10, 30}, "B"}});
    EXPECT_EQ(help.sync(view, 1, {}).removed, (std::vector<int64_t>{1, 2}));
    EXPECT_TRUE(view->tips.empty());
    // Without a view nothing changes and the next sync tries again.
    EXPECT_TRUE(help.sync(nullptr, 1, {{{0, 0, 10, 10}, "C"}}).added.empty());
    EXPECT_TRUE(help.regions().empty());
  }
  EXPECT_EQ(view->remove_all_calls, 1);
}

TEST(NativeHelp, DiffMatchesEachInstalledRegionOnce) {
  const std::vector<Region> installed = {{"A", {0, 0, 1, 1}, 1}, {"A", {0, 0, 1, 1}, 2}, {"B", {0, 0, 1, 1}, 3}};
  const Matches m = diff(installed, {{{0, 0, 1, 1}, "A"}, {{0, 0, 1, 1}, "B"}, {{0, 0, 1, 1}, "C"}});
  EXPECT_EQ(m.wanted, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(m.installed, (std::vector<bool>{true, false, true}));
}

}  // namespace
}  // namespace vorn::platform::help
