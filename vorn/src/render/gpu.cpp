/*
 * Opens adapter, device and queue in turn, each from the one before; without an adapter the result
 * is none.
 */
#include "vorn/src/render/gpu.h"

namespace vorn::render {

std::optional<Gpu> Gpu::headless() {
  Gpu g;
  auto adapter = g.instance.request_adapter();
  if (!adapter) return std::nullopt;
  g.adapter = *adapter;
  g.device = g.adapter.request_device();
  g.queue = g.device.queue();
  return g;
}

}  // namespace vorn::render
