// Fitting an image into a box: contain, cover, fill, natural size, alignment and snapping.
#include <gtest/gtest.h>

#include "vorn/src/core/pixels/fit.h"

namespace vorn::pixels {
namespace {

// Square, so the image's aspect ratio alone decides the fit, and away from the origin with
// different x and y, so a lost or swapped offset shows.
constexpr Rect box{10, 20, 100, 100};

// Cover scales 200 x 100 by 1 and shows half its width: centred, that is 0.25 to 0.75. Contain
// scales it by 0.5 to 100 x 50, and end alignment puts the spare 50 above it, at y = 20 + 50 = 70.
TEST(FitIn, ModesAndAlignment) {
  struct Case {
    const char* name;
    Fit fit;
    // Keeps the image at its own pixel size and crops what overhangs the box: 400 x 50 aligned to
    // the end shows only its last quarter, from 0.75. Fill ignores this flag.
    bool natural;
    Align h, v;
    Rect box;
    // A zero in the image or box size yields the box unchanged with the whole image, which avoids
    // a division by zero.
    uint32_t iw, ih;
    // The target rectangle, then the left, top, right and bottom of the visible image part as
    // fractions of its size.
    Fitted want;
  } cases[] = {
      {"cover centre", Fit::Cover, false, Align::Centre, Align::Centre, box, 200, 100, {box, 0.25f, 0, 0.75f, 1}},
      {"cover start", Fit::Cover, false, Align::Start, Align::Start, box, 200, 100, {box, 0, 0, 0.5f, 1}},
      {"cover end, tall", Fit::Cover, false, Align::End, Align::End, box, 100, 400, {box, 0, 0.75f, 1, 1}},
      {"contain end", Fit::Contain, false, Align::End, Align::End, box, 200, 100, {{10, 70, 100, 50}, 0, 0, 1, 1}},
      {"contain centre", Fit::Contain, false, Align::Centre, Align::Centre, box, 100, 400, {{47.5f, 20, 25, 100}, 0, 0, 1, 1}},
      {"contain never below 1", Fit::Contain, false, Align::Start, Align::Start, box, 1000, 1, {{10, 20, 100, 1}, 0, 0, 1, 1}},
      {"fill", Fit::Fill, false, Align::End, Align::End, box, 200, 100, {box, 0, 0, 1, 1}},
      {"fill wins over natural", Fit::Fill, true, Align::End, Align::End, box, 20, 10, {box, 0, 0, 1, 1}},
      {"empty image", Fit::Contain, false, Align::End, Align::End, box, 0, 100, {box, 0, 0, 1, 1}},
      {"empty box", Fit::Cover, false, Align::End, Align::End, {1, 2, 0, 5}, 10, 10, {{1, 2, 0, 5}, 0, 0, 1, 1}},
      {"natural small, centre", Fit::Contain, true, Align::Centre, Align::Centre, box, 50, 30, {{35, 55, 50, 30}, 0, 0, 1, 1}},
      {"natural cropped, centre", Fit::Cover, true, Align::Centre, Align::Start, box, 200, 100, {{10, 20, 100, 100}, 0.25f, 0, 0.75f, 1}},
      {"natural cropped, end", Fit::Contain, true, Align::End, Align::End, box, 400, 50, {{10, 70, 100, 50}, 0.75f, 0, 1, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(fit_in(c.fit, c.natural, c.h, c.v, c.box, c.iw, c.ih, 0), c.want) << c.name;
}

void expect_near(const Rect& got, const Rect& want, const char* name) {
  EXPECT_NEAR(got.x, want.x, 1e-4) << name;
  EXPECT_NEAR(got.y, want.y, 1e-4) << name;
  EXPECT_NEAR(got.width, want.width, 1e-4) << name;
  EXPECT_NEAR(got.height, want.height, 1e-4) << name;
}

TEST(FitIn, SnappingMovesTowardsWholePixelsByItsStrength) {
  struct Case {
    const char* name;
    bool natural;
    // Snapping needs a box of whole size, within a small tolerance: 100.001 still counts as whole,
    // 100.5 does not.
    Rect box;
    uint32_t iw, ih;
    // Blends from the exact result at 0 to the rounded one at 1; larger values act as 1. For the
    // natural 51 x 31 image, offset 24.5 rounds to 25, so strength 0.5 gives 24.75 and x = 34.75.
    float snap;
    Rect want;
  } cases[] = {
      // Contain 300 x 200: 100 x 66.67 at y + 16.67; snapped 100 x 67 at y + round(16.5) = y + 17.
      {"contain full", false, box, 300, 200, 1, {10, 37, 100, 67}},
      {"contain beyond 1", false, box, 300, 200, 5, {10, 37, 100, 67}},
      {"contain half", false, box, 300, 200, 0.5f, {10, 20 + (50.0f / 3 + 17) / 2, 100, (200.0f / 3 + 67) / 2}},
      {"contain off", false, box, 300, 200, 0, {10, 20 + 50.0f / 3, 100, 200.0f / 3}},
      {"nearly whole box", false, {10, 20, 100.001f, 100}, 300, 200, 1, {10, 37, 100, 67}},
      // Not whole: no snapping. Scale 100.5 / 300 gives 100.5 x 67 at y + 16.5.
      {"fractional box", false, {10, 20, 100.5f, 100}, 300, 200, 1, {10, 36.5f, 100.5f, 67}},
      // Natural 51 x 31: offsets 24.5 and 34.5 round away from zero; the size stays.
      {"natural full", true, box, 51, 31, 1, {35, 55, 51, 31}},
      {"natural half", true, box, 51, 31, 0.5f, {34.75f, 54.75f, 51, 31}},
  };
  for (const Case& c : cases)
    expect_near(fit_in(Fit::Contain, c.natural, Align::Centre, Align::Centre, c.box, c.iw, c.ih, c.snap).rect, c.want,
                c.name);
  // Cover is never snapped.
  EXPECT_EQ(fit_in(Fit::Cover, false, Align::Centre, Align::Centre, box, 300, 200, 1).rect, box);
}

}  // namespace
}  // namespace vorn::pixels
