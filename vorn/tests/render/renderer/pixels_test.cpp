// Pixels drawn through the whole road (prepare, uploads, binning, tiles, blending, read-back)
// against the drawing rules evaluated independently in double precision: every pixel, edges
// included, must be within one 8-bit step.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "sys/gpu/cpu/cpu_backend.h"
#include "vorn/src/core/pixels/image_atlas.h"
#include "vorn/src/core/pixels/pixels.h"
#include "vorn/src/render/renderer/gpu.h"
#include "vorn/src/render/renderer/offscreen.h"
#include "vorn/src/render/renderer/renderer.h"
#include "vorn/src/render/renderer/shaders.h"
#include "vorn/src/text/engine/atlas.h"
#include "vorn/tests/render/renderer/uber_pipeline.h"

namespace {

using namespace vorn::render;

constexpr std::uint32_t W = 64, H = 48;

// One frame of `records` read back; the atlases start blank unless given.
std::vector<std::uint8_t> draw(const std::vector<Instance>& records, gpu::TextureFormat format = gpu::TextureFormat::Rgba8Unorm,
                               GlyphAtlas* glyph_atlas = nullptr, ImageAtlas* image_atlas = nullptr,
                               bool srgb_blend = false) {
  Gpu g = *Gpu::headless();
  Renderer renderer(g.device, format);
  renderer.srgb_blend = srgb_blend;
  GlyphAtlas blank;
  GlyphAtlas& glyphs = glyph_atlas ? *glyph_atlas : blank;
  if (image_atlas) renderer.upload_images(g.device, g.queue, *image_atlas);
  renderer.prepare(g.device, g.queue, glyphs, records, W, H);
  auto target = Offscreen::with_format(g.device, W, H, format);
  auto encoder = g.device.create_command_encoder();
  renderer.draw(encoder, target.view, {0, 0, 0, 0});
  renderer.submit(g.queue, encoder);
  return target.read_rgba(g.device, g.queue);
}

// Expected premultiplied colour at a pixel centre, from the rule in double precision.
using Reference = std::function<std::array<double, 4>(double x, double y)>;

void expect_pixels(const std::vector<std::uint8_t>& rgba, const Reference& reference, const char* what) {
  int worst = 0, bad = 0;
  for (std::uint32_t y = 0; y < H; ++y) {
    for (std::uint32_t x = 0; x < W; ++x) {
      auto want = reference(x + 0.5, y + 0.5);
      for (int c = 0; c < 4; ++c) {
        int expected = int(std::lround(std::clamp(want[c], 0.0, 1.0) * 255.0));
        int got = rgba[(y * W + x) * 4 + c];
        worst = std::max(worst, std::abs(got - expected));
        if (std::abs(got - expected) > 1 && bad++ < 5) {
          ADD_FAILURE() << what << ": pixel " << x << "," << y << " channel " << c << " got " << got << " want " << expected;
        }
      }
    }
  }
  EXPECT_LE(worst, 1) << what;
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

double sd_box(double px, double py, double cx, double cy, double hx, double hy, double r) {
  double qx = std::fabs(px - cx) - hx + r, qy = std::fabs(py - cy) - hy + r;
  return std::min(std::max(qx, qy), 0.0) + std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) - r;
}

std::array<double, 4> scale(const Vec4& c, double k) { return {c[0] * k, c[1] * k, c[2] * k, c[3] * k}; }

Instance record(float kind, Vec4 rect, Vec4 fill) {
  Instance r;
  r.rect = rect;
  r.fill = fill;
  r.params[1] = kind;
  return r;
}

TEST(Pixels, SolidRectangle) {
  auto r = record(kind::ROUNDED, {7.3f, 5.6f, 30.5f, 20.25f}, {0.8f, 0.6f, 0.4f, 1});
  expect_pixels(draw({r}), [&](double x, double y) {
    double d = sd_box(x, y, 7.3 + 15.25, 5.6 + 10.125, 15.25, 10.125, 0);
    return scale(r.fill, clamp01(0.5 - d));
  }, "solid rectangle");
}

TEST(Pixels, RoundedRectangleWithBorder) {
  auto r = record(kind::ROUNDED, {6.5f, 4.5f, 48, 36}, {0.2f, 0.3f, 0.9f, 1});
  r.radii = {10, 10, 10, 10};
  r.border = {1, 0.5f, 0, 1};
  r.params[0] = 3;
  expect_pixels(draw({r}), [&](double x, double y) {
    double d = sd_box(x, y, 6.5 + 24, 4.5 + 18, 24, 18, 10);
    double cov = clamp01(0.5 - d), inner = clamp01(0.5 - (d + 3));
    auto a = scale(r.fill, inner), b = scale(r.border, cov - inner);
    return std::array<double, 4>{a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]};
  }, "rounded rectangle with border");
}

TEST(Pixels, ClippedAndFadedRectangle) {
  auto r = record(kind::ROUNDED, {0, 0, 64, 48}, {1, 1, 1, 1});
  r.clip = {8.5f, 4, 56, 44};
  // Left: smooth fade of 6 starting 2 px outside; right: linear fade of 5 at the edge;
  // bottom: smooth fade of 3 starting wholly outside (a hard edge); rounded corners of 6.
  r.fade = pack_fade({6, 0, -5, 3}, {6.5f, 4, 56, 47}, r.clip);
  Instance::round_clip_corners(r, {6, 6, 6, 6});
  const double o_left = ((r.fade[2] >> 0) & 255) / 255.0, o_bottom = ((r.fade[2] >> 24) & 255) / 255.0;
  ASSERT_GT(o_left, 0.0);
  ASSERT_EQ(o_bottom, 1.0);
  auto ramp = [](double d, double f) {
    if (f == 0) return clamp01(d + 0.5);
    double t = clamp01(d / std::fabs(f));
    return f < 0 ? t : t * t * (3 - 2 * t);
  };
  expect_pixels(draw({r}), [&](double x, double y) {
    double left = std::min(ramp(x - 8.5, 0), ramp(x - 8.5 + o_left * 6, 6));
    double top = ramp(y - 4, 0), right = ramp(56 - x, -5), bottom = ramp(44 - y, 0);
    double corner = clamp01(0.5 - sd_box(x, y, 32.25, 24, 23.75, 20, 6));
    double a = left * top * right * bottom * corner;
    return std::array<double, 4>{a, a, a, a};
  }, "clipped and faded rectangle");
}

