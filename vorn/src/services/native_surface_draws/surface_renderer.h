#pragma once
// Draws the frame's native surfaces: each drawn surface gets its own small draw (the "video"
// shader, a uniform block, a bind group), slotted into the renderer's passes where the element
// was painted. `prepare` uploads or imports each surface's current frame once per new frame
// and computes its uniforms; `draw_blended` draws one; `submit` submits the frame's work and
// reports each drawn frame's timing back to its surface.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sys/gpu/gpu.h"
#include "vorn/src/services/native_surface_draws/frame_timing.h"
#include "vorn/src/services/native_surface/surface_draw.h"

namespace vorn::native_surface::pipeline {

// The uniform block of one surface, as the shader reads it (144 bytes).
struct Uniforms {
  std::array<float, 4> viewport{}, node{}, image{}, radii{}, clip{};
  std::array<uint32_t, 4> fade{};
  std::array<float, 4> color{}, sampling{}, orient{};
};
static_assert(sizeof(Uniforms) == 144);

// Where and how frame `frame` of draw `d` is placed in a target of `width` × `height`.
Uniforms uniforms_for(const SurfaceDraw& d, const Frame& frame, bool mirrored, uint32_t width, uint32_t height,
                      bool keep_encoded);

struct Imported {
  std::array<gpu::Texture, 2> planes;  // the second equals the first for one-plane frames
  std::shared_ptr<const Frame> frame;
};

struct Prepared {
  NativeSurface surface;
  gpu::Buffer uniforms;
  std::shared_ptr<Imported> imported;
  gpu::BindGroup bind_group;
  uint32_t at = 0;
  bool drawn = false;
};

class SurfaceRenderer {
 public:
  // `clip_wgsl` is the renderer's shared clip maths, which the surface shader builds on.
  SurfaceRenderer(const gpu::Device& device, gpu::TextureFormat format, std::string_view clip_wgsl);

  void add_format(const gpu::Device& device, gpu::TextureFormat format);
  void add_plus_lighter(const gpu::Device& device, gpu::TextureFormat format);
  void prepare(const gpu::Device& device, const gpu::Queue& queue, std::span<const SurfaceDraw> draws,
               uint32_t width, uint32_t height);
  // `layer`: the window-pixel origin and size (x, y, width, height) of the layer target the
  // pass draws into; none for the frame's own target.
  void draw_blended(gpu::RenderPass& pass, size_t index, gpu::TextureFormat target, bool dissolve,
                    std::optional<std::array<float, 4>> layer = std::nullopt);
  // The timestamp writes for the frame's main pass, when it draws surfaces and a slot is free;
  // the frame's completion reports then carry the pass's GPU times.
  std::optional<gpu::PassTimestamps> main_pass_timestamps();
  void submit(const gpu::Queue& queue, gpu::CommandEncoder& encoder);

  const std::vector<Prepared>& prepared() const { return prepared_; }
  size_t cached() const { return imported_.size(); }
  // Plane textures made so far (uploads and imports), for tests of the cache.
  uint64_t uploads() const { return uploads_; }

  bool keep_encoded = false;  // the target stores encoded values: samples stay encoded
  // Slots of the timing pool not in flight; none when the device has no timestamps.
  std::optional<size_t> free_timing_slots() const;

 private:
  gpu::RenderPipeline pipeline(const gpu::Device& device, gpu::TextureFormat format, bool additive) const;
  std::optional<std::shared_ptr<Imported>> import(const gpu::Device& device, const gpu::Queue& queue,
                                                  const NativeSurface& surface, std::shared_ptr<const Frame> frame);

  gpu::Device device_;
  // Present when the device writes timestamps through this interface (the stock back end).
  std::shared_ptr<TimingPool> timing_;
  std::shared_ptr<TimingSlot> slot_;  // this frame's
  bool stamped_ = false;              // the main pass writes the slot's timestamps
  // Wakes the completion thread; none on a custom back end, which delivers completion itself.
  std::shared_ptr<Kick> kick_;
  gpu::ShaderModule module_;
  gpu::BindGroupLayout layout_;
  gpu::PipelineLayout pipeline_layout_;
  gpu::Sampler sampler_;
  gpu::TextureFormat format_;
  gpu::RenderPipeline pipeline_;
  std::vector<std::pair<gpu::TextureFormat, gpu::RenderPipeline>> formats_;
  std::optional<std::pair<gpu::TextureFormat, gpu::RenderPipeline>> plus_lighter_;
  std::vector<Prepared> prepared_;
  std::unordered_map<uint64_t, std::shared_ptr<Imported>> imported_;
  uint64_t uploads_ = 0;
};

}  // namespace vorn::native_surface::pipeline
