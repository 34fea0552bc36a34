#pragma once
// The benchmark frame: a 2560 x 1600 window of 2,000 mixed records, 120 cards (a soft shadow
// under a bordered rounded rectangle) over a flat background and glyph-sized quads for the
// rest. Shared by the benchmark and the frame probe so both draw the very same frame.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "vorn/src/render/renderer/instance.h"
#include "vorn/src/render/renderer/renderer.h"
#include "vorn/src/text/engine/atlas.h"

namespace vorn::render::bench {

constexpr std::uint32_t FRAME_WIDTH = 2560, FRAME_HEIGHT = 1600;

inline std::vector<Instance> frame_scene(std::uint32_t seed = 7) {
  constexpr float W = float(FRAME_WIDTH), H = float(FRAME_HEIGHT);
  std::vector<Instance> records;
  std::mt19937 rng(seed);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  Instance background;
  background.rect = {0, 0, W, H};
  background.fill = {0.92f, 0.93f, 0.95f, 1};
  records.push_back(background);
  // 120 cards: a shadow and a bordered rounded rectangle each.
  for (int i = 0; i < 120; ++i) {
    float x = uniform(0, W - 320), y = uniform(0, H - 200), w = uniform(120, 320), h = uniform(60, 200);
    Instance shadow;
    shadow.rect = {x, y + 4, w, h};
    shadow.radii = {12, 12, 12, 12};
    shadow.fill = {0, 0, 0, 0.25f};
    shadow.params = {0, 1, 8, 0};
    records.push_back(shadow);
    Instance card;
    card.rect = {x, y, w, h};
    card.radii = {12, 12, 12, 12};
    card.fill = {1, 1, 1, 1};
    card.border = {0.7f, 0.72f, 0.78f, 1};
    card.params = {1, 0, 0, 0};
    records.push_back(card);
  }
  // Glyph-sized quads fill the rest.
  while (records.size() < 2000) {
    Instance glyph;
    glyph.rect = {std::floor(uniform(0, W - 12)), std::floor(uniform(0, H - 16)), 9, 14};
    glyph.uv = {float(int(uniform(0, 200)) * 10), 0, 0, 0};
    glyph.fill = {0.1f, 0.1f, 0.12f, 1};
    glyph.params = {0, 2, 0, 1};
    records.push_back(glyph);
  }
  return records;
}

// The same frame with every card (its shadow and its rectangle) in a layer of opacity 0.95.
inline std::vector<Instance> layered_frame_scene(std::uint32_t seed = 7) {
  auto plain = frame_scene(seed);
  std::vector<Instance> records = {plain[0]};
  for (int i = 0; i < 120; ++i) {
    const Instance& shadow = plain[1 + 2 * i];
    const Instance& card = plain[2 + 2 * i];
    records.push_back(Instance::begin_layer(card.rect, UNCLIPPED, {0.95f, 0, 0, false}));
    records.push_back(shadow);
    records.push_back(card);
    Instance end;
    end.params[1] = kind::LAYER_END;
    records.push_back(end);
  }
  records.insert(records.end(), plain.begin() + 241, plain.end());
  return records;
}

// The frame with four more cards at the end, each its own layer blurred by sigma 8 or 40.
inline std::vector<Instance> blurred_layers_scene() {
  auto records = frame_scene();
  const float sigmas[4] = {8, 40, 8, 40};
  for (int i = 0; i < 4; ++i) {
    const Vec4 rect = {200.0f + 560.0f * float(i), 500, 360, 240};
    records.push_back(Instance::begin_layer(rect, UNCLIPPED, {1, sigmas[i], 0, false}));
    Instance card;
    card.rect = rect;
    card.radii = {16, 16, 16, 16};
    card.fill = {0.3f, 0.5f, 0.9f, 1};
    records.push_back(card);
    Instance end;
    end.params[1] = kind::LAYER_END;
    records.push_back(end);
  }
  return records;
}

// The frame with four frosted panels at the end: backdrop blurs of radius 20 and 100.
inline std::vector<Instance> backdrop_scene() {
  auto records = frame_scene();
  const float radii[4] = {20, 100, 20, 100};
  for (int i = 0; i < 4; ++i) {
    Instance blur;
    blur.rect = {200.0f + 560.0f * float(i), 500, 360, 240};
    blur.radii = {16, 16, 16, 16};
    blur.fill = {0, 0, 0, 1};
    blur.params = {radii[i], kind::BACKDROP_BLUR, 0, 0};
    records.push_back(blur);
  }
  return records;
}

// A glyph page of varied coverage for the quads to sample.
inline void fill_frame_glyphs(GlyphAtlas& glyphs) {
  for (std::size_t i = 0; i < 16 * vorn::text::atlas::kPageSide; ++i) glyphs.page(0).pixels[i] = std::uint8_t(i * 37);
  glyphs.page(0).dirty = true;
  glyphs.page(0).dirty_first = 0;
  glyphs.page(0).dirty_end = 16;
}

}  // namespace vorn::render::bench