// The shadow rule integrates the blur exactly across x and with four samples along y.
double shadow_rule(double px, double py, double hx, double hy, double sigma) {
  auto erf_approx = [](double x) {
    double s = x > 0 ? 1 : (x < 0 ? -1 : 0), a = std::fabs(x);
    double r = 1 + a * (0.278393 + a * (0.230389 + 0.078108 * a * a));
    r *= r;
    return s - s / (r * r);
  };
  if (std::fabs(px) <= hx - 6 * sigma && std::fabs(py) <= hy - 6 * sigma) return 0.99863125;
  double lo = py - hy, hi = py + hy;
  double start = std::clamp(-3 * sigma, lo, hi), end = std::clamp(3 * sigma, lo, hi), step = (end - start) / 4;
  double sum = 0;
  for (int i = 0; i < 4; ++i) {
    double y = start + step * (i + 0.5);
    double k = std::sqrt(0.5) / sigma;
    double across = 0.5 * erf_approx((px + hx) * k) - 0.5 * erf_approx((px - hx) * k);
    sum += across * std::exp(-y * y / (2 * sigma * sigma)) / (std::sqrt(2 * M_PI) * sigma) * step;
  }
  return sum;
}

TEST(Pixels, DropShadowFollowsTheGaussianIntegral) {
  const double sigma = 3, hx = 12, hy = 8, cx = 32, cy = 24;
  auto r = record(kind::SHADOW, {float(cx - hx), float(cy - hy), float(2 * hx), float(2 * hy)}, {0, 0, 0, 1});
  r.params[2] = float(sigma);
  auto rgba = draw({r});
  expect_pixels(rgba, [&](double x, double y) {
    return std::array<double, 4>{0, 0, 0, shadow_rule(x - cx, y - cy, hx, hy, sigma)};
  }, "drop shadow rule");

  // Against the exact Gaussian-blurred box, the four samples along y cost at most 3 steps.
  auto phi = [&](double v, double h) {
    return 0.5 * (std::erf((v + h) / (sigma * std::sqrt(2.0))) - std::erf((v - h) / (sigma * std::sqrt(2.0))));
  };
  int worst = 0;
  for (std::uint32_t y = 0; y < H; ++y) {
    for (std::uint32_t x = 0; x < W; ++x) {
      int exact = int(std::lround(phi(x + 0.5 - cx, hx) * phi(y + 0.5 - cy, hy) * 255));
      worst = std::max(worst, std::abs(rgba[(y * W + x) * 4 + 3] - exact));
    }
  }
  EXPECT_LE(worst, 3);
}

double segment_distance(double px, double py, double ax, double ay, double bx, double by, double w, bool round) {
  double len = std::hypot(bx - ax, by - ay), dx = (bx - ax) / len, dy = (by - ay) / len;
  double along = (px - ax) * dx + (py - ay) * dy;
  if (round) {
    double t = std::clamp(along, 0.0, len);
    return std::hypot(px - ax - dx * t, py - ay - dy * t) - w;
  }
  double across = std::fabs(dx * (py - ay) - dy * (px - ax));
  double qx = std::fabs(along - len / 2) - len / 2, qy = across - w;
  return std::min(std::max(qx, qy), 0.0) + std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
}

TEST(Pixels, StrokesAndTriangle) {
  auto butt = record(kind::STROKE, {4, 6, 50, 20}, {0, 0, 1, 1});
  butt.radii = {5.5f, 20, 50.3f, 8.7f};
  butt.params[0] = 2.5f;
  auto round = record(kind::STROKE, {8, 28, 50, 16}, {0, 1, 0, 1});
  round.radii = {10, 40, 52, 33.5f};
  round.params = {1.75f, kind::STROKE, 1, 0};
  auto strokes = draw({butt, round});
  expect_pixels(strokes, [&](double x, double y) {
    double cb = clamp01(0.5 - segment_distance(x, y, 5.5, 20, 50.3, 8.7, 2.5, false));
    double cr = clamp01(0.5 - segment_distance(x, y, 10, 40, 52, 33.5, 1.75, true));
    // Two strokes over each other: the second composites over the first.
    return std::array<double, 4>{0, cr, cb * (1 - cr), cb * (1 - cr) + cr};
  }, "strokes");

  auto tri = record(kind::TRIANGLE, {6, 4, 50, 34}, {1, 0.5f, 0, 1});
  tri.radii = {6.2f, 30.7f, 30.1f, 4.3f};
  tri.uv = {54.6f, 37.9f, 0, 0};
  tri.params[0] = 7;
  const double p[3][2] = {{6.2, 30.7}, {30.1, 4.3}, {54.6, 37.9}};
  expect_pixels(draw({tri}), [&](double x, double y) {
    double cov = 1;
    for (int i = 0; i < 3; ++i) {
      const double *a = p[i], *b = p[(i + 1) % 3], *c = p[(i + 2) % 3];
      double ex = b[0] - a[0], ey = b[1] - a[1], len = std::hypot(ex, ey);
      double nx = -ey / len, ny = ex / len;
      double d = (x - a[0]) * nx + (y - a[1]) * ny;
      if ((c[0] - a[0]) * nx + (c[1] - a[1]) * ny < 0) d = -d;
      double t = ((x - a[0]) * ex + (y - a[1]) * ey) / (len * len);
      cov *= (t < 0 || t > 1) ? (d >= 0 ? 1.0 : 0.0) : clamp01(d + 0.5);
    }
    return scale(tri.fill, cov);
  }, "triangle");
}

TEST(Pixels, SharedTriangleEdgeIsOwnedOnce) {
  // Two triangles of a square share the diagonal with its edge bit clear in both.
  auto a = record(kind::TRIANGLE, {4, 4, 40, 40}, {0.5f, 0, 0, 0.5f});
  a.radii = {4, 4, 44, 44};
  a.uv = {44, 4, 0, 0};
  a.params[0] = 2 | 4;  // edges b-c and c-a soft, a-b (the diagonal) shared
  auto b = a;
  b.uv = {4, 44, 0, 0};
  auto rgba = draw({a, b});
  for (std::uint32_t y = 5; y < 43; ++y) {
    for (std::uint32_t x = 5; x < 43; ++x) {
      EXPECT_EQ(rgba[(y * W + x) * 4 + 3], 128) << x << "," << y;  // exactly one layer of 0.5
    }
  }
}

