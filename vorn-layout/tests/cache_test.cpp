#include <cmath>

#include <gtest/gtest.h>

#include "vorn-layout/src/cache.h"

namespace vorn_layout::cache {
namespace {

using layout_engine::AvailableSpace;
using layout_engine::RequestedAxis;
using layout_engine::RunMode;
using layout_engine::SizingMode;

LayoutInput size_req(std::optional<float> known_w, float parent_w, float parent_h,
                     RequestedAxis axis = RequestedAxis::Both) {
  LayoutInput in;
  in.known.width = known_w;
  in.available = {AvailableSpace::definite(100.0f), AvailableSpace::max_content()};
  in.parent = {parent_w, parent_h};
  in.run_mode = RunMode::ComputeSize;
  in.axis = axis;
  return in;
}

LayoutOutput sized(float w, float h) {
  LayoutOutput o;
  o.size = {w, h};
  return o;
}

TEST(LayoutCacheKeys, KnownAndAvailableNeverShareAKey) {
  LayoutInput known = size_req(100.0f, 300, 200);
  LayoutInput avail = size_req(std::nullopt, 300, 200);
  EXPECT_NE(size_key(known), size_key(avail));
  EXPECT_EQ(size_key(known) >> 32, 0x42C80000u);
  EXPECT_EQ(size_key(avail) >> 32, 0x42C80000u + 0x80000000u);
  EXPECT_EQ(size_key(avail) & 0xFFFFFFFFu, 0x7F800000u);
  LayoutInput min = avail;
  min.available.height = AvailableSpace::min_content();
  EXPECT_EQ(size_key(min) & 0xFFFFFFFFu, 0xFF800000u);
  // Parent key: sign bits carry the axis.
  EXPECT_EQ(parent_key(size_req(std::nullopt, 300, 200, RequestedAxis::Horizontal)) >> 63, 1u);
  EXPECT_EQ((parent_key(size_req(std::nullopt, 300, 200, RequestedAxis::Vertical)) >> 31) & 1, 1u);
  EXPECT_EQ(tag_of(known), 2);
  EXPECT_EQ(tag_of(avail), 3);
  LayoutInput stamp = avail;
  stamp.sizing = SizingMode::Content;
  stamp.in_block_context = 1;
  EXPECT_EQ(mode_stamp(stamp), 2);
  EXPECT_EQ(mode_stamp(avail), 1);
}

TEST(LayoutCache, MeasuredSizesMatchParentWidthOnly) {
  CompactCache c;
  c.store(size_req(std::nullopt, 300, 200), sized(10, 20));
  EXPECT_TRUE(c.get(size_req(std::nullopt, 300, 500)).has_value());
  EXPECT_FALSE(c.get(size_req(std::nullopt, 301, 200)).has_value());
}

// A child whose size follows its parent's height (percentage heights and the like) must not
// take a size measured against another parent height.
TEST(LayoutCache, HeightSensitiveEntriesMatchParentHeightToo) {
  CompactCache c;
  c.store(size_req(std::nullopt, 300, 200), sized(10, 20));
  EXPECT_FALSE(c.get(size_req(std::nullopt, 300, 500), true).has_value());
  EXPECT_TRUE(c.get(size_req(std::nullopt, 300, 200), true).has_value());
}

TEST(LayoutCache, AxisMatching) {
  CompactCache c;
  c.store(size_req(std::nullopt, 300, 200, RequestedAxis::Horizontal), sized(10, 20));
  EXPECT_FALSE(c.get(size_req(std::nullopt, 300, 200, RequestedAxis::Both)).has_value());
  EXPECT_TRUE(c.get(size_req(std::nullopt, 300, 200, RequestedAxis::Horizontal)).has_value());
  CompactCache both;
  both.store(size_req(std::nullopt, 300, 200, RequestedAxis::Both), sized(10, 20));
  EXPECT_TRUE(both.get(size_req(std::nullopt, 300, 200, RequestedAxis::Horizontal)).has_value());
  EXPECT_TRUE(both.get(size_req(std::nullopt, 300, 200, RequestedAxis::Vertical)).has_value());
}

// A node measured under a min-content constraint, under a max-content one and in a definite
// width gives three answers that never stand in for one another.
TEST(LayoutCache, IntrinsicAndDefiniteRequestsKeepTheirOwnEntries) {
  auto width_req = [](AvailableSpace w) {
    LayoutInput in = size_req(std::nullopt, 300, 200, RequestedAxis::Horizontal);
    in.available.width = w;
    return in;
  };
  LayoutInput min = width_req(AvailableSpace::min_content());
  LayoutInput max = width_req(AvailableSpace::max_content());
  LayoutInput definite = width_req(AvailableSpace::definite(100.0f));
  CompactCache c;
  c.store(min, sized(30, 0));
  EXPECT_FALSE(c.get(definite).has_value());
  EXPECT_FALSE(c.get(max).has_value());
  c.store(definite, sized(80, 0));
  EXPECT_EQ(c.get(min)->size.width, 30);
  EXPECT_EQ(c.get(definite)->size.width, 80);
  EXPECT_FALSE(c.get(max).has_value());
  // The known width a keyword resolves to is a request of its own too.
  LayoutInput known = size_req(30.0f, 300, 200, RequestedAxis::Horizontal);
  EXPECT_FALSE(c.get(known).has_value());
}

TEST(LayoutCache, ClockFillsNineEntriesThenEvictsEntryZero) {
  CompactCache c;
  for (int i = 0; i < 10; ++i) {
    c.store(size_req(static_cast<float>(i), 300, 200), sized(static_cast<float>(i), 1));
    if (i < 9) {
      EXPECT_TRUE(c.measure_valid(i));
      EXPECT_EQ(c.hand(), i == 8 ? 0 : i + 1);
    }
  }
  EXPECT_EQ(c.get(size_req(9.0f, 300, 200))->size.width, 9.0f);
  EXPECT_FALSE(c.get(size_req(0.0f, 300, 200)).has_value());
  EXPECT_EQ(c.entry0.width, 9.0f);
  EXPECT_EQ(c.hand(), 1);
  EXPECT_TRUE(c.overflow != nullptr);
}

// A measured leaf is asked three sizes (its max-content and min-content sizes, its height at
// the width it takes) and then its final layout: all four stay in the slot, with no overflow
// record allocated per leaf, and each keeps its own tag.
TEST(LayoutCache, ALeafsThreeSizesAndFinalLayoutStayInline) {
  CompactCache c;
  LayoutInput max_content = size_req(std::nullopt, 300, 200);
  max_content.available.width = AvailableSpace::max_content();
  LayoutInput min_content = max_content;
  min_content.available.width = AvailableSpace::min_content();
  LayoutInput at_width = size_req(40.0f, 300, 200, RequestedAxis::Vertical);
  LayoutInput perform = at_width;
  perform.run_mode = RunMode::PerformLayout;
  perform.known.height = 16.0f;
  c.store(max_content, sized(90, 16));
  c.store(min_content, sized(30, 48));
  c.store(at_width, sized(40, 32));
  c.store(perform, sized(40, 16));
  EXPECT_EQ(c.overflow, nullptr);
  EXPECT_EQ(c.get(max_content)->size.width, 90.0f);
  EXPECT_EQ(c.get(min_content)->size.height, 48.0f);
  EXPECT_EQ(c.get(at_width)->size.height, 32.0f);
  EXPECT_EQ(c.get(perform)->size.height, 16.0f);
  // The same sizes asked with an indefinite known width are another question, for the third
  // entry and for the final one alike.
  LayoutInput indefinite = at_width;
  indefinite.width_indefinite = true;
  EXPECT_FALSE(c.get(indefinite).has_value());
  LayoutInput perform_indefinite = perform;
  perform_indefinite.width_indefinite = true;
  EXPECT_FALSE(c.get(perform_indefinite).has_value());
  // A fourth size goes to the overflow record and the inline ones stay.
  c.store(size_req(50.0f, 300, 200, RequestedAxis::Vertical), sized(50, 16));
  EXPECT_NE(c.overflow, nullptr);
  EXPECT_EQ(c.get(at_width)->size.height, 32.0f);
  EXPECT_EQ(c.get(size_req(50.0f, 300, 200, RequestedAxis::Vertical))->size.width, 50.0f);
}

TEST(LayoutCache, HitGivesASecondChance) {
  CompactCache c;
  for (int i = 0; i < 9; ++i) c.store(size_req(static_cast<float>(i), 300, 200), sized(static_cast<float>(i), 1));
  c.store(size_req(100.0f, 300, 200), sized(100, 1));  // sweeps, evicts 0
  ASSERT_TRUE(c.get(size_req(1.0f, 300, 200)).has_value());  // 1 referenced again
  c.store(size_req(101.0f, 300, 200), sized(101, 1));  // hand at 1: passes over it, evicts 2
  EXPECT_TRUE(c.get(size_req(1.0f, 300, 200)).has_value());
  EXPECT_FALSE(c.get(size_req(2.0f, 300, 200)).has_value());
}

TEST(LayoutCache, FinalEntryRoundTripsColdParts) {
  CompactCache c;
  LayoutInput perform;
  perform.known = {100.0f, 50.0f};
  perform.run_mode = RunMode::PerformLayout;
  LayoutOutput out = sized(100, 50);
  out.top_margin_positive = 4.0f;
  out.bottom_margin_negative = -2.0f;
  out.first_baseline_y = 12.0f;
  out.candidates.push_back({.node = 7});
  c.store(perform, out);
  ASSERT_TRUE(c.overflow && c.overflow->cold_final);
  auto hit = c.get(perform);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->top_margin_positive, 4.0f);
  EXPECT_EQ(hit->bottom_margin_negative, -2.0f);
  EXPECT_EQ(hit->first_baseline_y, 12.0f);
  EXPECT_EQ(hit->candidates.size(), 1u);
  EXPECT_FALSE(hit->containing_box.has_value());
  EXPECT_EQ(c.state & (0x1FFu << kReferencedShift), 0u);  // final hits set no referenced bit

