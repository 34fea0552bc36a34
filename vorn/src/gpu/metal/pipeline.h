#pragma once
// What a render pipeline of the Metal back end keeps beside its Metal state: its slot plan, the
// fixed-function settings Metal takes on the encoder, and which runtime-sized arrays each stage
// reads lengths of.
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "sys/metal/render.h"
#include "vorn/src/gpu/metal/layout.h"

namespace vorn::gpu::metal::pipeline {

struct PipelineRaw {
  std::shared_ptr<::metal::RenderPipelineState> state;
  std::shared_ptr<const layout::LayoutRaw> layout;
  ::metal::PrimitiveType primitive = ::metal::PrimitiveType::Triangle;
  ::metal::CullMode cull = ::metal::CullMode::None;
  ::metal::Winding winding = ::metal::Winding::CounterClockwise;
  bool fill = false;  // lines instead of filled triangles
  // Per stage (vertex, fragment): the (group, binding) of each runtime-sized array it reads.
  std::array<std::vector<std::pair<std::uint32_t, std::uint32_t>>, 2> sizes;
};

}  // namespace vorn::gpu::metal::pipeline
