#include "vorn/src/render/renderer/translucency.h"

#include <algorithm>

namespace vorn::render::translucency {

std::optional<gpu::CompositeAlphaMode> mode(const gpu::Surface& surface, const gpu::Adapter& adapter) {
  const auto modes = surface.capabilities(adapter).alpha_modes;
  for (auto wanted : {gpu::CompositeAlphaMode::PreMultiplied, gpu::CompositeAlphaMode::PostMultiplied,
                      gpu::CompositeAlphaMode::Inherit}) {
    if (std::find(modes.begin(), modes.end(), wanted) != modes.end()) return wanted;
  }
  return std::nullopt;
}

bool straight_alpha(std::optional<gpu::CompositeAlphaMode> configured, gpu::BackendKind backend) {
  return configured == gpu::CompositeAlphaMode::PostMultiplied && backend != gpu::BackendKind::Metal;
}

bool serves(const Gpu& g, const gpu::Surface& surface, std::uint32_t features, bool translucent) {
  if (!surface.presentable_by(g.adapter)) return false;
  // A wanted feature the adapter lacks was never going to be on the device.
  const std::uint32_t possible = features & g.adapter.features();
  if ((g.device.features() & possible) != possible) return false;
  return !translucent || mode(surface, g.adapter).has_value();
}

bool prefer_keeps(const gpu::Adapter& candidate, const gpu::Adapter& picked, const gpu::Surface& surface) {
  const bool software = candidate.info().device_type == gpu::DeviceType::Cpu;
  if (software && picked.info().device_type != gpu::DeviceType::Cpu) return false;
  return surface.presentable_by(candidate) && mode(surface, candidate).has_value();
}

int prefer_order(const gpu::Adapter& adapter) {
  switch (adapter.info().device_type) {
    case gpu::DeviceType::IntegratedGpu: return 0;
    case gpu::DeviceType::DiscreteGpu: return 1;
    case gpu::DeviceType::VirtualGpu: return 2;
    case gpu::DeviceType::Other: return 3;
    case gpu::DeviceType::Cpu: return 4;
  }
  return 3;
}

}  // namespace vorn::render::translucency
