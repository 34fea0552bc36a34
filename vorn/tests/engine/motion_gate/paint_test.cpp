/*
 * Tests how painted properties are turned into comparable numbers and when a change in them is
 * reported. The first tests call the paint helpers directly for colour distance, area weights,
 * image points, masks and printed values. The later ones record a Paint beside the Snap of the
 * same frame and read the report lines, or call a single rule on the recording. Expected results
 * often depend on what accompanies a change, such as an input, an instant commit, a mark, a hover
 * value or a flag.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cmath>

#include "vorn/src/core/motion_rules/painted.h"
#include "vorn/src/core/motion_rules/series.h"
#include "vorn/tests/engine/motion_gate/builder.h"

namespace vorn::motion_gate::testing {
namespace {

using check::paint::Paint;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The reference points into CHANNELS itself. A name that is not there throws, so a renamed channel
// fails the test with that name in the message.
const check::paint::Channel& channel(const char* name) {
  for (const auto& c : check::paint::CHANNELS) {
    if (std::string_view(c.name) == name) return c;
  }
  throw std::runtime_error(name);
}

TEST(MotionGatePaint, ColoursAndAreasAreScaledToOneStep) {
  // Grey levels whose toe lightness differs by 0.08 over black and over white (opaque: equal).
  const auto a = check::paint::lab({0.2f, 0.2f, 0.2f, 1});
  // The values come in two halves, the colour over black from index 0 and over white from index 3.
  // An opaque colour hides what is behind it, so both lightness values agree.
  EXPECT_NEAR(a[0], a[3], 1e-6f);
  EXPECT_FLOAT_EQ(check::paint::lab({0, 0, 0, 0})[0], 0.0f);
  // Full transparency shows the white backdrop, whose lightness of 1 is divided by 0.08 × √2. With
  // that divisor, black to white adds 8.839 in both halves, and √2 × 8.839 gives the 12.5 steps
  // expected below.
  EXPECT_NEAR(check::paint::lab({0, 0, 0, 0})[3], 1.0f / 0.11313708f, 1e-4f);
  // Black to white is ΔE 1.0 over black and over white: 12.5 steps of 0.08.
  EXPECT_NEAR(check::series::distance(check::paint::lab({0, 0, 0, 1}), check::paint::lab({1, 1, 1, 1})), 12.5f, 1e-3f);
  const auto& fill = channel("fill");
  EXPECT_FLOAT_EQ(fill.weight(Paint{}, 40, 40), 1.0f);
  // The weights fit the fourth root of area over 1600: 100/1600 is 1/16, whose fourth root is 0.5.
  // An area of 15 falls to zero, and 1000×1000, which would give 5, is held at 2.5.
  EXPECT_FLOAT_EQ(fill.weight(Paint{}, 10, 10), 0.5f);
  EXPECT_FLOAT_EQ(fill.weight(Paint{}, 3, 5), 0.0f);
  EXPECT_FLOAT_EQ(fill.weight(Paint{}, 1000, 1000), 2.5f);
  EXPECT_FLOAT_EQ(channel("radius").weight(Paint{}, 40, 40), 0.0f);
}

TEST(MotionGatePaint, ImagesLandOnFixedFarApartPoints) {
  const auto p = check::paint::image_point(1, 2), q = check::paint::image_point(3, 4);
  // The same pair of numbers must give the same point each time, or an unchanged image would look
  // like a change from frame to frame.
  EXPECT_EQ(p, check::paint::image_point(1, 2));
  for (float v : p) EXPECT_LE(std::abs(v), 0.71f);
  EXPECT_GT(check::series::distance(p, q), 0.3f);
}

TEST(MotionGatePaint, AtOnceMasksAndValueTexts) {
  // The second argument decides bit 0x100. With the first one true, leaving it empty keeps the bit
  // in 0x57B and false removes it, which gives 0x47B; true sets it even when the first is false.
  EXPECT_EQ(check::paint::at_once(true, std::nullopt), 0x57B);
  EXPECT_EQ(check::paint::at_once(false, true), 0x100);
  EXPECT_EQ(check::paint::at_once(true, false), 0x47B);
  Paint p;
  p.radius = 3;
  p.effect = std::array<float, 4>{0.5f, 0, 0, 1};
  p.z = 7;
  EXPECT_EQ(check::paint::value(p, "radius"), "3.0");
  EXPECT_EQ(check::paint::value(p, "effect"), "[0.50 0.00 0.00 1.00]");
  // An unset image prints as "none", while an unset fill still prints as a colour with zero alpha.
  // An unknown name gives an empty string instead of throwing.
  EXPECT_EQ(check::paint::value(p, "image"), "none");
  EXPECT_EQ(check::paint::value(p, "z-order"), "7");
  EXPECT_EQ(check::paint::value(p, "fill"), "#00000000");
  EXPECT_EQ(check::paint::value(p, "nothing"), "");
}

// A 40 × 40 card whose fill steps from black to white at frame `at`.
Builder fill_step(size_t at_frame, uint16_t marks = 0) {
  Builder b(8);
  const size_t t = b.track("card");
  for (size_t f = 0; f < 8; ++f) {
    b.snap(t, f, at(0, 0, 40, 40));
    Paint p;
    // A step frame beyond the eight recorded ones never arrives, so fill_step(100) is a card that
    // stays black.
    p.fill = f < at_frame ? color::Color{0, 0, 0, 1} : color::Color{1, 1, 1, 1};
    p.marks = marks;
    b.paint(t, f, p);
  }
  return b;
}

TEST(MotionGatePaint, AFillStepIsASnapUnlessAnInputOrAnInstantCommitAskedForIt) {
  EXPECT_THAT(fill_step(4).lines(), ElementsAre("snap@4 card: fill #000000ff → #ffffffff in one frame"));
  Builder input = fill_step(4);
  // The input comes one frame before the step at frame 4 and still excuses it. The instant flag
  // below is set on the frame of the step itself.
  input.r.inputs.emplace_back(3, "script");
  EXPECT_THAT(input.lines(), IsEmpty());
  Builder instant = fill_step(4);
  instant.r.instant[4] = true;
  EXPECT_THAT(instant.lines(), IsEmpty());
  EXPECT_THAT(fill_step(4, 16).lines(), IsEmpty());
}

TEST(MotionGatePaint, MarksExcuseOnlyTheirOwnRules) {
  Builder b = fill_step(100, 16);
  const size_t t = 0;
  for (size_t f = 0; f < 8; ++f) b.r.tracks[t].snaps[f].second.rect[0] = f < 4 ? 0.0f : 3.0f;
  for (auto& [f, s] : b.r.tracks[t].snaps) s.vis = s.rect;
  // The findings are written by hand so that intended() is tested alone. Mark 16 removes the
  // card's jump but not its flash, and the jump of "other" stays because the mark belongs to the
  // card's track.
  std::vector<check::Finding> findings = {{"card", "x", "jump", 4}, {"card", "o", "flash", 4}, {"other", "x", "jump", 4}};
  check::painted::intended(b.r, findings);
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_STREQ(findings[0].rule, "flash");
  EXPECT_EQ(findings[1].element, "other");
}

TEST(MotionGatePaint, SurfacesTradingPlacesSnapOrFlash) {
  for (const bool back : {true, false}) {
    Builder b(10);
    const size_t a = b.track("a"), c = b.track("c");
    for (size_t f = 0; f < 10; ++f) {
      b.snap(a, f, at(0, 0, 100, 100));
      b.snap(c, f, at(50, 50, 100, 100));
      // With back set, the swap lasts for frames 4 and 5 and is undone at 6, which makes it a
      // flash; otherwise it holds to the end and is a snap.
      const bool swapped = f >= 4 && (!back || f < 6);
      Paint pa, pc;
      pa.fill = pc.fill = {1, 1, 1, 1};
      // The squares overlap in a 50×50 corner, and a goes from z 1 to z 5, past c at 2. Both are
      // the same white throughout, so the paint order is the sole change.
      pa.z = swapped ? 5 : 1;
      pc.z = 2;
      b.paint(a, f, pa);
      b.paint(c, f, pc);
    }
    std::vector<check::Candidate> out;
    check::painted::z_order(b.r, out);
    ASSERT_EQ(out.size(), 1u);
    const check::Finding want{"a", back ? "z-order: paints over c in one frame, and back at frame 6"
                                        : "z-order: paints over c in one frame",
                              back ? "flash" : "snap", 4};
    EXPECT_EQ(out[0].second.text(), want.text());
  }
}

}  // namespace
}  // namespace vorn::motion_gate::testing

namespace vorn::motion_gate::testing {
namespace {

TEST(MotionGatePaint, AHoverHighlightExcusesTheFillButNotTheBorder) {
  Builder b(8);
  const size_t t = b.track("button");
  for (size_t f = 0; f < 8; ++f) {
    b.snap(t, f, at(0, 0, 40, 40));
    Paint p;
    p.fill = f < 4 ? color::Color{0, 0, 0, 1} : color::Color{1, 1, 1, 1};
    // Fill and border take the same step on the frame where hover goes from 0 to 1, so the one
    // line left shows that the hover covers the fill alone.
    p.border = p.fill;
    p.border_width = 1;
    p.hover = f < 4 ? 0.0f : 1.0f;
    b.paint(t, f, p);
  }
  EXPECT_THAT(b.lines(), ElementsAre("snap@4 button: border #000000ff → #ffffffff in one frame"));
}

TEST(MotionGatePaint, LeavingOrInteractiveElementsAreNotJudged) {
  for (const uint8_t flag : {check::EXITING, check::INTENT}) {
    Builder b = fill_step(4);
    // The flag is added to those already set, so the element otherwise stays as it was. Without
    // it, this same recording reports a fill snap at frame 4.
    for (auto& [f, s] : b.r.tracks[0].snaps) s.flags |= flag;
    EXPECT_THAT(b.lines(), IsEmpty()) << int(flag);
  }
}

}  // namespace
}  // namespace vorn::motion_gate::testing
