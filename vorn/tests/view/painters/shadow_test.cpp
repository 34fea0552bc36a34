// Drop shadows, rings and bands.
#include <gtest/gtest.h>

#include "vorn/src/view/painters/bands.h"
#include "vorn/src/view/painters/shadow_paint.h"

namespace {

using namespace vorn::runtime;
using vorn::el::Shadow;
using vorn::render::Instance;
using vorn::render::Vec4;
using shadow_paint::ShadowSite;

const vorn::color::Color RED_HALF = {1, 0, 0, 0.5f};

ShadowSite site_for(Vec4 rect) {
  ShadowSite s;
  s.rect = rect;
  return s;
}

TEST(Shadow, HardShadows) {
  std::vector<Instance> out;
  shadow_paint::push_shadow(out, {}, RED_HALF, site_for({0, 0, 100, 50}));
  EXPECT_TRUE(out.empty());  // no blur, spread or offset: nothing

  ShadowSite site = site_for({10, 10, 100, 50});
  site.scale = 2;
  shadow_paint::push_shadow(out, Shadow{.spread = 3}, RED_HALF, site);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].fill, (Vec4{}));  // a ring: nothing under the caster
  EXPECT_EQ(out[0].border, (Vec4{0.5f, 0, 0, 0.5f}));
  EXPECT_EQ(out[0].params, (Vec4{6, 0, 0, 1}));
  EXPECT_EQ(out[0].rect, (Vec4{4, 4, 112, 62}));

  out.clear();
  site.opacity = 0.5f;
  shadow_paint::push_shadow(out, Shadow{.x = 2}, RED_HALF, site);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].fill, (Vec4{0.25f, 0, 0, 0.25f}));
  EXPECT_EQ(out[0].params[1], 0);
}

TEST(Shadow, BlurRadiiAndHoles) {
  std::vector<Instance> out;
  ShadowSite site = site_for({0, 0, 100, 50});
  site.radii = {0, 4, 4, 4};
  site.blur_scale = 2;
  shadow_paint::push_shadow(out, Shadow{.blur = 10, .spread = -6}, RED_HALF, site);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].params, (Vec4{0, 1, 10, 1}));
  EXPECT_EQ(out[0].radii, (Vec4{0, 0, 0, 0}));  // 0 stays 0; 4 − 6 clamps to 0

  out.clear();
  site.blur_scale = 1;
  shadow_paint::push_shadow(out, Shadow{.blur = 0.2f}, RED_HALF, site);
  EXPECT_EQ(out[0].params[2], 0.5f);

  // Under a hole a hard offset shadow still needs the blur kind, with the caster's box in uv.
  out.clear();
  site.hole = -8.0f;
  site.covered = true;
  shadow_paint::push_shadow(out, Shadow{.x = 3}, RED_HALF, site);
  ASSERT_EQ(out.size(), 1u);  // never banded: uv is not zero
  EXPECT_EQ(out[0].params, (Vec4{0, 1, 0.5f, 1}));
  EXPECT_EQ(out[0].uv, (Vec4{-3, 0, 100, 50}));
  EXPECT_EQ(out[0].radii[3], -8.0f);
}

TEST(Shadow, CoveredShadowsAreBandedOnlyWhenTheInteriorIsLarge) {
  const struct {
    Vec4 rect;
    Shadow shadow;
    size_t records;
  } cases[] = {
      {{0, 0, 300, 200}, {.blur = 8}, 4},
      {{0, 0, 90, 400}, {.blur = 8}, 1},        // window 88 wide
      {{0, 0, 300, 200}, {.x = 4, .blur = 8}, 1},  // window starts at x0 = −3
      {{0, 0, 300, 200}, {.y = 4, .blur = 8}, 4},  // y0 = −3 > −13
  };
  for (const auto& c : cases) {
    std::vector<Instance> out;
    ShadowSite site = site_for(c.rect);
    site.covered = true;
    shadow_paint::push_shadow(out, c.shadow, RED_HALF, site);
    EXPECT_EQ(out.size(), c.records) << c.rect[2] << "x" << c.rect[3] << " offset " << c.shadow.x;
  }
  std::vector<Instance> out;
  ShadowSite site = site_for({0, 0, 300, 200});
  site.covered = true;
  shadow_paint::push_shadow(out, {.blur = 8}, RED_HALF, site);
  // σ 4, extent 13, window (1, 1, 299, 199).
  EXPECT_EQ(out[0].uv, (Vec4{-13, -13, -313, 1}));
  EXPECT_EQ(out[1].uv, (Vec4{-13, 1, -1, 199}));
  EXPECT_EQ(out[2].uv, (Vec4{299, 1, -313, 199}));
  EXPECT_EQ(out[3].uv, (Vec4{-13, 199, -313, 213}));
}

TEST(Bands, RingWithContinuousCorners) {
  Instance ring;
  ring.rect = {0, 0, 200, 200};
  ring.radii = {-10, -10, -10, -10};
  ring.border = {1, 1, 1, 1};
  ring.params = {2, 0, 0, 1};
  std::vector<Instance> out;
  bands::push_ring(out, ring);
  ASSERT_EQ(out.size(), 4u);
  const float pad = 1 + 15.286648f + 2 + 0.5f;
  EXPECT_FLOAT_EQ(out[1].uv[2], -pad);
  EXPECT_FLOAT_EQ(out[2].uv[0], 200 - pad);
  // The bands tile the grown quad outside the window: top and bottom span the full width,
  // left and right meet them exactly.
  EXPECT_EQ(out[0].uv[3], out[1].uv[1]);
  EXPECT_EQ(out[1].uv[3], out[3].uv[1]);
  EXPECT_EQ(out[0].uv[0], out[3].uv[0]);
}

}  // namespace