TEST(Pixels, SrgbTargetEncodesLinearColour) {
  auto r = record(kind::ROUNDED, {0, 0, 64, 48}, {0.5f, 0.5f, 0.5f, 1});
  auto rgba = draw({r}, gpu::TextureFormat::Rgba8UnormSrgb);
  EXPECT_EQ(rgba[(20 * W + 20) * 4], 188);  // sRGB encoding of linear 0.5
  EXPECT_EQ(rgba[(20 * W + 20) * 4 + 3], 255);
}

TEST(Pixels, GlyphCoverageFromTheAtlas) {
  GlyphAtlas glyphs;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) glyphs.page(0).pixels[(10 + y) * vorn::text::atlas::kPageSide + 20 + x] = std::uint8_t(60 * x + y);
  }
  glyphs.page(0).dirty = true;
  glyphs.page(0).dirty_first = 10;
  glyphs.page(0).dirty_end = 14;
  auto r = record(kind::GLYPH, {5, 7, 4, 4}, {1, 1, 1, 1});
  r.uv = {20, 10, 0, 0};
  r.params[3] = 1;
  auto rgba = draw({r}, gpu::TextureFormat::Rgba8Unorm, &glyphs);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(rgba[((7 + y) * W + 5 + x) * 4 + 3], 60 * x + y) << x << "," << y;
  }
  EXPECT_EQ(rgba[(6 * W + 5) * 4 + 3], 0);
  EXPECT_FALSE(glyphs.page(0).dirty);
}

}  // namespace

namespace {

struct Probe {
  int x, y;
  int alpha;  // expected alpha byte
};

TEST(Pixels, RuleEdgeCases) {
  auto rect = record(kind::ROUNDED, {10.5f, 10, 20, 10}, {1, 1, 1, 1});  // softness 0 still antialiases
  auto shadow = record(kind::SHADOW, {10, 10, 20, 10}, {1, 1, 1, 1});    // sigma 0 becomes a sharp 0.01
  auto thin = record(kind::STROKE, {4, 19, 38, 3}, {1, 1, 1, 1});
  thin.radii = {5, 20.5f, 40, 20.5f};
  thin.params[0] = 0.25f;  // thinner than a pixel: one pixel wide at half coverage
  auto butt_dot = thin;
  butt_dot.rect = {46, 26, 9, 9};
  butt_dot.radii = {50.5f, 30.5f, 50.5f, 30.5f};
  butt_dot.params[0] = 3;
  auto round_dot = butt_dot;
  round_dot.params[2] = 1;
  auto step = record(kind::GRADIENT_STOP, {0, 0, 64, 48}, {1, 1, 1, 1});
  step.border = {0, 0, 0, 0.5f};
  step.uv = {1.0f / 64, 0, 0, 0};
  step.params = {0.5f, kind::GRADIENT_STOP, 0, 0.5f};
  auto slot = record(kind::EFFECT, {0, 0, 64, 48}, {1, 1, 1, 1});
  auto backdrop = record(kind::BACKDROP_BLUR, {0, 0, 64, 48}, {1, 1, 1, 1});
  struct Case {
    const char* name;
    Instance record;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      {"softness 0", rect, {{10, 12, 128}, {11, 12, 255}, {9, 12, 0}}},
      {"sigma 0", shadow, {{10, 12, 255}, {9, 12, 0}, {29, 19, 255}, {30, 19, 0}}},
      {"thin stroke", thin, {{20, 20, 128}, {20, 19, 0}, {20, 21, 0}}},
      {"zero-length butt stroke", butt_dot, {{50, 30, 0}}},
      {"zero-length round stroke", round_dot, {{50, 30, 255}, {53, 30, 128}, {54, 30, 0}}},
      {"hard gradient step", step, {{31, 5, 255}, {32, 5, 128}}},
      {"effect slot", slot, {{20, 20, 0}}},
      {"backdrop blur", backdrop, {{20, 20, 0}}},
  };
  for (const auto& c : cases) {
    auto rgba = draw({c.record});
    for (const auto& p : c.probes) {
      EXPECT_NEAR(rgba[(p.y * W + p.x) * 4 + 3], p.alpha, 1) << c.name << " at " << p.x << "," << p.y;
    }
  }
}

TEST(Pixels, DashedRingMeetsItselfAtTheSeam) {
  // A circle of centre-line length 2 pi 14.5 = 91.1 with a nominal period of 10 takes 9 periods.
  auto ring = record(kind::DASHED, {10, 10, 32, 32}, {1, 1, 1, 1});
  ring.radii = {16, 16, 16, 16};
  ring.border = {1, 1, 1, 1};
  ring.params[0] = 3;
  ring.uv = {5, 5, 0, 0};
  auto rgba = draw({ring});
  // The seam is at the top centre (x = 26): the last gap ends there and the first dash begins,
  // each five pixels long like all the others.
  for (int x = 21; x < 26; ++x) EXPECT_EQ(rgba[(11 * W + x) * 4 + 3], 0) << x;
  for (int x = 26; x < 31; ++x) EXPECT_EQ(rgba[(11 * W + x) * 4 + 3], 255) << x;
  int lit = 0;
  for (std::uint32_t i = 0; i < W * H; ++i) lit += rgba[i * 4 + 3] > 128;
  EXPECT_GT(lit, 100);  // about half the ring
  EXPECT_LT(lit, 200);
}

TEST(Pixels, ImagesNeverSampleTheirAtlasNeighbours) {
  ImageAtlas images;
  vorn::pixels::ImagePage page;
  page.width = 4;
  page.height = 2;
  // Left 2 x 2 image red, right one green, straight alpha.
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      const std::uint8_t px[4] = {std::uint8_t(x < 2 ? 255 : 0), std::uint8_t(x < 2 ? 0 : 255), 0, 255};
      page.rgba.insert(page.rgba.end(), px, px + 4);
    }
  }
  page.mark_all_dirty();
  images.pages = {page};
  auto image = record(kind::IMAGE, {8, 8, 16, 16}, {0, 0, 0, 1});
  image.uv = {0, 0, 2, 2};
  auto rgba = draw({image}, gpu::TextureFormat::Rgba8Unorm, nullptr, &images);
  // With the sRGB-blend switch the texel keeps its sRGB encoding in a non-sRGB target.
  images.pages[0].rgba[0] = 128;
  images.pages[0].mark_all_dirty();
  auto one_texel = record(kind::IMAGE, {40, 8, 4, 4}, {0, 0, 0, 1});
  one_texel.uv = {0, 0, 1, 1};
  EXPECT_EQ(draw({one_texel}, gpu::TextureFormat::Rgba8Unorm, nullptr, &images, true)[(10 * W + 42) * 4], 128);
  EXPECT_EQ(draw({one_texel}, gpu::TextureFormat::Rgba8Unorm, nullptr, &images, false)[(10 * W + 42) * 4], 55);

  for (int y = 8; y < 24; ++y) {
    for (int x = 8; x < 24; ++x) {
      EXPECT_EQ(rgba[(y * W + x) * 4 + 1], 0) << x << "," << y;    // no green
      EXPECT_EQ(rgba[(y * W + x) * 4 + 0], 255) << x << "," << y;  // sRGB red decodes to 1
    }
  }
}

