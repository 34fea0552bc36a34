#pragma once
// Translates one entry point of a checked module to a SPIR-V module for Vulkan (1.1 and later),
// by way of GLSL 4.50 (glsl.h) compiled with shaderc.
//
// The binding model the Vulkan back end builds its layouts and pipelines to:
// - A resource at @group(G) @binding(B) is descriptor set G, binding B, unchanged. Uniform
//   buffers are uniform-buffer descriptors, storage buffers storage-buffer descriptors (read-only
//   ones decorated NonWritable), textures sampled-image descriptors, samplers sampler descriptors
//   (textures and samplers stay separate, as in WGSL).
// - Buffers keep WGSL's layout byte for byte: every offset, array stride and matrix stride is
//   WGSL's, or the translation fails naming the type that Vulkan's standard layouts can't match.
// - A runtime-sized array stays a runtime array; arrayLength reads the descriptor's range
//   (OpArrayLength), so that range must be the binding's size as WebGPU gives it (the rest of the
//   buffer when the binding names none). Dynamic indices are held inside every array, runtime
//   ones included.
// - Override constants are substituted at translation, as the MSL writer does: the values given
//   here are baked into the module, so a pipeline with other values translates again. No
//   specialization constants are declared.
// - Immediates, once the front end reads them, are one push-constant block at offset 0.
// - Clip space: WebGPU's clip y points up, Vulkan's down. The translator mends it: every vertex
//   entry point's output position has y negated (flip_y, on by default), so the back end uses
//   plain viewports (positive height, y = the WebGPU viewport's y) and keeps the pipeline's
//   front-face winding as WebGPU states it: the framebuffer positions are WebGPU's, so a
//   counter-clockwise triangle is VK_FRONT_FACE_COUNTER_CLOCKWISE. Depth's range is [0, 1] on
//   both sides.
// - One module per entry point; its SPIR-V entry point is "main" (Spirv::entry), whatever the
//   WGSL one is called.
#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "vorn/src/services/wgsl/check.h"
#include "vorn/src/services/wgsl/overrides.h"

namespace vorn::gpu::metal::wgsl {

struct SpirvOptions {
  ShaderStage stage = ShaderStage::Vertex;
  std::string entry;    // the WGSL entry point's name
  bool flip_y = true;   // negate a vertex stage's output position.y (see above)
  // A point-list pipeline's vertex stage: Vulkan leaves a point's size to the shader, WebGPU's
  // points are one pixel.
  bool point_size = false;
};

struct Spirv {
  std::vector<std::uint32_t> words;
  std::string entry;  // the SPIR-V entry point's name: "main"
  std::array<std::uint32_t, 3> workgroup{1, 1, 1};
};

// A construct the translation can't express, or a compile failure, comes back as one line naming
// the construct and its WGSL line.
std::variant<Spirv, std::string> write_spirv(const Checked& checked, const OverrideValues& overrides,
                                             const SpirvOptions& options);

}  // namespace vorn::gpu::metal::wgsl
