#pragma once
// Layer blur: after a layer's contents are drawn into its target, the target is replaced in place
// by a Gaussian-blurred copy. Separable passes with merged bilinear taps; large sigmas run at up
// to 8 times reduced size behind an exact area prefilter and are scaled back up.
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "sys/gpu/gpu.h"
#include "vorn-staging/src/lib/staging.h"

namespace vorn::render::layer_blur {

constexpr std::size_t MAX_TAPS = 128;

// The uniform block of one pass (2080 bytes).
struct Uniforms {
  std::array<float, 4> config{};   // used source width, height; axis or pass kind; tap count
  std::array<float, 4> mapping{};  // source pixels per output pixel (prefilter) or its inverse
  std::array<std::array<float, 4>, MAX_TAPS> taps{};  // offset in pixels, weight
};
static_assert(sizeof(Uniforms) == 2080);

// The passes for a layer of `size` pixels blurred by `sigma`: two at full size, or four (shrink,
// horizontal, vertical, grow) when the blur runs reduced.
struct Plan {
  std::array<float, 2> reduced{};  // the size the Gaussian passes run at
  std::vector<Uniforms> passes;
  bool direct() const { return passes.size() == 2; }
};
Plan plan(std::array<float, 2> size, float sigma);

class Pipeline;

// The work textures and uniforms of one blurred layer target.
class Scratch {
 public:
  // Plans the passes and writes their uniforms when the size, sigma or additive flag changed;
  // true when the reduced work texture was made just now.
  bool prepare(const gpu::Device& device, const Pipeline& pipeline, vorn_staging::Staging& staging,
               std::array<float, 2> size, bool additive, float sigma);
  // Makes the next prepare write the uniforms again (their writes may have been lost).
  void invalidate() { last_sigma_ = std::numeric_limits<float>::quiet_NaN(); }
  bool reduced() const { return reduced_plan_; }
  // Bytes of the work textures, counted like layer targets.
  std::uint64_t bytes() const;

 private:
  friend class Pipeline;
  gpu::Texture work_;
  gpu::TextureView work_view_;
  std::array<gpu::Buffer, 4> uniforms_;
  std::array<gpu::BindGroup, 4> groups_;
  gpu::Texture reduced_work_;
  gpu::TextureView reduced_view_;
  gpu::BindGroup reduced_group_;
  gpu::Texture layer_;
  std::array<float, 2> last_size_{}, reduced_size_{};
  float last_sigma_ = 0;
  bool last_additive_ = false;
  bool reduced_plan_ = false;
};

class Pipeline {
 public:
  explicit Pipeline(const gpu::Device& device);
  std::unique_ptr<Scratch> scratch(const gpu::Device& device, const gpu::Texture& layer_texture) const;
  // Encodes the passes of a prepared scratch; `destination` is the layer texture's own view,
  // `kept` whether a later list reads what the last pass leaves there (a layer kept across frames).
  void encode(gpu::CommandEncoder& encoder, const Scratch& scratch, const gpu::TextureView& destination, bool kept) const;

 private:
  friend class Scratch;
  gpu::BindGroup group(const gpu::Device& device, std::string label, const gpu::TextureView& source,
                       const gpu::Buffer& uniforms) const;
  gpu::BindGroupLayout inputs_;
  gpu::ShaderModule module_;
  // By (MODE, ADDITIVE): (0, no), (0, yes), (2, no), (2, yes), (3, no).
  std::array<gpu::RenderPipeline, 5> pipelines_;
  gpu::Sampler sampler_;
};

}  // namespace vorn::render::layer_blur
