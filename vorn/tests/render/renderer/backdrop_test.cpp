// Backdrop blurs: planning from the radius (level, weight, region), the passes around a split,
// and pixels: outside the record nothing changes, inside lies the blurred backdrop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "sys/gpu/cpu/cpu_backend.h"
#include "vorn/src/render/renderer/backdrop_blur.h"
#include "vorn/tests/render/renderer/frame_fixture.h"

namespace {

using namespace vorn::render;
using vorn::render::testing::box;
using vorn::render::testing::Frame;
namespace bb = vorn::render::backdrop_blur;

Instance backdrop(Vec4 rect, float radius, float opacity = 1) {
  Instance r;
  r.rect = rect;
  r.fill = {0, 0, 0, opacity};
  r.params = {radius, kind::BACKDROP_BLUR, 0, 0};
  return r;
}

TEST(BackdropPlan, LevelAndWeightFollowTheRadius) {
  const struct {
    float radius;
    std::uint32_t levels;
    float weight_lo, weight_hi;
  } cases[] = {
      {1, 1, 0, 0}, {4.53f, 1, 1, 1}, {4.54f, 2, 0, 0.01f}, {9.62f, 2, 1, 1}, {50, 5, 0.1f, 0.9f}, {200, 6, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radius);
    const auto e = bb::plan_entry({400, 300, 100, 80}, c.radius, 1000, 800);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->levels, c.levels);
    EXPECT_GE(e->weight, c.weight_lo);
    EXPECT_LE(e->weight, c.weight_hi);
    const float s = float(1u << (c.levels + 1));
    EXPECT_EQ(std::fmod(e->origin[0], s), 0);
  }
  EXPECT_GT(bb::plan_entry({400, 300, 100, 80}, 4.54f, 1000, 800)->weight, 0);
  // Radius 200 reaches 3 x 156.2 + 2 beyond the rect, as far as the target allows.
  const auto far = bb::plan_entry({600, 300, 100, 80}, 200, 2000, 800);
  EXPECT_FLOAT_EQ(far->lo[0], 600 - (3 * 156.2f + 2));
  EXPECT_FLOAT_EQ(far->hi[0], 700 + (3 * 156.2f + 2));
  EXPECT_EQ(far->hi[1], 800);
  const auto corner = bb::plan_entry({0, 0, 50, 50}, 10, 1000, 800);
  EXPECT_EQ(corner->lo, (std::array<float, 2>{0, 0}));
  EXPECT_EQ(corner->origin, (std::array<float, 2>{0, 0}));
  EXPECT_FALSE(bb::plan_entry({2000, 0, 50, 50}, 10, 1000, 800));
}

TEST(BackdropPlan, LevelRecordsMapTheCopyOntoThePyramid) {
  const auto e = *bb::plan_entry({100, 60, 40, 30}, 10, 400, 300);  // level 3
  const auto records = bb::level_records(e, {128, 128}, {400, 300});
  EXPECT_EQ(records[2].w[0], e.weight);  // where the up chain starts
  EXPECT_EQ(records[0].w[0], 1);
  EXPECT_EQ(records[7].map, (std::array<float, 4>{256.0f / 400, 256.0f / 300, e.origin[0] / 400, e.origin[1] / 300}));
  EXPECT_EQ(records[7].region[0], e.lo[0] / 400);
  EXPECT_EQ(records[0].place, (std::array<float, 4>{e.origin[0], e.origin[1], 256, 256}));
}

TEST(BackdropFrame, AtMostFourBlursAndTheCopyForFlaggedSlots) {
  Frame f;
  std::vector<Instance> five;
  for (int i = 0; i < 5; ++i) five.push_back(backdrop({float(i * 10), 4, 8, 8}, 3));
  f.prepare(five);
  ASSERT_EQ(f.renderer.backdrop_entries().size(), 4u);
  EXPECT_EQ(f.renderer.backdrop_entries()[3].index, 3u);
  EXPECT_EQ(f.renderer.backdrop_entries()[3].slot, 3u);

  Frame slot;
  Instance effect;
  effect.params = {1, kind::EFFECT, 0, 0};
  effect.clip = {0, 0, 10, 10};
  slot.prepare({effect});
  EXPECT_TRUE(slot.renderer.backdrop_entries().empty());
  EXPECT_EQ(slot.renderer.backdrop_blur(), nullptr);
  // The copy exists: a frame with the flagged slot and a backdrop blur splits for both.
  EXPECT_EQ(slot.passes({effect, backdrop({0, 0, 8, 8}, 1)},
                        gpu::TextureUsage::COPY_SRC | gpu::TextureUsage::RENDER_ATTACHMENT),
            (std::vector<std::string>{"frame", "copy", "frame", "copy", "backdrop blur", "backdrop blur", "backdrop blur",
                                      "frame"}));
}