TEST(Pixels, ImagesDrawFromThePagesTheImageAtlasFills) {
  Gpu g = *Gpu::headless();
  Renderer renderer(g.device, gpu::TextureFormat::Rgba8Unorm);
  GlyphAtlas glyphs;
  ImageAtlas images;
  auto solid = [](std::uint8_t r, std::uint8_t gr, std::uint8_t b) {
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < 16; ++i) rgba.insert(rgba.end(), {r, gr, b, 255});
    return rgba;
  };
  auto left = vorn::pixels::Pixels::make(4, 4, solid(255, 0, 0));
  auto right = vorn::pixels::Pixels::make(4, 4, solid(0, 0, 255));
  images.place(left, 4, 4);
  auto at = *images.place(right, 4, 4);
  ASSERT_EQ(at.x, 4u);
  // The centre of a 16 x 16 draw of the right image.
  auto frame = [&] {
    renderer.upload_images(g.device, g.queue, images);
    auto image = record(kind::IMAGE, {8, 8, 16, 16}, {0, 0, 0, 1});
    image.params[0] = float(at.page);
    image.uv = Vec4{float(at.x), float(at.y), float(at.width), float(at.height)};
    renderer.prepare(g.device, g.queue, glyphs, std::vector<Instance>{image}, W, H);
    auto target = Offscreen::with_format(g.device, W, H, gpu::TextureFormat::Rgba8Unorm);
    auto encoder = g.device.create_command_encoder();
    renderer.draw(encoder, target.view, {0, 0, 0, 0});
    renderer.submit(g.queue, encoder);
    auto rgba = target.read_rgba(g.device, g.queue);
    const std::size_t i = (16 * W + 16) * 4;
    return std::array<std::uint8_t, 3>{rgba[i], rgba[i + 1], rgba[i + 2]};
  };
  EXPECT_EQ(frame(), (std::array<std::uint8_t, 3>{0, 0, 255}));
  EXPECT_FALSE(images.pages[0].dirty) << "the renderer took the rows";

  images.end_frame();
  right.set(4, 4, solid(0, 255, 0));
  at = *images.place(right, 4, 4);
  EXPECT_EQ(images.pages[0].dirty_first, 0u);
  EXPECT_EQ(images.pages[0].dirty_end, 4u);
  EXPECT_EQ(frame(), (std::array<std::uint8_t, 3>{0, 255, 0})) << "a changed image is uploaded again";
}

}  // namespace

namespace {

TEST(Pixels, TurnedIconSamplesItsUnturnedPoint) {
  GlyphAtlas glyphs;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) glyphs.page(0).pixels[y * vorn::text::atlas::kPageSide + x] = std::uint8_t(16 * (4 * y + x));
  }
  glyphs.invalidate();
  auto icon = record(kind::GLYPH, {10, 10, 4, 4}, {1, 1, 1, 1});
  icon.params = {3.14159265f, kind::GLYPH, 0, 1};  // half a turn
  auto rgba = draw({icon}, gpu::TextureFormat::Rgba8Unorm, &glyphs);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_NEAR(rgba[((10 + y) * W + 10 + x) * 4 + 3], 16 * (4 * (3 - y) + (3 - x)), 1) << x << "," << y;
    }
  }
}

TEST(Pixels, AdditiveCompositeIsClampedBeforeOpacity) {
  // A composite record drawn straight through the uber pipeline from a float target whose
  // texels exceed 1.
  Gpu g = *Gpu::headless();
  Renderer renderer(g.device, gpu::TextureFormat::Rgba16Float);
  auto layer = g.device.create_texture({"layer", 8, 8, 1, 1, 1, gpu::TextureFormat::Rgba16Float,
                                        gpu::TextureUsage::TEXTURE_BINDING | gpu::TextureUsage::COPY_DST});
  auto* texels = reinterpret_cast<std::uint16_t*>(layer.state().bytes.data());
  for (int i = 0; i < 8 * 8 * 4; ++i) texels[i] = gpu::float_to_half(i % 4 == 3 ? 1.0f : 3.0f);
  Instance composite = Instance::begin_layer({0, 0, 8, 8}, UNCLIPPED, {0.5f, 0, 0, true});
  std::vector<Instance> none;
  GlyphAtlas glyphs;
  renderer.prepare(g.device, g.queue, glyphs, none, 8, 8);
  auto target = Offscreen::with_format(g.device, 8, 8, gpu::TextureFormat::Rgba16Float);
  auto buffer = g.device.create_buffer({"composite", 128, gpu::BufferUsage::VERTEX | gpu::BufferUsage::COPY_DST, false});
  g.queue.write_buffer(buffer, 0, std::span(reinterpret_cast<const std::uint8_t*>(&composite), 128));
  auto uber = golden::uber_pipeline(g.device, gpu::TextureFormat::Rgba16Float);
  auto group = renderer.bind_group(g.device, uber.group0(), renderer.uniforms(),
                                   g.device.create_texture({"atlas", 1, 1, 1, 1, 1, gpu::TextureFormat::R8Unorm,
                                                            gpu::TextureUsage::TEXTURE_BINDING}),
                                   layer, std::nullopt);
  auto encoder = g.device.create_command_encoder();
  renderer.staging()->flush(encoder);
  {
    auto pass = encoder.begin_render_pass({"frame", {target.view}, std::nullopt});
    pass.set_pipeline(uber.pipeline);
    pass.set_bind_group(0, group);
    pass.set_vertex_buffer(0, buffer);
    pass.draw(4, 1);
  }
  g.queue.submit(encoder.finish());
  const auto* out = reinterpret_cast<const std::uint16_t*>(target.texture.state().bytes.data());
  EXPECT_EQ(gpu::half_to_float(out[0]), 0.5f);  // min(3, 1) x 0.5
  EXPECT_EQ(gpu::half_to_float(out[3]), 0.5f);
}

}  // namespace

