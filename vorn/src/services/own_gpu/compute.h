#pragma once
// Compute pipelines' records and the compute pass: one compute command encoder on the encoder's
// command buffer, binding the compute stage lazily as render passes do, flushed inside each
// dispatch.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "sys/metal/compute.h"
#include "vorn/src/services/own_gpu/binds.h"
#include "vorn/src/services/own_gpu/encode.h"
#include "vorn/src/services/own_gpu/query.h"
#include "vorn/src/services/own_gpu/shader.h"

namespace vorn::gpu::metal::compute {

struct ComputeRaw {
  std::shared_ptr<::metal::ComputePipelineState> state;
  std::shared_ptr<const layout::LayoutRaw> layout;
  std::array<std::uint32_t, 3> workgroup{1, 1, 1};
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;  // (group, binding) of runtime-sized arrays
};

// Compiles the stage against `layout` (derived from the stage when null) and builds the pipeline;
// a stage that does not compile stops the program with the label and why.
std::shared_ptr<const ComputeRaw> create_compute(const device::Shared& device, const std::string& label,
                                                 std::shared_ptr<const layout::LayoutRaw> layout,
                                                 const shader::Stage& stage);

struct ComputePassDesc {
  std::optional<query::QuerySet> timestamps;
  std::optional<std::uint32_t> beginning, end;
};

class MetalComputePass {
 public:
  MetalComputePass(const encode::MetalEncoder& encoder, const ComputePassDesc& desc);
  ~MetalComputePass();
  MetalComputePass(const MetalComputePass&) = delete;
  MetalComputePass& operator=(const MetalComputePass&) = delete;

  void set_pipeline(const std::shared_ptr<const ComputeRaw>& pipeline);
  void set_bind_group(std::uint32_t index, const std::shared_ptr<const layout::GroupRaw>& group,
                      std::vector<std::uint32_t> offsets = {});
  void set_immediates(std::uint32_t offset, std::span<const std::uint8_t> bytes);
  void dispatch_workgroups(std::uint32_t x, std::uint32_t y, std::uint32_t z);

  const std::shared_ptr<::metal::ComputeCommandEncoder>& raw() const { return raw_; }
  const std::vector<std::uint8_t>& immediates() const { return binds_.immediates(); }

 private:
  std::shared_ptr<encode::MetalEncoder::Guarded> rec_;
  std::shared_ptr<::metal::ComputeCommandEncoder> raw_;
  KeepList keep_;
  std::shared_ptr<const ComputeRaw> pipeline_;
  pass::LazyBinds binds_;
};

}  // namespace vorn::gpu::metal::compute
