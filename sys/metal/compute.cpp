#include "sys/metal/compute.h"

namespace metal {

std::variant<std::shared_ptr<ComputePipelineState>, std::string> new_compute_pipeline_state_with_function(
    std::string label, const std::shared_ptr<Function>& function) {
  if (!function) return std::string("a compute pipeline needs a function");
  return std::make_shared<ComputePipelineState>(std::move(label), function);
}

ComputeCommandEncoder::ComputeCommandEncoder(ComputePassDescriptor desc, CommandBuffer* owner)
    : descriptor(std::move(desc)), owner_(owner) {
  if (owner_) sample_counter(*owner_, descriptor.samples, descriptor.start_of_encoder_sample);
}

void ComputeCommandEncoder::end_encoding() {
  if (ended_) return;
  ended_ = true;
  if (owner_) sample_counter(*owner_, descriptor.samples, descriptor.end_of_encoder_sample);
}

void ComputeCommandEncoder::set_compute_pipeline_state(const std::shared_ptr<ComputePipelineState>& state) {
  trace.push_back("pipeline " + (state ? state->label : std::string("none")));
}
void ComputeCommandEncoder::set_buffer(const std::shared_ptr<Buffer>& buffer, std::uint64_t offset, std::uint32_t index) {
  trace.push_back("buffer " + std::to_string(index) + " " + RenderCommandEncoder::name_of(buffer.get()) + "@" +
                  std::to_string(offset));
}
void ComputeCommandEncoder::set_texture(const std::shared_ptr<Texture>& texture, std::uint32_t index) {
  trace.push_back("texture " + std::to_string(index) + " " + RenderCommandEncoder::name_of(texture.get()));
}
void ComputeCommandEncoder::set_sampler_state(const std::shared_ptr<SamplerState>& sampler, std::uint32_t index) {
  trace.push_back("sampler " + std::to_string(index) + " " + RenderCommandEncoder::name_of(sampler.get()));
}
void ComputeCommandEncoder::set_bytes(std::span<const std::uint8_t> bytes, std::uint32_t index) {
  trace.push_back("bytes " + std::to_string(index) + " " + RenderCommandEncoder::numbers(bytes));
}
void ComputeCommandEncoder::dispatch_threadgroups(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t tx,
                                                  std::uint32_t ty, std::uint32_t tz) {
  trace.push_back("dispatch (" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + ") threads (" +
                  std::to_string(tx) + "," + std::to_string(ty) + "," + std::to_string(tz) + ")");
}

std::shared_ptr<ComputeCommandEncoder> CommandBuffer::compute_command_encoder(const ComputePassDescriptor& desc) {
  if (executor_->refuses(Creation::ComputeEncoder)) return nullptr;
  return std::make_shared<ComputeCommandEncoder>(desc, this);
}

}  // namespace metal