namespace {

// Records drawn in one frame give the bytes of the same records drawn one frame each over the
// last, in each kind of target a frame draws into: every draw blends over what the draw before
// stored (8-bit sRGB, 8-bit, half float), as it does when each is a pass of its own, and skipping
// hidden pixels, solid stretches and whole covered tiles changes nothing.
TEST(Pixels, ShortcutsMatchDrawingRecordsOneByOne) {
  std::uint32_t seed = 12345;
  auto next = [&](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * float(seed >> 8) / float(1 << 24);
  };
  std::vector<Instance> records;
  for (int i = 0; i < 40; ++i) {
    float x = std::floor(next(-20, 60)), y = std::floor(next(-20, 40)), w = next(4, 60), h = next(4, 40);
    auto shadow = record(kind::SHADOW, {x, y + 2, w, h}, {0, 0, 0, next(0.1f, 0.6f)});
    shadow.radii[0] = next(0, 10);
    shadow.params[2] = next(0.5f, 6);
    auto card = record(i % 3 == 0 ? kind::GRADIENT : kind::ROUNDED, {x, y, w, h}, {next(0, 1), next(0, 1), next(0, 1), 1});
    float r = next(-6, 12);
    card.radii = {r, r, r, r};
    card.uv = {0.2f, 0.4f, 0.6f, 1};
    if (i % 4 == 1) card.fill = {0.2f, 0.1f, 0.3f, 0.5f};  // translucent: hides nothing
    if (i % 5 == 2) card.border = {0, 0, 0, 1}, card.params[0] = 2;
    records.push_back(shadow);
    records.push_back(card);
  }
  // The target's bytes after `records` drawn `apart`, one frame each, or all in one frame.
  auto frame = [&](gpu::TextureFormat format, bool apart) {
    Gpu g = *Gpu::headless();
    Renderer renderer(g.device, format);
    GlyphAtlas glyphs;
    auto target = Offscreen::with_format(g.device, W, H, format);
    const std::size_t frames = apart ? records.size() : 1;
    for (std::size_t i = 0; i < frames; ++i) {
      const std::vector<Instance> drawn = apart ? std::vector<Instance>{records[i]} : records;
      renderer.prepare(g.device, g.queue, glyphs, drawn, W, H);
      auto encoder = g.device.create_command_encoder();
      if (i == 0) renderer.draw(encoder, target.view, {0.1f, 0.2f, 0.3f, 0.4f});
      else renderer.draw_over(encoder, target.view);
      renderer.submit(g.queue, encoder);
    }
    g.device.poll();
    return target.texture.state().bytes;
  };
  for (auto format : {gpu::TextureFormat::Rgba8Unorm, gpu::TextureFormat::Rgba8UnormSrgb, gpu::TextureFormat::Rgba16Float}) {
    EXPECT_TRUE(frame(format, false) == frame(format, true)) << gpu::format_name(format);
  }
}

}  // namespace

