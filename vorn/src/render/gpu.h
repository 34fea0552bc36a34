#pragma once
// The GPU a renderer draws with: instance, adapter, device and queue.
#include <optional>

#include "sys/gpu/gpu.h"

namespace vorn::render {

struct Gpu {
  gpu::Instance instance;
  gpu::Adapter adapter;
  gpu::Device device;
  gpu::Queue queue;

  // A GPU for drawing without a window, on the first adapter the instance offers.
  static std::optional<Gpu> headless();
};

}  // namespace vorn::render