TEST(BackdropFrame, PyramidPassesAndTargetsThatCannotBeCopied) {
  const auto copyable = gpu::TextureUsage::COPY_SRC | gpu::TextureUsage::RENDER_ATTACHMENT;
  const struct {
    float radius;
    std::uint32_t usage;
    std::size_t pyramid_passes, frame_passes;
  } cases[] = {
      {3, copyable, 3, 2},
      {200, copyable, 13, 2},
      {3, gpu::TextureUsage::RENDER_ATTACHMENT, 0, 1},  // drawn as nothing, in the same pass
  };
  for (const auto& c : cases) {
    Frame f;
    const auto labels = f.passes({box({0, 0, 64, 48}, {1, 0, 0, 1}), backdrop({8, 8, 30, 20}, c.radius), box({0, 0, 4, 4}, {0, 1, 0, 1})},
                                 c.usage);
    EXPECT_EQ(std::size_t(std::count(labels.begin(), labels.end(), "backdrop blur")), c.pyramid_passes) << c.radius;
    EXPECT_EQ(std::size_t(std::count(labels.begin(), labels.end(), "frame")), c.frame_passes) << c.radius;
  }
}

// A frame's blurs copy into one shared texture, each copy into a version of its own so the blurs
// draw side by side. A copy that later lists may read leaves the texture as drawing the list's
// commands one after another does: what later copies leave of each earlier one is in it after.
TEST(BackdropFrame, CopiesLaterListsReadAreLeftAsDrawnInTurn) {
  constexpr std::uint32_t W = 160, H = 96;
  std::vector<Instance> records = {box({0, 0, float(W), float(H)}, {0.2f, 0.3f, 0.1f, 1})};
  for (int i = 0; i < 12; ++i) records.push_back(box({float(i * 13), float(i * 7 % 80), 9, 11}, {1, float(i % 3) / 2, 0.5f, 1}));
  // Regions overlapping in part, so each later copy leaves some of the one before.
  records.push_back(backdrop({10, 10, 50, 40}, 6));
  records.push_back(backdrop({45, 30, 50, 40}, 6));
  records.push_back(backdrop({100, 20, 40, 50}, 3));
  auto copied_texels = [&](bool waves) {
    gpu::cpu::set_pass_waves(waves);
    Frame f(W, H);
    f.prepare(records);
    auto target = Offscreen::with_format(f.g.device, W, H, gpu::TextureFormat::Rgba8Unorm);
    auto encoder = f.g.device.create_command_encoder();
    f.renderer.draw(encoder, target.view, {0, 0, 0, 0});
    auto commands = encoder.finish();
    gpu::Texture copy;
    int copies = 0;
    for (auto& c : commands.list()->commands) {
      if (auto* t = std::get_if<gpu::TextureToTextureCopy>(&c)) t->read_by_later_lists = true, copy = t->dst, ++copies;
    }
    EXPECT_EQ(copies, 3);
    auto staged = f.g.device.create_command_encoder();
    f.renderer.submit(f.g.queue, staged);  // the frame's uniforms, before the frame
    f.g.queue.submit(std::move(commands));
    gpu::cpu::set_pass_waves(true);
    return copy ? std::vector<std::uint8_t>(copy.state().bytes.begin(), copy.state().bytes.end()) : std::vector<std::uint8_t>{};
  };
  const auto in_turn = copied_texels(false);
  ASSERT_FALSE(in_turn.empty());
  EXPECT_TRUE(copied_texels(true) == in_turn);
}