namespace {

// Draws with the back end's fast paths switched off while alive.
struct PerPixelReference {
  PerPixelReference() { gpu::cpu::set_per_pixel_reference(true); }
  ~PerPixelReference() { gpu::cpu::set_per_pixel_reference(false); }
};

// `records` drawn by `frame` through the fast forms, through SSE2 lanes only, in tiles kept as
// the target stores them and by the per-pixel rule, in an sRGB target and in a 32-bit float one,
// where a difference in the last bit shows: all four give the same bytes.
template <class Frame>
void expect_rule_bytes(const Frame& frame, const std::vector<Instance>& records, const std::string& what) {
  for (auto format : {gpu::TextureFormat::Bgra8UnormSrgb, gpu::TextureFormat::Rgba32Float}) {
    auto fast = frame(records, format);
    gpu::cpu::set_wide_simd(false);
    auto narrow = frame(records, format);
    gpu::cpu::set_wide_simd(true);
    gpu::cpu::set_in_place_blending(true);
    auto stored = frame(records, format);
    gpu::cpu::set_in_place_blending(false);
    PerPixelReference reference;
    auto slow = frame(records, format);
    EXPECT_EQ(fast, slow) << what << " format " << gpu::format_name(format);
    EXPECT_EQ(narrow, slow) << "SSE2 lanes only, " << what << " format " << gpu::format_name(format);
    EXPECT_EQ(stored, slow) << "stored tiles, " << what << " format " << gpu::format_name(format);
  }
}

// Whole rows drawn four pixels at a time (rounded rectangles, upright glyphs, shadow rows) must
// give the bytes of the per-pixel rule. A far-away clip with soft edges is exactly 1 over the
// frame but takes the clipped branch of each road; it must change nothing either.
TEST(Pixels, FastRowsMatchThePerPixelRule) {
  GlyphAtlas glyphs;
  for (std::size_t i = 0; i < 8 * vorn::text::atlas::kPageSide; ++i) glyphs.page(0).pixels[i] = std::uint8_t(i * 37);
  auto frame = [&](const std::vector<Instance>& records) {
    glyphs.page(0).dirty = true;  // each frame has a fresh renderer to upload to
    glyphs.page(0).dirty_first = 0;
    glyphs.page(0).dirty_end = 8;
    return draw(records, gpu::TextureFormat::Bgra8UnormSrgb, &glyphs);
  };
  struct Case {
    float kind;
    Vec4 rect, radii, params;  // params.y is replaced by the kind
    Vec4 uv = {70, 3, 0, 0};   // a glyph's atlas place
  };
  const float side = float(vorn::text::atlas::kPageSide);
  const Case cases[] = {
      {kind::ROUNDED, {3.3f, 4.7f, 41.5f, 30.2f}, {12, 12, 12, 12}, {1, 0, 0, 0}},       // border, circular corners
      {kind::ROUNDED, {-6, 10.5f, 50, 21}, {0, 4, 30, 2.5f}, {0, 0, 2.5f, 0}},           // soft edge, mixed corners
      {kind::ROUNDED, {20.25f, -3, 7, 60}, {-5, 3, 3, 3}, {1.5f, 0, 0, 0}},             // a continuous corner
      {kind::ROUNDED, {10, 10, 0.5f, 0.5f}, {1, 1, 1, 1}, {0, 0, 0, 0}},                // under a pixel
      // Long top and bottom rows, one colour between the corners: no border and a sharp edge,
      // a thick soft border running off the frame's left, radii past half the height, and
      // corners that differ along the bottom rows only.
      {kind::ROUNDED, {2.5f, 3.25f, 60.5f, 20}, {8, 8, 8, 8}, {0, 0, 0.5f, 0}},
      {kind::ROUNDED, {-20.75f, 2, 90, 9}, {4, 4, 4, 4}, {2, 0, 1, 0}},
      {kind::ROUNDED, {5, 5.5f, 57, 10}, {30, 30, 30, 30}, {1, 0, 0, 0}},
      {kind::ROUNDED, {4.5f, 6, 55, 24}, {6, 6, 0, 6}, {1, 0, 0, 0}},
      {kind::SHADOW, {8.5f, 9.25f, 40, 25}, {6, 0, 0, 0}, {0, 0, 4, 0}},
      {kind::SHADOW, {-10, 20, 90, 12}, {20, 0, 0, 0}, {0, 0, 0.2f, 0}},
      {kind::GLYPH, {13, 17, 9, 14}, {}, {0, 0, 0, 1}},
      {kind::GLYPH, {-4, 40, 30, 12}, {}, {0, 0, 0, 1}},
      {kind::GLYPH, {13, 17, 9, 14}, {}, {0, 0, 0, 1.45f}},  // coverage raised to a power
      {kind::GLYPH, {30, 5, 12, 14}, {}, {0, 0, 0, 0.7f}},
      // Whole-pixel glyphs read their atlas columns by offset: past the atlas's right and left
      // edges (clamped there), and off whole pixels or whole columns (the rule's sums).
      {kind::GLYPH, {40, 20, 12, 14}, {}, {0, 0, 0, 1}, {side - 5, 3, 0, 0}},
      {kind::GLYPH, {-3, 20, 12, 14}, {}, {0, 0, 0, 1}, {-4, 3, 0, 0}},
      {kind::GLYPH, {20, 30, 12, 14}, {}, {0, 0, 0, 1.45f}, {-2, 3, 0, 0}},
      {kind::GLYPH, {20.5f, 30, 12, 14}, {}, {0, 0, 0, 1}},
      {kind::GLYPH, {20.25f, 30, 12, 14}, {}, {0, 0, 0, 1}, {70.5f, 3, 0, 0}},
      {kind::GLYPH, {20, 30, 12, 14}, {}, {0, 0, 0, 1}, {69.75f, 3, 0, 0}},
  };
  const Vec4 far = {-100000, -100000, 100000, 100000};
  for (const auto& c : cases) {
    auto under = record(kind::ROUNDED, {0, 0, float(W), float(H)}, {0.3f, 0.5f, 0.7f, 1});
    auto r = record(c.kind, c.rect, {0.5f, 0.25f, 0.125f, 0.75f});
    r.radii = c.radii;
    r.params = c.params;
    r.params[1] = c.kind;
    r.border = {0.1f, 0.6f, 0.2f, 1};
    if (c.kind == kind::GLYPH) r.uv = c.uv;
    auto fast = frame({under, r});
    std::vector<std::uint8_t> slow;
    {
      PerPixelReference reference;
      slow = frame({under, r});
    }
    EXPECT_EQ(fast, slow) << "kind " << c.kind << " at " << c.rect[0] << "," << c.rect[1];
    r.clip = far;
    r.fade = pack_fade({3, 3, 3, 3}, far, far);
    ASSERT_NE(r.fade, Words{});
    EXPECT_EQ(frame({under, r}), slow) << "clipped kind " << c.kind << " at " << c.rect[0] << "," << c.rect[1];
  }
}

// Whole scenes over several tiles, every record through the fast paths (shadow row tables
// with their constant stretches, rounded rows, glyph rows, opaque records hiding what lies
// under them, tiles skipped under opaque ones, the sRGB store) and once by the per-pixel rule.
// Compared in an sRGB target and in a 32-bit float one, where a difference in the last bit shows.
TEST(Pixels, FastPathsMatchThePerPixelRuleOnWholeScenes) {
  constexpr std::uint32_t SW = 300, SH = 210;
  GlyphAtlas glyphs;
  for (std::size_t i = 0; i < 8 * vorn::text::atlas::kPageSide; ++i) glyphs.page(0).pixels[i] = std::uint8_t(i * 37);
  auto frame = [&](const std::vector<Instance>& records, gpu::TextureFormat format) {
    glyphs.page(0).dirty = true;
    glyphs.page(0).dirty_first = 0;
    glyphs.page(0).dirty_end = 8;
    Gpu g = *Gpu::headless();
    Renderer renderer(g.device, format);
    renderer.prepare(g.device, g.queue, glyphs, records, SW, SH);
    auto texture = g.device.create_texture({"scene", SW, SH, 1, 1, 1, format,
                                            gpu::TextureUsage::COPY_SRC | gpu::TextureUsage::RENDER_ATTACHMENT});
    const std::uint32_t pitch = (SW * 16 + 255) / 256 * 256;
    auto readback = g.device.create_buffer({"readback", std::uint64_t(pitch) * SH,
                                            gpu::BufferUsage::MAP_READ | gpu::BufferUsage::COPY_DST, false});
    auto encoder = g.device.create_command_encoder();
    renderer.draw(encoder, texture.create_view(), {0, 0, 0, 0});
    encoder.copy_texture_to_buffer(texture, {0, 0, 0}, readback, {0, pitch, SH}, {SW, SH, 1});
    encoder.map_buffer_on_submit(readback, gpu::MapMode::Read, [](gpu::MapStatus) {});
    renderer.submit(g.queue, encoder);
    g.device.poll();
    auto bytes = readback.mapped_range();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  };
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    std::vector<Instance> records;
    auto add_glyphs = [&](int count, Vec4 colour) {
      for (int i = 0; i < count; ++i) {
        auto glyph = record(kind::GLYPH, {std::floor(uniform(-8, SW)), std::floor(uniform(-8, SH)), 9, 14}, colour);
        glyph.uv = {float(int(uniform(0, 200)) * 10), 0, 0, 0};
        glyph.params = {0, kind::GLYPH, 0, 1};
        records.push_back(glyph);
      }
    };
    records.push_back(record(kind::ROUNDED, {0, 0, float(SW), float(SH)}, {0.3f, 0.5f, 0.7f, 1}));
    for (int i = 0; i < 14; ++i) {
      // A shadow, often under an opaque card of its size: wide and narrow, tall and flat (rows
      // whose sample window is clamped), sharp and soft.
      const float x = uniform(-40, SW - 20), y = uniform(-40, SH - 10), w = uniform(2, 220), h = uniform(2, 150);
      auto shadow = record(kind::SHADOW, {x, y + uniform(0, 6), w, h}, {0, 0, 0, uniform(0.1f, 0.6f)});
      shadow.radii = {uniform(0, 30), 0, 0, 0};
      shadow.params = {0, kind::SHADOW, i % 5 == 0 ? 0.0f : uniform(0.3f, 14), 0};
      records.push_back(shadow);
      if (i % 3 != 2) {
        auto card = record(kind::ROUNDED, {x, y, w, h}, {1, 1, 1, i % 4 == 3 ? 0.8f : 1.0f});
        const float r = uniform(0, 20);
        card.radii = {r, r, r, i % 4 == 1 ? -r / 2 : r};
        card.border = {0.7f, 0.72f, 0.78f, 1};
        card.params = {i % 2 ? 1.0f : 0.0f, kind::ROUNDED, i % 3 == 0 ? uniform(0, 3) : 0.0f, 0};
        records.push_back(card);
      }
    }
    add_glyphs(30, {0.1f, 0.1f, 0.12f, 1});
    // Gradients (opaque or not) and more glyphs, then opaque cards laid over all of it, several
    // records later: some cover whole tiles, some part of a shadow, gradient or glyph, some sit
    // side by side or overlap on the same rows.
    for (int i = 0; i < 4; ++i) {
      const Vec4 rect = {uniform(-20, SW - 40), uniform(-20, SH - 30), uniform(20, 160), uniform(10, 120)};
      auto gradient = record(kind::GRADIENT, rect, {0.9f, 0.2f, 0.1f, 1});
      gradient.uv = {0.1f, 0.3f, 0.9f, i % 2 ? 0.6f : 1.0f};
      gradient.radii = {6, 6, 6, 6};
      gradient.params = {0, kind::GRADIENT, 0, 0};
      records.push_back(gradient);
    }
    add_glyphs(20, {0.2f, 0.1f, 0.3f, 1});
    for (int i = 0; i < 6; ++i) {
      const float x = uniform(-30, SW - 10), y = uniform(-30, SH - 10);
      const bool large = i == 0;
      const Vec4 rect = large ? Vec4{40.5f, 20.25f, 150, 160} : Vec4{x, y, uniform(8, 140), uniform(8, 90)};
      auto cover = record(i % 3 == 2 ? kind::GRADIENT : kind::ROUNDED, rect, {0.95f, 0.9f, 0.8f, 1});
      const float r = uniform(0, 16);
      cover.radii = {r, r, r, r};
      cover.uv = {0.4f, 0.5f, 0.6f, 1};
      cover.border = {0.3f, 0.3f, 0.3f, 1};
      cover.params = {i % 2 ? 1.0f : 0.0f, cover.params[1], 0, 0};
      records.push_back(cover);
      auto beside = cover;  // the same rows, further along
      beside.rect[0] += beside.rect[2] + uniform(-10, 30);
      records.push_back(beside);
    }
    expect_rule_bytes(frame, records, "seed " + std::to_string(seed));
  }
}

}  // namespace

