#pragma once
// The open pass of a frame or layer target. In splittable form it holds the encoder and the
// target, so drawing can end the pass, work outside it (a backdrop copy, a blur pyramid) and
// begin a new pass that loads what was drawn; the scissor set on it survives the split.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sys/gpu/gpu.h"

namespace vorn::render::pass {

// A copy of what a target holds, for effects that read what lies behind them.
struct Backdrop {
  gpu::Texture texture;  // "effect backdrop", the size of the window's target
  gpu::TextureView view;
};

class ActivePass {
 public:
  // Unsplittable: a pass the caller began and will end.
  explicit ActivePass(gpu::RenderPass& pass) : pass_(&pass) {}
  // Splittable: the pass is begun here from `desc` and ended by end().
  ActivePass(gpu::CommandEncoder& encoder, const gpu::RenderPassDescriptor& desc);
  ActivePass(const ActivePass&) = delete;
  ActivePass& operator=(const ActivePass&) = delete;

  gpu::RenderPass& get() { return *pass_; }
  bool splittable() const { return encoder_ != nullptr; }
  gpu::CommandEncoder& encoder() { return *encoder_; }
  const gpu::TextureView& target() const { return target_; }

  // The scissor set through this pass, if any.
  const std::optional<gpu::ScissorRect>& scissor() const { return scissor_; }
  void set_scissor(const gpu::ScissorRect& rect);
  // Back to `saved`, or to the whole target when nothing was saved.
  void restore_scissor(const std::optional<gpu::ScissorRect>& saved);

  // Ends the pass (splittable form only); begin() opens the next one, loading the target, with
  // the frame's end timestamp again, the viewport (0, 0, width, height) and the saved scissor.
  void end();
  void begin(float width, float height);

 private:
  gpu::RenderPass* pass_ = nullptr;
  std::optional<gpu::RenderPass> owned_;
  gpu::CommandEncoder* encoder_ = nullptr;
  gpu::TextureView target_;
  std::string label_;
  std::optional<gpu::PassTimestamps> timestamps_;
  std::optional<gpu::ScissorRect> scissor_;
};

// A pipeline drawing one full-screen triangle ("vs" and `fragment_entry` of `module`) into a
// Rgba16Float target without blending.
gpu::RenderPipeline full_screen_pipeline(const gpu::Device& device, std::string label, const gpu::PipelineLayout& layout,
                                         const gpu::ShaderModule& module, std::string fragment_entry,
                                         std::vector<std::pair<std::string, double>> constants = {});

}  // namespace vorn::render::pass
