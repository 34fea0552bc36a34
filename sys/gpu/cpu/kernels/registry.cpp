// Kernels by the BLAKE3 digest of the WGSL source they were ported from, the way a precompiled
// shader library is matched to its source. When a shader's WGSL changes, its kernel must be
// ported again and its digest recorded here.
#include <string_view>

#include "sys/gpu/cpu/kernel.h"

namespace gpu::cpu {
namespace uber {
std::shared_ptr<const Program> make_program();
}
namespace straight_alpha {
std::shared_ptr<const Program> make_program();
}

namespace {
struct Entry {
  std::string_view digest;
  std::shared_ptr<const Program> (*make)();
};
constexpr Entry KERNELS[] = {
    {"8b773f8fcd02655fc0130644466714dd90420b1d8ab02108f12608892179725f", uber::make_program},
    {"54aa115b46bd8597e66d21a56e4a13a842c08618a27e559f4177ed613201120a", straight_alpha::make_program},
};
}  // namespace

std::shared_ptr<const Program> find_program(std::string_view digest) {
  for (const auto& e : KERNELS) {
    if (e.digest == digest) return e.make();
  }
  return nullptr;
}

}  // namespace gpu::cpu
