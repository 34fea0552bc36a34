#pragma once
// Compute kernels of the CPU back end: the hand-ported C++ form of a WGSL compute module, chosen
// by the BLAKE3 digest of the module's source as draw kernels are.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "sys/gpu/gpu.h"

namespace gpu::cpu {

struct ComputeDispatch {
  std::array<std::uint32_t, 3> groups{1, 1, 1};     // workgroups in the grid
  std::array<std::uint32_t, 3> workgroup{1, 1, 1};  // invocations of one workgroup
  // The bytes of the buffer bound at (group, binding), from its offset; empty when unbound.
  std::function<std::span<std::uint8_t>(std::uint32_t group, std::uint32_t binding)> buffer;
  std::span<const std::uint8_t> immediates;
};

class ComputeKernel {
 public:
  virtual ~ComputeKernel() = default;
  virtual bool has_entry(std::string_view name) const = 0;
  // The entry point's @workgroup_size.
  virtual std::array<std::uint32_t, 3> workgroup_size(std::string_view entry) const = 0;
  // Runs every invocation of the grid.
  virtual void dispatch(std::string_view entry, const ComputeDispatch& dispatch) const = 0;
};

// The compute kernel whose WGSL source has this digest, or none.
std::shared_ptr<const ComputeKernel> find_compute_kernel(std::string_view digest);

// A compute module compiled by the stock back end: its kernel.
class ComputeProgram final : public ShaderProgram {
 public:
  explicit ComputeProgram(std::shared_ptr<const ComputeKernel> kernel) : kernel_(std::move(kernel)) {}
  const ComputeKernel& kernel() const { return *kernel_; }

 private:
  std::shared_ptr<const ComputeKernel> kernel_;
};

}  // namespace gpu::cpu
