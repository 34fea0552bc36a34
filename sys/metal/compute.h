#pragma once
// Compute command encoders of the soft Metal layer: like render encoders they keep their calls as
// a trace; dispatches are recorded, not run.
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "sys/metal/metal.h"
#include "sys/metal/render.h"

namespace metal {

class ComputePipelineState {
 public:
  explicit ComputePipelineState(std::string label, std::shared_ptr<Function> function = nullptr)
      : label(std::move(label)), function(std::move(function)) {}
  const std::string label;
  const std::shared_ptr<Function> function;
};

// The pipeline state, or the error's description.
std::variant<std::shared_ptr<ComputePipelineState>, std::string> new_compute_pipeline_state_with_function(
    std::string label, const std::shared_ptr<Function>& function);

struct ComputePassDescriptor {
  std::shared_ptr<CounterSampleBuffer> samples;
  std::uint32_t start_of_encoder_sample = COUNTER_DONT_SAMPLE, end_of_encoder_sample = COUNTER_DONT_SAMPLE;
};

class ComputeCommandEncoder {
 public:
  ComputeCommandEncoder(ComputePassDescriptor desc, CommandBuffer* owner);
  const ComputePassDescriptor descriptor;
  std::vector<std::string> trace;

  void set_compute_pipeline_state(const std::shared_ptr<ComputePipelineState>& state);
  void set_buffer(const std::shared_ptr<Buffer>& buffer, std::uint64_t offset, std::uint32_t index);
  void set_texture(const std::shared_ptr<Texture>& texture, std::uint32_t index);
  void set_sampler_state(const std::shared_ptr<SamplerState>& sampler, std::uint32_t index);
  void set_bytes(std::span<const std::uint8_t> bytes, std::uint32_t index);
  void dispatch_threadgroups(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t tx, std::uint32_t ty,
                             std::uint32_t tz);
  void end_encoding();
  bool ended() const { return ended_; }

 private:
  bool ended_ = false;
  CommandBuffer* owner_;
  // What a dispatch runs with: the pipeline and the buffers by slot, with their offsets.
  std::shared_ptr<ComputePipelineState> state_;
  std::map<std::uint32_t, std::pair<std::shared_ptr<Buffer>, std::uint64_t>> buffers_;
  std::map<std::uint32_t, std::vector<std::uint8_t>> bytes_;
};

}  // namespace metal
