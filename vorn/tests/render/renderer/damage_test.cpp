// Damage-only redraws: a pass leaves alone the tiles whose marks say they already hold what it
// would draw. Whatever the edits, every frame must come out byte for byte as a full redraw.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "sys/gpu/cpu/cpu_backend.h"
#include "vorn/tests/render/renderer/frame_fixture.h"

namespace {

using namespace vorn::render;
using vorn::render::testing::box;
using vorn::render::testing::end_layer;
using Frame = vorn::render::testing::Frame;

// Turns damage redraws off for one scope.
struct FullRedraws {
  FullRedraws() { gpu::cpu::set_damage_redraws(false); }
  ~FullRedraws() { gpu::cpu::set_damage_redraws(true); }
};

// A target kept from frame to frame, as a window's is.
struct Kept {
  Offscreen target;
  std::vector<std::uint8_t> draw(Frame& f, const std::array<float, 4>& clear) {
    auto encoder = f.g.device.create_command_encoder();
    f.renderer.draw(encoder, target.view, clear);
    f.renderer.submit(f.g.queue, encoder);
    return target.read_rgba(f.g.device, f.g.queue);
  }
};

// Cards (some with a shadow) edited at random, frame after frame.
class Scene {
 public:
  explicit Scene(std::uint32_t seed) : random_(seed) {
    for (int i = 0; i < 24; ++i) cards_.push_back(make());
  }
  // One frame's edits: a few cards moved, recoloured, added, removed or raised; sometimes none.
  void edit() {
    const int edits = pick(0, 2);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = std::size_t(pick(0, int(cards_.size()) - 1));
      auto& card = cards_[at];
      switch (pick(0, 4)) {
        case 0: {
          const float dx = float(pick(-40, 40)), dy = float(pick(-20, 20));
          for (Instance& r : card) r.rect[0] += dx, r.rect[1] += dy;
          break;
        }
        case 1: card.back().fill = colour(); break;
        case 2: cards_.insert(cards_.begin() + std::ptrdiff_t(at), make()); break;
        case 3:
          if (cards_.size() > 4) cards_.erase(cards_.begin() + std::ptrdiff_t(at));
          break;
        default: std::swap(card, cards_.back()); break;
      }
    }
  }
  // The records: cards in order, some of them inside a translucent layer (blurred every other
  // ten frames), so that layer targets and their composites take part.
  std::vector<Instance> records(int frame) const {
    std::vector<Instance> out;
    for (std::size_t i = 0; i < cards_.size(); ++i) {
      if (i == 6) out.push_back(Instance::begin_layer({40, 30, 160, 120}, UNCLIPPED, {0.6f, frame / 10 % 2 ? 3.0f : 0.0f, 0, false}));
      out.insert(out.end(), cards_[i].begin(), cards_[i].end());
      if (i == 10) out.push_back(end_layer());
    }
    return out;
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
  Vec4 colour() {
    const float a = pick(0, 1) ? 1.0f : 0.5f;
    return {a * float(pick(0, 255)) / 255.0f, a * float(pick(0, 255)) / 255.0f, a * float(pick(0, 255)) / 255.0f, a};
  }
  std::vector<Instance> make() {
    const Vec4 rect{float(pick(-20, 500)), float(pick(-20, 310)), float(pick(4, 60)), float(pick(4, 40))};
    const float radius = float(pick(0, 12));
    std::vector<Instance> card;
    if (pick(0, 1)) {
      Instance shadow = box({rect[0], rect[1] + 2, rect[2], rect[3]}, {0, 0, 0, 0.4f});
      shadow.params[1] = kind::SHADOW;
      shadow.params[2] = float(pick(1, 8));
      shadow.radii[0] = radius;
      card.push_back(shadow);
    }
    Instance face = box(rect, colour());
    face.radii = {radius, radius, radius, radius};
    card.push_back(face);
    return card;
  }
  std::mt19937 random_;
  std::vector<std::vector<Instance>> cards_;
};

// Both ways, frame after frame: a target redrawn only where marks changed, and one redrawn whole.
TEST(Damage, RandomEditsMatchFullRedrawsByteForByte) {
  for (const std::uint32_t seed : {1u, 2u, 3u}) {
    // Each way has its renderer, so that layer targets too are kept from frame to frame.
    Frame f(512, 320), g(512, 320);
    Kept damaged{Offscreen::with_format(f.g.device, 512, 320, gpu::TextureFormat::Rgba8Unorm)};
    Kept full{Offscreen::with_format(g.g.device, 512, 320, gpu::TextureFormat::Rgba8Unorm)};
    Scene scene(seed);
    std::size_t tiles = 0, left = 0;  // tiles drawn after the first frame, and those left alone
    for (int frame = 0; frame < 40; ++frame) {
      scene.edit();
      const std::vector<Instance> records = scene.records(frame);
      f.prepare(records);
      const std::array<float, 4> clear = frame % 17 == 16 ? std::array{0.2f, 0.1f, 0.0f, 1.0f} : std::array{0.0f, 0.0f, 0.0f, 1.0f};
      const auto before = damaged.target.texture.state().tile_marks;
      const auto with_damage = damaged.draw(f, clear);
      const auto& after = damaged.target.texture.state().tile_marks;
      for (std::size_t t = 0; t < before.size() && t < after.size(); ++t) ++tiles, left += before[t] == after[t];
      std::vector<std::uint8_t> whole;
      {
        FullRedraws off;
        g.prepare(records);
        whole = full.draw(g, clear);
      }
      ASSERT_EQ(with_damage.size(), whole.size());
      const auto differs = std::mismatch(with_damage.begin(), with_damage.end(), whole.begin()).first;
      ASSERT_TRUE(differs == with_damage.end())
          << "seed " << seed << ", frame " << frame << ": pixel " << (differs - with_damage.begin()) / 4;
    }
    // Or the comparison proves nothing.
    EXPECT_GT(left, tiles / 4) << "seed " << seed;
  }
}

// A frame that changes nothing writes nothing; one small change redraws only its tile.
TEST(Damage, AnUnchangedFrameLeavesTheTargetAlone) {
  Frame f(320, 200);
  Kept kept{Offscreen::with_format(f.g.device, 320, 200, gpu::TextureFormat::Rgba8Unorm)};
  std::vector<Instance> records = {box({0, 0, 320, 200}, {0.1f, 0.2f, 0.3f, 1}), box({10, 10, 20, 20}, {1, 0, 0, 1}),
                                   box({200, 120, 30, 30}, {0, 1, 0, 1})};
  const gpu::TextureState& state = kept.target.texture.state();
  f.prepare(records);
  kept.draw(f, {0, 0, 0, 1});
  const std::uint64_t after_first = state.version;
  const auto marks = state.tile_marks;
  const std::size_t across = (320 + gpu::TILE_MARK_WIDTH - 1) / gpu::TILE_MARK_WIDTH;
  const std::size_t down = (200 + gpu::TILE_MARK_HEIGHT - 1) / gpu::TILE_MARK_HEIGHT;
  ASSERT_EQ(marks.size(), across * down);
  kept.draw(f, {0, 0, 0, 1});
  EXPECT_EQ(state.version, after_first);
  EXPECT_EQ(state.tile_marks, marks);

  records[1].fill = {0, 0, 1, 1};
  f.prepare(records);
  kept.draw(f, {0, 0, 0, 1});
  EXPECT_EQ(state.version, after_first + 1);
  for (std::size_t t = 0; t < marks.size(); ++t) EXPECT_EQ(state.tile_marks[t] != marks[t], t == 0) << t;
}

}  // namespace
