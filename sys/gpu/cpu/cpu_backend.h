#pragma once
// The stock back end: a tiled, threaded CPU rasteriser running shaders as C++ kernels.
#include <memory>

#include "sys/gpu/gpu.h"

namespace gpu::cpu {

// threads = 0 uses every core.
std::shared_ptr<Backend> make_backend(unsigned threads = 0);

}  // namespace gpu::cpu
