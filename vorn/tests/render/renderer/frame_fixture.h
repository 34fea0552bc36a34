#pragma once
// A renderer on the headless GPU with blank atlases, and the records the layer and backdrop
// tests build frames from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sys/gpu/cpu/cpu_backend.h"
#include "vorn/src/render/renderer/gpu.h"
#include "vorn/src/render/renderer/offscreen.h"
#include "vorn/src/render/renderer/renderer.h"
#include "vorn/src/text/engine/atlas.h"

namespace vorn::render::testing {

inline Instance box(Vec4 rect, Vec4 fill) {
  Instance r;
  r.rect = rect;
  r.fill = fill;
  r.params[1] = kind::ROUNDED;
  return r;
}

inline Instance end_layer() {
  Instance r;
  r.params[1] = kind::LAYER_END;
  return r;
}

struct Frame {
  std::uint32_t width = 64, height = 48;
  Gpu g = *Gpu::headless();
  GlyphAtlas glyphs;
  Renderer renderer{g.device, gpu::TextureFormat::Rgba8Unorm};

  Frame() = default;
  Frame(std::uint32_t w, std::uint32_t h) : width(w), height(h) {}

  void prepare(const std::vector<Instance>& records) {
    renderer.prepare(g.device, g.queue, glyphs, records, width, height);
  }
  // Draws the prepared frame and reads it back as 8-bit RGBA.
  std::vector<std::uint8_t> draw() {
    auto target = Offscreen::with_format(g.device, width, height, gpu::TextureFormat::Rgba8Unorm);
    auto encoder = g.device.create_command_encoder();
    renderer.draw(encoder, target.view, {0, 0, 0, 0});
    renderer.submit(g.queue, encoder);
    return target.read_rgba(g.device, g.queue);
  }
  std::vector<std::uint8_t> draw(const std::vector<Instance>& records) {
    prepare(records);
    return draw();
  }
  // The labels of the passes (and "copy" for texture copies) a frame encodes into a target with
  // `usage`, in order; the commands are not run.
  std::vector<std::string> passes(const std::vector<Instance>& records, std::uint32_t usage) {
    prepare(records);
    auto target = g.device.create_texture({"target", width, height, 1, 1, 1, gpu::TextureFormat::Rgba8Unorm, usage});
    auto encoder = g.device.create_command_encoder();
    renderer.draw(encoder, target.create_view(), {0, 0, 0, 0});
    auto commands = encoder.finish();
    std::vector<std::string> labels;
    for (const auto& c : commands.list()->commands) {
      if (const auto* pass = std::get_if<gpu::RenderPassCommand>(&c)) labels.push_back(pass->desc.label);
      if (std::holds_alternative<gpu::TextureToTextureCopy>(c)) labels.push_back("copy");
    }
    return labels;
  }
};

// The frames `draw_frames()` returns come out byte for byte the same with the stock back end's
// passes drawn together and drawn one after another.
template <class DrawFrames>
void expect_same_drawn_in_turn(DrawFrames draw_frames) {
  const std::vector<std::vector<std::uint8_t>> together = draw_frames();
  gpu::cpu::set_pass_waves(false);
  const std::vector<std::vector<std::uint8_t>> in_turn = draw_frames();
  gpu::cpu::set_pass_waves(true);
  ASSERT_EQ(together.size(), in_turn.size());
  for (std::size_t i = 0; i < together.size(); ++i) EXPECT_EQ(together[i], in_turn[i]) << "frame " << i;
}

}  // namespace vorn::render::testing
