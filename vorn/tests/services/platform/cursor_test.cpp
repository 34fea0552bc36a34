#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "sys/native_ui/cursor_sink.h"
#include "vorn/src/services/cursor/image_cursors.h"
#include "vorn/src/services/cursor/os_cursor.h"
#include "vorn/tests/services/platform/png_fixture.h"

namespace vorn::cursor {
namespace {

// An opaque PNG of the given size whose first pixel is `seed`, so sizes and seeds give distinct
// images.
std::vector<uint8_t> png_of(uint32_t w, uint32_t h, uint8_t seed = 0) {
  std::vector<uint8_t> rgba(size_t(w) * h * 4, 255);
  rgba[0] = seed;
  return test::encode_png(rgba, w, h);
}

TEST(CursorImage, EqualityIsBitExactOnTheHotSpotAndByContentOnTheBytes) {
  const std::vector<uint8_t> a = {1, 2, 3}, b = {1, 2, 3}, c = {1, 2, 4};
  EXPECT_FALSE((CursorImage{a, {0.0f, 0}} == CursorImage{a, {-0.0f, 0}}));
  EXPECT_TRUE((CursorImage{a, {1, 2}} == CursorImage{b, {1, 2}})) << "other ranges, equal contents";
  EXPECT_FALSE((CursorImage{a, {1, 2}} == CursorImage{c, {1, 2}}));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE((CursorImage{a, {nan, 0}} == CursorImage{a, {nan, 0}}));
}

TEST(ImageCursors, AnOversizedImageIsRefusedFromItsHeaderOnceAndShowsTheArrow) {
  const std::vector<uint8_t> wide = png_of(512, 40);
  ImageCursors cache;
  ::testing::internal::CaptureStderr();
  const auto first = cache.get({wide, {0, 0}}, 2);
  const auto second = cache.get({wide, {0, 0}}, 2);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(first.cursor, nullptr);
  EXPECT_EQ(second.cursor, nullptr);
  EXPECT_EQ(printed, "vorn: cursor image (" + std::to_string(wide.size()) +
                         " bytes) shows the arrow instead: 512\u00d740 px is over the 256 px limit\n");
  EXPECT_EQ(cache.misses(), 1u);
}

TEST(ImageCursors, ScalesHotSpotsAndUnusableScales) {
  const std::vector<uint8_t> png = png_of(16, 16);
  struct Case {
    float scale;
    std::array<float, 2> hot;
    uint32_t side;
    std::array<uint32_t, 2> hot_px;
  };
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {2, {3, 4}, 16, {6, 8}},      {1, {3, 4}, 8, {3, 4}},    {0, {3, 4}, 16, {6, 8}},
      {-1, {3, 4}, 16, {6, 8}},     {inf, {3, 4}, 16, {6, 8}}, {nan, {3, 4}, 16, {6, 8}},
      {2, {100, 9}, 16, {15, 15}},  {2, {-5, 0}, 16, {0, 0}},
  };
  for (const Case& c : cases) {
    auto built = build_cursor({png, c.hot}, c.scale);
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ(built->width, c.side) << c.scale;
    EXPECT_EQ(built->height, c.side) << c.scale;
    EXPECT_EQ(built->hot, c.hot_px) << c.scale << " " << c.hot[0];
    EXPECT_EQ(built->rgba.size(), size_t(c.side) * c.side * 4);
  }
  EXPECT_FALSE(build_cursor({std::span<const uint8_t>(png).first(20), {}}, 2)) << "a cut PNG is the codec's error";

  // The drawn cursor keeps the image's limit: 16 px at scale 32 is 256 px, at 33 it is over.
  EXPECT_TRUE(build_cursor({png, {}}, 32));
  const std::vector<uint8_t> small = png_of(32, 32);
  for (const float huge : {33.0f, 1e30f, std::numeric_limits<float>::max()}) {
    const auto refused = build_cursor({huge == 33.0f ? png : small, {}}, huge);
    ASSERT_FALSE(refused) << huge;
    EXPECT_NE(refused.error().find("px, over the 256 px limit"), std::string::npos) << refused.error();
  }
}

TEST(ImageCursors, EvictsTheOldestPastThirtyTwoButKeepsALoneLargeImage) {
  std::vector<std::vector<uint8_t>> pngs;
  for (int i = 0; i < 33; ++i) pngs.push_back(png_of(4, 4, uint8_t(i)));
  ImageCursors cache;
  for (const auto& p : pngs) ASSERT_TRUE(cache.get({p, {}}, 2).cursor);
  EXPECT_EQ(cache.size(), 32u);
  EXPECT_FALSE(cache.cached({pngs[0], {}}, 2)) << "the oldest went";
  EXPECT_TRUE(cache.cached({pngs[1], {}}, 2));
  EXPECT_EQ(cache.total_bytes(), 32u * 64);

  const std::vector<uint8_t> large = png_of(256, 256);
  ImageCursors alone;
  ASSERT_TRUE(alone.get({large, {}}, 2).cursor);
  EXPECT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone.total_bytes(), 256u * 256 * 4);
}

TEST(ImageCursors, TheByteLimitEvictsFromTheFrontButNeverTheNewest) {
  // A builder that claims 3 MiB per image: the third entry pushes the total over 8 MiB.
  ImageCursors cache([](const CursorImage&, float) -> std::expected<BuiltCursor, std::string> {
    BuiltCursor c;
    c.width = 1024;
    c.height = 768;
    return c;
  });
  const std::vector<uint8_t> a = {1}, b = {2}, c = {3};
  cache.get({a, {}}, 2);
  cache.get({b, {}}, 2);
  cache.get({c, {}}, 2);
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_FALSE(cache.cached({a, {}}, 2));
  EXPECT_EQ(cache.total_bytes(), 2u * 1024 * 768 * 4);
}

TEST(OsCursor, StandardCursorsAreSetOnlyWhenTheyChange) {
  auto sink = std::make_shared<sys::native_ui::RecordingCursorSink>();
  OsCursor os(sink);
  const std::vector<uint8_t> png = png_of(16, 16);
  const Cursor image{Cursor::kImage, CursorImage{png, {1, 1}}};
  // A cursor image views its bytes, so they must outlive the steps.
  const std::vector<uint8_t> too_wide = png_of(300, 2);
  struct Step {
    Cursor wanted;
    bool in_window;
  };
  const Step steps[] = {
      {{Cursor::kPointingHand, {}}, true}, {{Cursor::kPointingHand, {}}, true},  // unchanged: nothing
      {{}, false},                                                              // leaving: the arrow once
      {{}, false},                                                              // nothing current: nothing
      {image, true}, {image, true},                                             // built, then re-set
      {{Cursor::kText, {}}, true}, {{Cursor::kHidden, {}}, true}, {{Cursor::kMove, {}}, true},
      {{Cursor::kImage, CursorImage{too_wide, {}}}, true},  // a failed image shows the arrow
  };
  ::testing::internal::CaptureStderr();
  for (const Step& s : steps) os.apply(s.wanted, s.in_window);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(sink->calls, (std::vector<std::string>{"theme pointer", "theme default", "image 16x16 at 2,2",
                                                   "image 16x16 at 2,2", "theme text", "hidden", "theme move",
                                                   "theme default"}));
  EXPECT_EQ(os.reassert_at(10.0), std::optional<double>(10.05));
  os.apply({Cursor::kText, {}}, true);
  EXPECT_EQ(os.reassert_at(10.0), std::nullopt);
}

}  // namespace
}  // namespace vorn::cursor
