#pragma once
// A window that draws its frames itself instead of through the renderer's paint list. The frame
// loop asks for the GPU features it needs before the GPU is made, hands it every frame's encoder
// and target, asks whether it is still animating (a frame it animates is drawn even when the
// runtime is at rest) and prints its summary text at the end of a run.
#include <cstdint>
#include <optional>
#include <string>

#include "sys/gpu/gpu.h"

namespace vorn::render { class Renderer; struct Gpu; }
namespace vorn::runtime { class Runtime; }

namespace vorn::app {

// One frame handed to a render hook.
struct RenderFrame {
  render::Gpu& gpu;
  gpu::CommandEncoder& encoder;
  const gpu::TextureView& target;
  gpu::TextureFormat format;
  std::uint32_t width = 0, height = 0;  // pixels
  double elapsed = 0;                   // virtual seconds since the frame before (0 on the first)
  double cpu_ms = 0;                    // CPU time the frame has taken so far
  render::Renderer& renderer;
  runtime::Runtime& runtime;
};

class RenderHook {
 public:
  virtual ~RenderHook() = default;
  virtual std::uint32_t features() const = 0;
  virtual void render(const RenderFrame& frame) = 0;
  virtual bool animating() const = 0;
  virtual std::optional<std::string> summary() = 0;
};

}  // namespace vorn::app
