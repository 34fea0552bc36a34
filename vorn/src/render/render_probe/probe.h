#pragma once
// The render probe: records given as JSON drawn through the renderer into an offscreen target
// cleared to transparent, read back with straight alpha.
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sys/gpu/gpu.h"
#include "vorn/src/render/renderer/instance.h"

namespace vorn::render::probe {

struct ProbeError {
  std::string message;  // one line
};

// A JSON array of records, each {"rect":[4],"radii":[4],"fill":[4],"border":[4],"params":[4],
// "uv":[4],"clip":[4],"fade":[4 integers]}; a missing group is zero, a missing clip unclipped.
std::expected<std::vector<Instance>, ProbeError> parse_records(std::string_view json);

struct Frame {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // straight alpha, sRGB-encoded, rows top to bottom
};

// Draws the records into a width x height sRGB target.
Frame render(std::span<const Instance> records, std::uint32_t width, std::uint32_t height);

// What a frame may draw from besides its records, and the target it draws into.
struct Setup {
  // A target format without sRGB encoding draws with sRGB blending, as a window surface does.
  gpu::TextureFormat format = gpu::TextureFormat::Rgba8UnormSrgb;
  // Coverage rows (glyph_width bytes each) placed at the top-left of glyph page 0.
  std::uint32_t glyph_width = 0;
  std::span<const std::uint8_t> glyphs;
  // Straight-alpha sRGB RGBA rows (image_width pixels each) as the page of image slot 0.
  std::uint32_t image_width = 0;
  std::span<const std::uint8_t> images;
};

Frame render(std::span<const Instance> records, std::uint32_t width, std::uint32_t height, const Setup& setup);

// Draws frame after frame with one GPU, renderer and set of atlases, as a window does; for
// drawing many record lists without setting everything up again for each.
class Drawer {
 public:
  explicit Drawer(const Setup& setup);
  ~Drawer();
  Drawer(const Drawer&) = delete;
  Drawer& operator=(const Drawer&) = delete;

  Frame render(std::span<const Instance> records, std::uint32_t width, std::uint32_t height);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vorn::render::probe
