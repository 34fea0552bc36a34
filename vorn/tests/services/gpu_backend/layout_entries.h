#pragma once
// Bind group layout entries for the Metal back end's layout and group tests.
#include <cstdint>

#include "sys/gpu/gpu.h"

namespace vorn::gpu::testing {

constexpr std::uint32_t V = ::gpu::ShaderStage::VERTEX, F = ::gpu::ShaderStage::FRAGMENT,
                        C = ::gpu::ShaderStage::COMPUTE;

inline ::gpu::BindGroupLayoutEntry entry(std::uint32_t binding, std::uint32_t visibility, ::gpu::BindingType type,
                                         bool read_only = false, bool dynamic = false) {
  ::gpu::BindGroupLayoutEntry e;
  e.binding = binding;
  e.visibility = visibility;
  e.type = type;
  e.read_only = read_only;
  e.dynamic = dynamic;
  return e;
}

}  // namespace vorn::gpu::testing
