// The image atlas: shared and own pages, shelf packing, copies only on change, level choice,
// and what a frame lets go at its end.
#include <gtest/gtest.h>

#include "vorn/src/core/pixels/image_atlas.h"
#include "vorn/src/core/pixels/pixels.h"

namespace vorn::pixels {
namespace {

// A w x h image whose pixels all read (tag, tag, tag, 255).
Pixels image(uint32_t w, uint32_t h, uint8_t tag = 1) {
  std::vector<uint8_t> rgba(size_t(w) * h * 4, tag);
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return Pixels::make(w, h, std::move(rgba));
}

std::optional<Placement> place(ImageAtlas& atlas, const Pixels& p) {
  auto [w, h] = p.size();
  return atlas.place(p, float(w), float(h));
}

TEST(ImageAtlas, SizesDecideSharedOrOwnPagesAndWhatIsPlaced) {
  struct Case {
    uint32_t w, h;
    bool placed;
    uint32_t page_w, page_h;
  } cases[] = {
      {1024, 1024, true, 1024, 1024}, {1025, 10, true, 1025, 10}, {10, 1025, true, 10, 1025},
      {8192, 1, true, 8192, 1},       {8193, 1, false, 0, 0},     {1, 8193, false, 0, 0},
      {0, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    ImageAtlas atlas;
    Pixels p = c.w ? image(c.w, c.h) : Pixels();
    auto at = place(atlas, p);
    ASSERT_EQ(at.has_value(), c.placed) << c.w << "x" << c.h;
    if (!at) {
      EXPECT_TRUE(atlas.pages.empty());
      continue;
    }
    EXPECT_EQ(*at, (Placement{0, 0, c.w, c.h, 0, false}));
    EXPECT_EQ(atlas.pages[0].width, c.page_w);
    EXPECT_EQ(atlas.pages[0].height, c.page_h);
    EXPECT_EQ(atlas.pages[0].shared(), c.page_w == 1024);
  }
}

TEST(ImageAtlas, ShelvesPackWithoutGapsAndOwnPagesStayExclusive) {
  ImageAtlas atlas;
  Pixels a = image(400, 100), b = image(400, 50), c = image(400, 80), big = image(2000, 30), d = image(20, 20);
  EXPECT_EQ(place(atlas, a)->x, 0u);
  EXPECT_EQ(*place(atlas, b), (Placement{400, 0, 400, 50, 0, false}));
  EXPECT_EQ(*place(atlas, c), (Placement{0, 100, 400, 80, 0, false})) << "800 + 400 > 1024 opens a shelf at 100";
  EXPECT_EQ(place(atlas, big)->page, 1u);
  EXPECT_EQ(*place(atlas, d), (Placement{400, 100, 20, 20, 0, false})) << "never onto the big image's page";
  // The page's copied rows are the upload's dirty range.
  EXPECT_TRUE(atlas.pages[0].dirty);
  EXPECT_EQ(atlas.pages[0].dirty_first, 0u);
  EXPECT_EQ(atlas.pages[0].dirty_end, 180u);
  EXPECT_EQ(atlas.pages[0].rgba[(size_t(100) * 1024 + 400) * 4 + 3], 255);
}

TEST(ImageAtlas, UnchangedImagesCopyOnceAndChangedSizesMove) {
  ImageAtlas atlas;
  Pixels p = image(10, 10, 7);
  auto first = place(atlas, p);
  atlas.pages[0].dirty = false;  // uploaded
  atlas.end_frame();
  EXPECT_EQ(place(atlas, p), first);
  EXPECT_FALSE(atlas.pages[0].dirty) << "drawn again unchanged: no copy";
  EXPECT_EQ(atlas.slot(p.id(), 0)->version, 1u);

  p.set(10, 10, std::vector<uint8_t>(400, 9));
  EXPECT_EQ(place(atlas, p), first) << "same size: same slot, copied again";
  EXPECT_TRUE(atlas.pages[0].dirty);
  EXPECT_EQ(atlas.pages[0].rgba[0], 9);

  p.set(20, 10, std::vector<uint8_t>(800, 3));
  EXPECT_EQ(*place(atlas, p), (Placement{10, 0, 20, 10, 0, false}));
  EXPECT_EQ(atlas.slot_count(), 1u);
}

TEST(ImageAtlas, LevelWalkStopsBeforeTheFirstLevelTooSmall) {
  Pixels p = image(100, 100);
  p.set_levels({{std::vector<uint8_t>(100 * 100 * 4), 100, 100},
                {std::vector<uint8_t>(50 * 50 * 4), 50, 50},
                {std::vector<uint8_t>(25 * 25 * 4), 25, 25}});
  struct Case {
    float w, h;
    uint64_t level;
  } cases[] = {
      {100, 100, 0}, {60, 60, 0}, {50, 50, 1}, {30, 30, 1}, {25, 25, 2}, {10, 10, 2},
      {0, 0, 2},     // clamped up to 1 x 1
      {500, 500, 0},  // clamped down to the picture
      {50, 60, 0},    // level 1 is too short
      {1000, 10, 0},  // width clamped to 100
  };
  for (const Case& c : cases) {
    ImageAtlas atlas;
    auto at = atlas.place(p, c.w, c.h);
    ASSERT_TRUE(at);
    EXPECT_TRUE(at->from_level);
    EXPECT_TRUE(atlas.slot(p.id(), c.level).has_value()) << c.w << "x" << c.h;
    EXPECT_EQ(at->width, 100u >> c.level) << c.w << "x" << c.h;
  }

  Pixels single = image(8, 8);
  single.set_levels({{std::vector<uint8_t>(16 * 4), 4, 4}});
  ImageAtlas atlas;
  EXPECT_EQ(*atlas.place(single, 100, 100), (Placement{0, 0, 4, 4, 0, true})) << "one level is the answer";
}

TEST(ImageAtlas, EndFrameLetsUndrawnImagesGoAndKeepsMiddlePagesInPlace) {
  ImageAtlas atlas;
  Pixels small = image(8, 8), large = image(1500, 20), later = image(1200, 40);
  place(atlas, small);
  EXPECT_EQ(place(atlas, large)->page, 1u);
  EXPECT_EQ(place(atlas, later)->page, 2u);
  EXPECT_EQ(atlas.end_frame(), 3u);

  // The large image is not drawn: its page in the middle empties, releases its bytes, stays.
  place(atlas, small);
  place(atlas, later);
  EXPECT_EQ(atlas.end_frame(), 3u);
  EXPECT_FALSE(atlas.slot(large.id(), 0));
  EXPECT_TRUE(atlas.pages[1].released());
  EXPECT_FALSE(atlas.pages[1].holds_images());
  EXPECT_FALSE(atlas.pages[2].released());

  // A released page is made again for the next image that reaches it, and only the new image's
  // rows are to be uploaded (not rows of the old size a lost upload marked).
  atlas.pages[1].mark_all_dirty();
  Pixels other = image(3000, 5);
  EXPECT_EQ(*place(atlas, other), (Placement{0, 0, 3000, 5, 1, false}));
  EXPECT_EQ(atlas.pages[1].width, 3000u);
  EXPECT_EQ(atlas.pages[1].dirty_end, 5u);
  place(atlas, small);
  place(atlas, later);
  EXPECT_EQ(atlas.end_frame(), 3u);

  // Only the first page is drawn: the later pages go; the shared first page keeps its slots even
  // when it was not drawn from.
  place(atlas, small);
  EXPECT_EQ(atlas.end_frame(), 1u);
  EXPECT_EQ(atlas.end_frame(), 1u);
  EXPECT_TRUE(atlas.slot(small.id(), 0));

  ImageAtlas lone;
  place(lone, large);
  EXPECT_EQ(lone.end_frame(), 1u);
  EXPECT_EQ(lone.end_frame(), 0u) << "without slots every page goes";
  EXPECT_TRUE(lone.pages.empty());
}

TEST(ImageAtlas, FullSharedPageIsEmptiedOnlyAfterTwoFramesUnused) {
  for (bool drawn_last_frame : {false, true}) {
    ImageAtlas atlas;
    Pixels filler = image(1024, 1024), newcomer = image(10, 10);
    place(atlas, filler);
    atlas.end_frame();
    if (drawn_last_frame) place(atlas, filler);
    atlas.end_frame();
    auto at = place(atlas, newcomer);
    if (drawn_last_frame) {
      EXPECT_EQ(*at, (Placement{0, 0, 10, 10, 1, false})) << "a page drawn last frame is kept; a new one opens";
      EXPECT_TRUE(atlas.slot(filler.id(), 0));
    } else {
      EXPECT_EQ(*at, (Placement{0, 0, 10, 10, 0, false}));
      EXPECT_FALSE(atlas.slot(filler.id(), 0));
      EXPECT_EQ(atlas.pages.size(), 1u);
      EXPECT_EQ(atlas.pages[0].shelf_x, 10u);
    }
  }
}

}  // namespace
}  // namespace vorn::pixels