TEST(BackdropPixels, BlursOnlyInsideTheRecord) {
  // Vertical stripes four pixels wide on black behind a frosted rectangle.
  std::vector<Instance> records = {box({0, 0, 64, 48}, {0, 0, 0, 1})};
  for (int x = 0; x < 64; x += 8) records.push_back(box({float(x), 0, 4, 48}, {1, 1, 1, 1}));
  const std::vector<Instance> plain = records;
  records.push_back(backdrop({16, 12, 32, 24}, 6));
  Frame a, b;
  const auto before = a.draw(plain), after = b.draw(records);
  int inside_spread = 0;
  for (std::uint32_t y = 0; y < 48; ++y) {
    for (std::uint32_t x = 0; x < 64; ++x) {
      const std::size_t i = (y * 64 + x) * 4;
      const bool inside = x >= 16 && x < 48 && y >= 12 && y < 36;
      if (!inside) {
        ASSERT_EQ(after[i + 3], before[i + 3]) << x << "," << y;
        ASSERT_EQ(after[i], before[i]) << x << "," << y;
      } else if (x >= 20 && x < 44 && y >= 16 && y < 32) {
        // Deep inside, the stripes average out to half white.
        inside_spread = std::max(inside_spread, std::abs(int(after[i]) - 128));
      }
    }
  }
  EXPECT_LE(inside_spread, 24);
}

TEST(BackdropPixels, UniformBackdropsStayUniformAndNearbyRadiiAgree) {
  auto frosted = [](float radius, bool stripes) {
    Frame f;
    std::vector<Instance> records = {box({0, 0, 64, 48}, {0.2f, 0.4f, 0.6f, 1})};
    if (stripes) {
      for (int x = 0; x < 64; x += 8) records.push_back(box({float(x), 0, 4, 48}, {1, 1, 1, 1}));
    }
    records.push_back(backdrop({8, 6, 48, 36}, radius));
    return f.draw(records);
  };
  const auto uniform = frosted(20, false);
  for (std::uint32_t y = 6; y < 42; ++y) {
    for (std::uint32_t x = 8; x < 56; ++x) {
      const std::size_t i = (y * 64 + x) * 4;
      ASSERT_NEAR(uniform[i], 51, 1) << x << "," << y;
      ASSERT_NEAR(uniform[i + 2], 153, 1) << x << "," << y;
    }
  }
  // The crossfade makes the blur continuous in the radius across a level boundary.
  const auto below = frosted(4.53f, true), above = frosted(4.54f, true);
  int worst = 0;
  for (std::size_t i = 0; i < below.size(); ++i) worst = std::max(worst, std::abs(int(below[i]) - int(above[i])));
  EXPECT_LE(worst, 1);
}

// Away from a region's edges the pyramid passes take a separable form, and their targets are
// cleared only where earlier frames left texels: a frame must come out as the tap-by-tap rule
// draws it on fresh textures, whatever the frames before it blurred, and with wide lanes as
// with SSE2's alone.
TEST(BackdropPixels, FastPassesMatchTheTapByTapRuleFrameAfterFrame) {
  constexpr std::uint32_t W = 320, H = 240;
  std::vector<Instance> behind = {box({0, 0, float(W), float(H)}, {0.1f, 0.2f, 0.3f, 1})};
  for (int i = 0; i < 24; ++i) {
    const float x = float((i * 53) % 300), y = float((i * 37) % 220);
    behind.push_back(box({x, y, float(6 + i % 7 * 5), float(4 + i % 5 * 9)}, {float(i % 3) / 2, float(i % 4) / 3, 1, 1}));
  }
  auto scene = [&](std::initializer_list<Instance> blurs) {
    auto records = behind;
    records.insert(records.end(), blurs);
    return records;
  };
  const std::vector<Instance> scenes[] = {
      scene({backdrop({0, 0, 120, 90}, 3), backdrop({140, 40, 150, 120}, 100)}),
      scene({backdrop({30, 20, 200, 150}, 20), backdrop({250, 200, 70, 40}, 9)}),
  };
  auto worst = [](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int w = 0;
    for (std::size_t i = 0; i < a.size(); ++i) w = std::max(w, std::abs(int(a[i]) - int(b[i])));
    return w;
  };
  Frame running(W, H);
  for (const auto& records : scenes) {
    std::vector<std::uint8_t> reference;
    {
      gpu::cpu::set_per_pixel_reference(true);
      Frame fresh(W, H);
      reference = fresh.draw(records);
      gpu::cpu::set_per_pixel_reference(false);
    }
    Frame fresh(W, H);
    const auto wide = fresh.draw(records);
    EXPECT_LE(worst(wide, reference), 1);
    EXPECT_LE(worst(running.draw(records), reference), 1);
    // The forms taking two pixels a register give the bytes of those taking one.
    gpu::cpu::set_wide_simd(false);
    Frame narrow(W, H);
    EXPECT_EQ(narrow.draw(records), wide);
    gpu::cpu::set_wide_simd(true);
  }
}