  c.store(perform, sized(100, 50));
  EXPECT_TRUE(c.overflow != nullptr);
  EXPECT_FALSE(c.overflow->cold_final.has_value());
  EXPECT_TRUE(std::isnan(c.first_baseline));
}

TEST(LayoutCache, SizesWithMarginsAreNotCached) {
  CompactCache c;
  LayoutOutput out = sized(10, 10);
  out.top_margin_positive = 3.0f;
  c.store(size_req(std::nullopt, 300, 200), out);
  EXPECT_FALSE(c.get(size_req(std::nullopt, 300, 200)).has_value());
}

TEST(LayoutCache, ModeStampChangeClearsFirst) {
  CompactCache c;
  c.store(size_req(1.0f, 300, 200), sized(1, 1));
  c.store(size_req(2.0f, 300, 200), sized(2, 1));
  LayoutInput other = size_req(3.0f, 300, 200);
  other.sizing = SizingMode::Content;
  EXPECT_FALSE(c.get(other).has_value());
  LayoutInput first_in_content = size_req(1.0f, 300, 200);
  first_in_content.sizing = SizingMode::Content;
  EXPECT_FALSE(c.get(first_in_content).has_value());
  c.store(other, sized(3, 1));
  EXPECT_EQ(c.stamp(), mode_stamp(other));
  EXPECT_FALSE(c.get(size_req(1.0f, 300, 200)).has_value());
  EXPECT_TRUE(c.get(other).has_value());
  EXPECT_FALSE(c.measure_valid(1));
}

// A parent measures its child under the content sizing and then lays it out under the child's
// own. Storing the final entry keeps the measured sizes of the other mode, so a later layout in
// the same setting finds both; a measured size stored under another mode than the final
// entry's drops it, as its result may hang on more of the new setting than its keys hold.
TEST(LayoutCache, FinalEntryKeepsTheMeasuredSizesOfAnotherMode) {
  LayoutInput measure = size_req(100.0f, 300, 200);
  measure.sizing = SizingMode::Content;
  LayoutInput perform = size_req(100.0f, 300, 200);
  perform.known.height = 8.0f;
  perform.run_mode = RunMode::PerformLayout;
  ASSERT_NE(mode_stamp(measure), mode_stamp(perform));
  LayoutInput perform_as_measured = perform;
  perform_as_measured.sizing = measure.sizing;

  CompactCache c;
  c.store(measure, sized(100, 4));
  c.store(perform, sized(100, 8));
  ASSERT_TRUE(c.get(measure).has_value());
  EXPECT_EQ(c.get(measure)->size.height, 4.0f);
  ASSERT_TRUE(c.get(perform).has_value());
  EXPECT_EQ(c.get(perform)->size.height, 8.0f);
  EXPECT_FALSE(c.get(perform_as_measured).has_value());

  // Measured anew: the other measured sizes of its mode stay, the final entry goes.
  LayoutInput wider = measure;
  wider.known.width = 120.0f;
  c.store(wider, sized(120, 4));
  EXPECT_TRUE(c.get(measure).has_value());
  EXPECT_TRUE(c.get(wider).has_value());
  EXPECT_FALSE(c.get(perform).has_value());

  // Under a third mode the measured sizes go as well.
  LayoutInput third = measure;
  third.in_block_context = 1;
  c.store(third, sized(100, 5));
  EXPECT_FALSE(c.get(measure).has_value());
  EXPECT_TRUE(c.get(third).has_value());
  c.clear();
  EXPECT_FALSE(c.any_valid());
  EXPECT_EQ(c.final_stamp(), mode_stamp(perform));
}

TEST(LayoutCache, HiddenRequestsNeverHitNorStore) {
  CompactCache c;
  LayoutInput hidden;
  hidden.run_mode = RunMode::PerformHiddenLayout;
  c.store(hidden, sized(5, 5));
  EXPECT_FALSE(c.any_valid());
  c.store(size_req(1.0f, 300, 200), sized(1, 1));
  EXPECT_FALSE(c.get(hidden).has_value());
}

TEST(LayoutCache, ClearKeepsOnlyTheStamp) {
  CompactCache c;
  LayoutInput in = size_req(1.0f, 300, 200);
  in.in_block_context = 1;
  for (int i = 0; i < 4; ++i) {
    in.known.width = static_cast<float>(i);
    c.store(in, sized(1, 1));
  }
  c.clear();
  EXPECT_EQ(c.state, static_cast<uint32_t>(mode_stamp(in)) << kStampShift);
  EXPECT_EQ(c.overflow->tags, 0);
  uint32_t before = c.state;
  c.clear();  // nothing valid: untouched
  EXPECT_EQ(c.state, before);
}

}  // namespace
}  // namespace vorn_layout::cache
