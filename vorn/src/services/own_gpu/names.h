#pragma once
// The framework's GPU modules live in vorn::gpu, beside the GPU interface's own ::gpu. Code
// inside namespace vorn writes the interface's types as gpu::Device, which now finds vorn::gpu
// first: seeing the interface's names from here keeps that code meaning what it meant.
#include "sys/gpu/gpu.h"

namespace vorn::gpu {
using namespace ::gpu;
}  // namespace vorn::gpu