namespace {

// Draws frames of `width` x `height` over a clear colour that is not zero: records and a
// format in, the bytes as the target stores them out.
auto frames_over_colour(std::uint32_t width, std::uint32_t height) {
  return [=](const std::vector<Instance>& records, gpu::TextureFormat format) {
    Gpu g = *Gpu::headless();
    Renderer renderer(g.device, format);
    GlyphAtlas glyphs;
    renderer.prepare(g.device, g.queue, glyphs, records, width, height);
    auto target = Offscreen::with_format(g.device, width, height, format);
    auto encoder = g.device.create_command_encoder();
    renderer.draw(encoder, target.view, {0.2f, 0.4f, 0.6f, 0.8f});
    renderer.submit(g.queue, encoder);
    g.device.poll();
    const auto& bytes = target.texture.state().bytes;
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  };
}

// A soft shadow under a bordered rounded card of `alpha`.
std::vector<Instance> card(Vec4 rect, float alpha) {
  std::vector<Instance> out;
  auto shadow = record(kind::SHADOW, {rect[0], rect[1] + 4, rect[2], rect[3]}, {0, 0, 0, 0.25f});
  shadow.radii = {12, 12, 12, 12};
  shadow.params = {0, kind::SHADOW, 8, 0};
  out.push_back(shadow);
  auto body = record(kind::ROUNDED, rect, {alpha, alpha, alpha, alpha});
  body.radii = {12, 12, 12, 12};
  body.border = {0.7f, 0.72f, 0.78f, 1};
  body.params = {1, kind::ROUNDED, 0, 0};
  out.push_back(body);
  return out;
}

Instance layer_end() {
  Instance e;
  e.params[1] = kind::LAYER_END;
  return e;
}

// Layer composites (opacity, additive, nested, reaching past the window's edges, zero texels
// beside drawn ones, partly under an opaque card) and tiles that nothing draws on, with a clear
// colour that is not zero: the fast forms (wide composite lanes, clear bytes written straight)
// give the per-pixel rule's bytes.
TEST(Pixels, LayerCompositesAndClearsMatchThePerPixelRule) {
  const auto frame = frames_over_colour(300, 210);
  struct Case {
    Vec4 rect;
    float opacity;
    bool additive, nested;
  };
  const Case cases[] = {
      {{20, 30, 120, 80}, 0.95f, false, false},       // inside the window
      {{-40.5f, 100.25f, 150, 90}, 0.5f, false, false}, // past the left edge, fractional
      {{220, -20, 140, 70}, 0.7f, false, true},        // past the right and top edges, in a layer
      {{90, 120, 100, 60}, 0.6f, true, false},         // additive: the clamped road
      {{60, 70, 110, 90}, 0.8f, false, false},         // over the first one's composite and the ground
  };
  std::vector<Instance> records;
  for (const auto& c : cases) {
    const Vec4 outer = {c.rect[0] - 20, c.rect[1] - 20, c.rect[2] + 40, c.rect[3] + 40};
    if (c.nested) records.push_back(Instance::begin_layer(outer, UNCLIPPED, {0.8f, 0, 0, false}));
    records.push_back(Instance::begin_layer(c.rect, UNCLIPPED, {c.opacity, 0, 0, c.additive}));
    for (const auto& r : card(c.rect, 0.9f)) records.push_back(r);
    records.push_back(layer_end());
    if (c.nested) records.push_back(layer_end());
  }
  // A layer of narrow bars with gaps between them, where its texels are zero: bars of 1 to 4
  // columns from odd and even columns, so that a zero pixel sits beside a drawn one in either
  // half of a pair, and whole groups of four are zero; over the first composite and the ground.
  records.push_back(Instance::begin_layer({31, 100, 170, 30}, UNCLIPPED, {0.9f, 0, 0, false}));
  for (int i = 0; i < 16; ++i) {
    auto bar = record(kind::ROUNDED, {float(33 + 10 * i + i % 3), 102, float(1 + i % 4), 26}, {0.3f, 0.2f, 0.1f, 0.6f});
    records.push_back(bar);
  }
  records.push_back(layer_end());
  // An opaque card over part of it: the composite's rows come in pieces beside what the card
  // paints.
  records.push_back(record(kind::ROUNDED, {95.5f, 96, 41, 20}, {0.2f, 0.6f, 0.3f, 1}));
  expect_rule_bytes(frame, records, "layers");
}

// Blurred layers drawn at full size and shrunk by whole and by fractional steps, additive,
// reaching past the window's edges, of odd widths and at fractional places: the blur passes'
// fast forms (two pixels a register, shrunk pixels summed four side by side, each with a
// short odd tail a row) give the per-pixel rule's bytes.
TEST(Pixels, LayerBlursMatchThePerPixelRule) {
  const auto frame = frames_over_colour(301, 211);
  struct Case {
    Vec4 rect;
    float sigma;
    bool additive;
  };
  const Case cases[] = {
      {{20, 30, 121, 81}, 2.0f, false},          // two passes at full size
      {{-30.5f, 110.25f, 147, 93}, 5.5f, false},  // shrunk by a fractional step, past the left edge
      {{180, -25, 133, 97}, 30.0f, false},        // shrunk eight times, past the top and right edges
      {{95, 125, 77, 51}, 7.0f, true},            // additive: the saturated road
  };
  std::vector<Instance> records;
  for (const auto& c : cases) {
    records.push_back(Instance::begin_layer(c.rect, UNCLIPPED, {0.9f, c.sigma, 0, c.additive}));
    for (const auto& r : card(c.rect, 0.9f)) records.push_back(r);
    records.push_back(record(kind::ROUNDED, {c.rect[0] + 9.5f, c.rect[1] + 7, 13, c.rect[3] - 14}, {0.9f, 0.1f, 0.2f, 1}));
    records.push_back(layer_end());
  }
  expect_rule_bytes(frame, records, "blurred layers");
}

// Drawing over a frame that is already there (a load pass) with items that each cover only part
// of a tile: the bytes around them are kept as they were, and under them the per-pixel rule holds.
TEST(Pixels, ALoadPassOverPartOfATileMatchesThePerPixelRule) {
  constexpr std::uint32_t SW = 300, SH = 210;
  auto frame = [&](const std::vector<Instance>& records, gpu::TextureFormat format) {
    Gpu g = *Gpu::headless();
    GlyphAtlas glyphs;
    auto target = Offscreen::with_format(g.device, SW, SH, format);
    // What the load pass finds: a gradient across the whole frame, so every kept byte is telling.
    auto below = record(kind::GRADIENT, {0, 0, float(SW), float(SH)}, {0.9f, 0.2f, 0.1f, 1});
    below.uv = {0.1f, 0.3f, 0.9f, 1};
    Renderer under(g.device, format);
    under.prepare(g.device, g.queue, glyphs, std::vector<Instance>{below}, SW, SH);
    auto first = g.device.create_command_encoder();
    under.draw(first, target.view, {0.2f, 0.4f, 0.6f, 0.8f});
    under.submit(g.queue, first);
    Renderer over(g.device, format);
    over.prepare(g.device, g.queue, glyphs, records, SW, SH);
    auto second = g.device.create_command_encoder();
    over.draw_over(second, target.view);
    over.submit(g.queue, second);
    g.device.poll();
    return target.texture.state().bytes;
  };
  std::vector<Instance> records;
  const Vec4 boxes[] = {{10.5f, 12.25f, 6, 5}, {70, 3, 30, 9}, {131.75f, 90, 11, 40}, {250, 190, 80, 40}};
  for (const Vec4& box : boxes) {
    auto shadow = record(kind::SHADOW, {box[0], box[1] + 2, box[2], box[3]}, {0, 0, 0, 0.3f});
    shadow.params = {0, kind::SHADOW, 3, 0};
    records.push_back(shadow);
    auto body = record(kind::ROUNDED, box, {0.5f, 0.5f, 0.45f, 0.6f});
    body.radii = {3, 3, 3, 3};
    records.push_back(body);
  }
  expect_rule_bytes(frame, records, "load pass");
}

// A pass of records that four threads set up in ranges, which the calling thread bins as they are
// gathered, draws what eight threads draw, to whom the same records are too few to spread and
// which set them up and bin them in one go: overlapping translucent cards show a range binned out
// of order, twice or not at all.
TEST(Pixels, ManyRecordsOnSeveralThreadsDrawWhatOneThreadDraws) {
  constexpr std::uint32_t SW = 300, SH = 300;
  auto frame = [&](const std::vector<Instance>& records, unsigned threads) {
    Gpu g = *Gpu::try_for(gpu::Instance({gpu::cpu::make_backend(threads)}), nullptr, 0, false);
    GlyphAtlas glyphs;
    Renderer renderer(g.device, gpu::TextureFormat::Rgba8Unorm);
    renderer.prepare(g.device, g.queue, glyphs, records, SW, SH);
    auto target = Offscreen::with_format(g.device, SW, SH, gpu::TextureFormat::Rgba8Unorm);
    auto encoder = g.device.create_command_encoder();
    renderer.draw(encoder, target.view, {0, 0, 0, 0});
    renderer.submit(g.queue, encoder);
    return target.read_rgba(g.device, g.queue);
  };
  std::mt19937 rng(7);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  std::vector<Instance> records;
  for (int i = 0; i < 900; ++i) {
    const Vec4 box = {uniform(-20, SW), uniform(-20, SH), uniform(4, 60), uniform(4, i % 7 == 0 ? 200 : 40)};
    auto card = record(kind::ROUNDED, box, {uniform(0, 0.5f), uniform(0, 0.5f), uniform(0, 0.5f), 0.5f});
    card.radii = {3, 3, 3, 3};
    records.push_back(card);
  }
  EXPECT_EQ(frame(records, 4), frame(records, 8));
}

}  // namespace
