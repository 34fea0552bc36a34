/*
 * Records compute commands as text when traces are kept, and runs dispatches through CPU kernels.
 * The set calls only store state; a dispatch matches it against the function's plan and queues the
 * work on the command buffer. Bindings are therefore fixed at the dispatch and later set calls
 * don't alter it, while buffer contents are read when the work runs.
 */
#include "sys/metal/compute.h"

#include <algorithm>
#include <cstring>

#include "base/src/fatal.h"
#include "sys/gpu/cpu/compute.h"
#include "sys/metal/library.h"

namespace metal {

std::variant<std::shared_ptr<ComputePipelineState>, std::string> new_compute_pipeline_state_with_function(
    std::string label, const std::shared_ptr<Function>& function) {
  if (!function) return std::string("a compute pipeline needs a function");
  return std::make_shared<ComputePipelineState>(std::move(label), function);
}

// The owner is a plain pointer, so the command buffer must outlive the encoder. Without an owner,
// dispatches are only traced.
ComputeCommandEncoder::ComputeCommandEncoder(ComputePassDescriptor desc, CommandBuffer* owner)
    : descriptor(std::move(desc)), owner_(owner) {
  if (owner_) sample_counter(*owner_, descriptor.samples, descriptor.start_of_encoder_sample);
}

void ComputeCommandEncoder::end_encoding() {
  // A repeated call does nothing, so the end sample is requested once.
  if (ended_) return;
  ended_ = true;
  if (owner_) sample_counter(*owner_, descriptor.samples, descriptor.end_of_encoder_sample);
}

void ComputeCommandEncoder::set_compute_pipeline_state(const std::shared_ptr<ComputePipelineState>& state) {
  if (keeping_traces()) trace.push_back("pipeline " + (state ? state->label : std::string("none")));
  state_ = state;
}
void ComputeCommandEncoder::set_buffer(const std::shared_ptr<Buffer>& buffer, std::uint64_t offset, std::uint32_t index) {
  if (keeping_traces()) trace.push_back("buffer " + std::to_string(index) + " " + RenderCommandEncoder::name_of(buffer.get()) + "@" +
                  std::to_string(offset));
  // The offset is not checked here but when a kernel asks for the binding.
  buffers_[index] = {buffer, offset};
}
void ComputeCommandEncoder::set_texture(const std::shared_ptr<Texture>& texture, std::uint32_t index) {
  if (keeping_traces()) trace.push_back("texture " + std::to_string(index) + " " + RenderCommandEncoder::name_of(texture.get()));
}
void ComputeCommandEncoder::set_sampler_state(const std::shared_ptr<SamplerState>& sampler, std::uint32_t index) {
  if (keeping_traces()) trace.push_back("sampler " + std::to_string(index) + " " + RenderCommandEncoder::name_of(sampler.get()));
}
void ComputeCommandEncoder::set_bytes(std::span<const std::uint8_t> bytes, std::uint32_t index) {
  if (keeping_traces()) trace.push_back("bytes " + std::to_string(index) + " " + RenderCommandEncoder::numbers(bytes));
  // Copied, so the caller's bytes need not last until the dispatch.
  bytes_[index].assign(bytes.begin(), bytes.end());
}
void ComputeCommandEncoder::dispatch_threadgroups(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t tx,
                                                  std::uint32_t ty, std::uint32_t tz) {
  if (keeping_traces()) trace.push_back("dispatch (" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + ") threads (" +
                  std::to_string(tx) + "," + std::to_string(ty) + "," + std::to_string(tz) + ")");
  // A function runs as the CPU back end's kernel of the WGSL it was translated from, reading the
  // buffers at the slots its plan names; a pipeline without one only records.
  if (!owner_ || !state_ || !state_->function || x == 0 || y == 0 || z == 0) return;
  const auto& function = *state_->function;
  auto kernel = gpu::cpu::find_compute_kernel(function.digest);
  // A missing kernel or entry stops the program instead of leaving the output buffers silently
  // unwritten.
  if (!kernel || !kernel->has_entry(function.entry)) {
    vorn::fatal("the soft device has no kernel for compute function " + function.name + " (WGSL " + function.digest +
                ")");
  }
  struct Bound {
    std::uint32_t group, binding;
    std::shared_ptr<Buffer> buffer;
    std::uint64_t offset;
    std::uint64_t length = UINT64_MAX;  // the binding's byte length when the sizes buffer gives it
  };
  std::vector<Bound> bound;
  for (const auto& s : plan_slots(function.plan)) {
    // Slots with no buffer set are left out, and the kernel gets an empty span for them.
    if (s.table != 'b') continue;
    auto it = buffers_.find(s.slot);
    if (it != buffers_.end()) bound.push_back({s.group, s.binding, it->second.first, it->second.second});
  }
  if (auto sizes = plan_sizes(function.plan); sizes && bytes_.count(sizes->slot)) {
    const auto& lengths = bytes_[sizes->slot];
    // The bytes hold one 32-bit length per binding, in the plan's order. With 12 bytes the first
    // three bindings get a length and a fourth keeps the unlimited default.
    for (std::size_t i = 0; i < sizes->bindings.size() && (i + 1) * 4 <= lengths.size(); ++i) {
      std::uint32_t length = 0;
      std::memcpy(&length, lengths.data() + i * 4, 4);
      for (auto& b : bound) {
        if (std::pair{b.group, b.binding} == sizes->bindings[i]) b.length = length;
      }
    }
  }
  // Everything is captured by value, and the shared pointers keep the buffers alive, so the work
  // doesn't depend on the encoder still existing.
  owner_->add_work([kernel, entry = function.entry, bound = std::move(bound), groups = std::array{x, y, z},
                    workgroup = std::array{tx, ty, tz}] {
    gpu::cpu::ComputeDispatch d;
    d.groups = groups;
    d.workgroup = workgroup;
    d.buffer = [&](std::uint32_t group, std::uint32_t binding) -> std::span<std::uint8_t> {
      for (const auto& b : bound) {
        if (b.group == group && b.binding == binding && b.buffer && b.offset <= b.buffer->length()) {
          // In a 256-byte buffer bound at offset 64, a length of 100 gives 100 bytes and the
          // default gives the remaining 192. The offset test above keeps the subtraction from
          // wrapping around.
          return {b.buffer->contents() + b.offset, std::size_t(std::min(b.length, b.buffer->length() - b.offset))};
        }
      }
      return {};
    };
    kernel->dispatch(entry, d);
  });
}

std::shared_ptr<ComputeCommandEncoder> CommandBuffer::compute_command_encoder(const ComputePassDescriptor& desc) {
  // A refusal comes back as null, which callers must check before encoding.
  if (executor_->refuses(Creation::ComputeEncoder)) return nullptr;
  return std::make_shared<ComputeCommandEncoder>(desc, this);
}

}  // namespace metal
