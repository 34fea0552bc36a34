/*
 * Keeps a render pass current for drawing code and can close and reopen it on the same target. The
 * constructor saves the view, label and timestamps from which a later pass is rebuilt. The
 * current-pass pointer refers to the caller's pass or the owned one, and is null between end and
 * begin.
 */
#include "vorn/src/render/renderer/pass.h"

namespace vorn::render::pass {

ActivePass::ActivePass(gpu::CommandEncoder& encoder, const gpu::RenderPassDescriptor& desc)
    : encoder_(&encoder), target_(desc.color.view), label_(desc.label), timestamps_(desc.timestamps) {
  owned_.emplace(encoder.begin_render_pass(desc));
  pass_ = &*owned_;
}

void ActivePass::set_scissor(const gpu::ScissorRect& rect) {
  pass_->set_scissor_rect(rect.x, rect.y, rect.width, rect.height);
  scissor_ = rect;
}

void ActivePass::restore_scissor(const std::optional<gpu::ScissorRect>& saved) {
  if (saved) {
    set_scissor(*saved);
  } else {
    pass_->set_scissor_rect(0, 0, pass_->target_width(), pass_->target_height());
    // Forgetting the rectangle also matters for a later split: begin() then sets no scissor on the
    // new pass.
    scissor_.reset();
  }
}

void ActivePass::end() {
  if (owned_) owned_->end();
  owned_.reset();
  pass_ = nullptr;
}

void ActivePass::begin(float width, float height) {
  gpu::RenderPassDescriptor desc;
  desc.label = label_;
  desc.color.view = target_;
  desc.color.load = gpu::LoadOp::Load;
  // Only the end query is passed on: writing the start again would lose the time before the split.
  if (timestamps_ && timestamps_->end) desc.timestamps = gpu::PassTimestamps{timestamps_->query_set, std::nullopt, timestamps_->end};
  owned_.emplace(encoder_->begin_render_pass(desc));
  pass_ = &*owned_;
  // Pass state does not carry over, so viewport and scissor are set again here; pipeline and bind
  // groups are left to the caller.
  pass_->set_viewport(0, 0, width, height, 0, 1);
  if (scissor_) pass_->set_scissor_rect(scissor_->x, scissor_->y, scissor_->width, scissor_->height);
}

gpu::RenderPipeline full_screen_pipeline(const gpu::Device& device, std::string label, const gpu::PipelineLayout& layout,
                                         const gpu::ShaderModule& module, std::string fragment_entry,
                                         std::vector<std::pair<std::string, double>> constants) {
  gpu::RenderPipelineDescriptor d;
  d.label = std::move(label);
  d.layout = layout;
  d.vertex_module = module;
  d.vertex_entry = "vs";
  d.primitive.topology = gpu::Topology::TriangleList;
  d.fragment_module = module;
  d.fragment_entry = std::move(fragment_entry);
  d.targets = {{gpu::TextureFormat::Rgba16Float, std::nullopt, 0xF}};
  d.constants = std::move(constants);
  return device.create_render_pipeline(std::move(d));
}

}  // namespace vorn::render::pass
