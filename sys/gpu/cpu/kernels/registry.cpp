// Kernels by the BLAKE3 digest of the WGSL source they were ported from, the way a precompiled
// shader library is matched to its source. When a shader's WGSL changes, its kernel must be
// ported again and its digest recorded here.
#include <string_view>

#include "sys/gpu/cpu/compute.h"
#include "sys/gpu/cpu/kernel.h"

namespace gpu::cpu {
namespace uber {
// The makers share one name and signature, so only the enclosing namespace tells them apart; a
// definition placed in another namespace would leave the table's reference unresolved at link
// time.
std::shared_ptr<const Program> make_program();
}
namespace straight_alpha {
std::shared_ptr<const Program> make_program();
}
namespace layer_gaussian {
std::shared_ptr<const Program> make_program();
}
namespace backdrop_blur {
std::shared_ptr<const Program> make_program();
}
namespace backdrop_composite {
std::shared_ptr<const Program> make_program();
}
namespace video {
std::shared_ptr<const Program> make_program();
}
namespace desktop_composite {
std::shared_ptr<const Program> make_program();
}

namespace invocation_ids {
std::shared_ptr<const ComputeKernel> make_kernel();
}

namespace {
struct Entry {
  // Views a string literal, which lives for the whole program, so the entry owns nothing and
  // cannot dangle.
  std::string_view digest;
  // A function pointer instead of a finished program keeps the table constexpr and puts off any
  // building until a digest matches.
  std::shared_ptr<const Program> (*make)();
};
// Order matters only if a digest appears twice, when the earlier entry wins.
constexpr Entry KERNELS[] = {
    {"8b773f8fcd02655fc0130644466714dd90420b1d8ab02108f12608892179725f", uber::make_program},
    {"54aa115b46bd8597e66d21a56e4a13a842c08618a27e559f4177ed613201120a", straight_alpha::make_program},
    {"61ac8bcc722c9467132f1d959c06cc3529ebc81c05217c6cd2977139f039482b", layer_gaussian::make_program},
    {"cb87626c361c775214d80e9fe4c19841b56bd56629ba4e3a2d93f7843e0a796f", backdrop_blur::make_program},
    {"dcac06c0654d5ce15a07deaabda1bda17a23523fc3e2cf36d0d72b1d04136b83", backdrop_composite::make_program},
    {"7884f9d4c45f933a0808855c9c6b7906c4f1d8909426d15bff29c05d0bca3a9c", video::make_program},
    {"7570a56e5c9f5d3019745a8d3014c75223b18fc0343bebe7a2b25bd04b23ea74", desktop_composite::make_program},
};
// Kept apart from Entry because the makers return a different type; a compute digest given to
// find_program therefore yields null.
struct ComputeEntry {
  std::string_view digest;
  std::shared_ptr<const ComputeKernel> (*make)();
};
constexpr ComputeEntry COMPUTE_KERNELS[] = {
    {"0e8a32e3d109d56da5520ae2ad02d9177ae17e2cd18a1cd11fdd19d2a69d38ea", invocation_ids::make_kernel},
};
}  // namespace

// Compares text exactly, so the digest must be bare lowercase hex: "0E8A..." would miss the entry
// starting "0e8a...".
std::shared_ptr<const ComputeKernel> find_compute_kernel(std::string_view digest) {
  for (const auto& e : COMPUTE_KERNELS) {
    if (e.digest == digest) return e.make();
  }
  return nullptr;
}

std::shared_ptr<const Program> find_program(std::string_view digest) {
  for (const auto& e : KERNELS) {
    // The maker runs on every successful lookup, as no result is kept here.
    if (e.digest == digest) return e.make();
  }
  // An unknown or empty digest ends here, so callers must handle null.
  return nullptr;
}

}  // namespace gpu::cpu