// Blurs share one copy of what lies behind them, and a bilinear tap at a region's edge takes a
// share of the texel just past it. A blur (B) whose region ends next to another's (A, drawn
// first, its copy reaching over that texel) must read the texel as the target holds it at B's
// turn, not as A copied it: with a strip under A's copy changing and another covering it
// before B, B's pixels stay as they are with B the frame's only blur, on every side of its region.
TEST(BackdropPixels, EdgeTapsReadOnlyTheirOwnBlursBackdrop) {
  constexpr std::uint32_t W = 128, H = 96;
  // B's region is its rect 8 pixels out either way: x 13 to 69, y 13 to 59, its near edge a
  // pixel past the pyramid's aligned origin at 12.
  const Vec4 b_rect = {21, 21, 40, 30};
  const struct {
    const char* side;
    Vec4 strip;   // covers the texel just past B's region
    Vec4 a_rect;  // A's region reaches over the strip, its rect stays clear of B's
  } cases[] = {
      {"right", {67, 0, 4, float(H)}, {77, 21, 20, 30}},
      {"left", {11, 0, 2, float(H)}, {0, 21, 5, 30}},
      {"bottom", {0, 57, float(W), 4}, {21, 67, 40, 10}},
      {"top", {0, 11, float(W), 2}, {21, 0, 40, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.side);
    auto draw = [&](bool with_a, float under) {
      std::vector<Instance> records = {box({0, 0, float(W), float(H)}, {0.3f, 0.5f, 0.2f, 1}),
                                       box(c.strip, {under, under, under, 1})};
      if (with_a) records.push_back(backdrop(c.a_rect, 2));
      records.push_back(box(c.strip, {0.6f, 0.1f, 0.8f, 1}));
      records.push_back(backdrop(b_rect, 2));
      Frame f(W, H);
      return f.draw(records);
    };
    const auto alone = draw(false, 0), dark = draw(true, 0), light = draw(true, 1);
    // Outside A's composite, the pixels that differ (and the first of them).
    auto differing = [&](const std::vector<std::uint8_t>& p, const std::vector<std::uint8_t>& q) {
      int n = 0;
      std::string first;
      const auto& a = c.a_rect;
      for (std::uint32_t y = 0; y < H; ++y) {
        for (std::uint32_t x = 0; x < W; ++x) {
          const float px = float(x) + 0.5f, py = float(y) + 0.5f;
          if (px > a[0] - 1 && px < a[0] + a[2] + 1 && py > a[1] - 1 && py < a[1] + a[3] + 1) continue;
          const std::size_t i = (y * W + x) * 4;
          if (std::equal(&p[i], &p[i] + 4, &q[i])) continue;
          if (n++ == 0) first = std::to_string(x) + "," + std::to_string(y);
        }
      }
      return std::to_string(n) + (n ? " from " + first : "");
    };
    EXPECT_EQ(differing(dark, light), "0");
    EXPECT_EQ(differing(alone, light), "0");
  }
}

// The pyramid's passes and the rest of the frame are drawn in one loop, each tile waiting only for
// what it reads: the copy of what lies behind a blur for the tiles it copies, the pyramid for
// the copy, a pass drawing into the target again for the same tile of the passes before it. The
// records after a blur, over it and beside it, a blur beside the first whose region meets the
// first's (the two drawn side by side, each in a pyramid and copy of its own), a third blur
// reading both composites, and a blur inside a layer (its copy taken from the layer's target)
// come out as passes drawn one after another draw them, frame after frame, on a frame of a few
// tiles and on one whose copies span several rows and columns of tiles.
TEST(BackdropPixels, ChainDrawnTogetherMatchesPassesDrawnInTurn) {
  const struct {
    std::uint32_t width, height;
    bool in_layer;
  } cases[] = {{320, 240, false}, {700, 460, false}, {700, 460, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << (c.in_layer ? " in a layer" : ""));
    const float sx = float(c.width) / 320, sy = float(c.height) / 240;
    auto at = [&](float x, float y, float w, float h) { return Vec4{x * sx, y * sy, w * sx, h * sy}; };
    std::vector<Instance> records = {box({0, 0, float(c.width), float(c.height)}, {0.1f, 0.2f, 0.3f, 1})};
    for (int i = 0; i < 12; ++i) {
      records.push_back(box(at(float(i * 25), float(i * 17 % 200), 30, 24), {float(i % 3) / 2, 0.6f, 0.9f, 1}));
    }
    if (c.in_layer) records.push_back(Instance::begin_layer(at(10, 10, 300, 220), UNCLIPPED, {0.9f, 0, 0, false}));
    records.push_back(backdrop(at(20, 20, 160, 120), 12));
    const std::size_t over = records.size();
    records.push_back(box(at(60, 40, 40, 30), {1, 0.5f, 0, 0.8f}));   // over the first blur
    records.push_back(box(at(250, 180, 50, 40), {0, 1, 0.5f, 1}));   // beside it
    records.push_back(backdrop(at(250, 20, 50, 40), 10));              // beside it, its region meeting the first's
    records.push_back(backdrop(at(100, 80, 180, 140), 40));            // over both blurs' composites
    if (c.in_layer) records.push_back(vorn::render::testing::end_layer());
    records.push_back(box(at(0, 200, 320, 20), {0.9f, 0.9f, 0.9f, 1}));
    vorn::render::testing::expect_same_drawn_in_turn([&] {
      Frame f(c.width, c.height);
      std::vector<std::vector<std::uint8_t>> out;
      for (int frame = 0; frame < 2; ++frame) {
        records[over].fill[2] = 0.4f * float(frame);
        out.push_back(f.draw(records));
      }
      return out;
    });
  }
}

// A blur's levels are drawn only where the finer levels and its composite read them, the rest
// keeping what earlier frames left there: blurs that move, grow and shrink frame after frame, one
// level's footprint inside another's and at the frame's edges, come out as passes drawn in turn
// (each level drawn whole) draw them.
TEST(BackdropPixels, LevelsDrawnOnlyWhereReadMatchWholeLevelsFrameAfterFrame) {
  constexpr std::uint32_t W = 640, H = 400;
  std::vector<Instance> behind = {box({0, 0, float(W), float(H)}, {0.2f, 0.3f, 0.1f, 1})};
  for (int i = 0; i < 30; ++i) {
    const float x = float((i * 83) % 600), y = float((i * 47) % 370);
    behind.push_back(box({x, y, float(8 + i % 5 * 11), float(6 + i % 4 * 13)}, {float(i % 3) / 2, float(i % 5) / 4, 0.8f, 1}));
  }
  const std::vector<Instance> frames[] = {
      {backdrop({20, 20, 120, 80}, 100), backdrop({400, 220, 150, 100}, 20)},
      {backdrop({300, 120, 200, 150}, 60), backdrop({0, 300, 90, 100}, 100)},
      {backdrop({560, 0, 80, 300}, 9), backdrop({100, 60, 420, 260}, 140)},
      {backdrop({20, 20, 120, 80}, 100), backdrop({250, 150, 40, 30}, 4)},
  };
  vorn::render::testing::expect_same_drawn_in_turn([&] {
    Frame f(W, H);
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& blurs : frames) {
      auto records = behind;
      records.insert(records.end(), blurs.begin(), blurs.end());
      out.push_back(f.draw(records));
    }
    return out;
  });
}

}  // namespace
