// The invocation-ids compute module as a CPU kernel: every invocation of the grid, in any order
// (each writes its own element), stores (id, 1) at id.y * width + id.x while that is inside the
// array.
#include <cstring>

#include "sys/gpu/cpu/compute.h"

namespace gpu::cpu::invocation_ids {
namespace {

class Kernel final : public ComputeKernel {
 public:
  bool has_entry(std::string_view name) const override { return name == "main"; }
  std::array<std::uint32_t, 3> workgroup_size(std::string_view) const override { return {4, 2, 1}; }
  void dispatch(std::string_view, const ComputeDispatch& d) const override {
    const auto ids = d.buffer(0, 0);
    const std::uint64_t length = ids.size() / 16;
    const std::uint32_t width = d.groups[0] * 4u;  // the module's own arithmetic, in u32
    const std::uint64_t nx = std::uint64_t(d.groups[0]) * d.workgroup[0];
    const std::uint64_t ny = std::uint64_t(d.groups[1]) * d.workgroup[1];
    const std::uint64_t nz = std::uint64_t(d.groups[2]) * d.workgroup[2];
    for (std::uint64_t z = 0; z < nz; ++z) {
      for (std::uint64_t y = 0; y < ny; ++y) {
        for (std::uint64_t x = 0; x < nx; ++x) {
          const std::uint32_t index = std::uint32_t(y) * width + std::uint32_t(x);
          if (index >= length) continue;
          const std::uint32_t value[4] = {std::uint32_t(x), std::uint32_t(y), std::uint32_t(z), 1u};
          std::memcpy(ids.data() + std::uint64_t(index) * 16, value, 16);
        }
      }
    }
  }
};

}  // namespace

std::shared_ptr<const ComputeKernel> make_kernel() { return std::make_shared<Kernel>(); }

}  // namespace gpu::cpu::invocation_ids
