#pragma once
// Writes one entry point of a checked module as GLSL 4.50 for Vulkan, the text the SPIR-V
// translation (spirv.h) compiles. The binding model and the clip-space rule are spirv.h's.
// Where GLSL's built-ins differ from WGSL's (integer division by zero, the remainder's sign,
// float-to-integer conversion, clamp, select, the pack functions, round, shifts past the width,
// indices out of range), the text spells out WGSL's meaning.
#include <array>
#include <cstdint>
#include <string>
#include <variant>

#include "vorn/src/services/wgsl/check.h"
#include "vorn/src/services/wgsl/overrides.h"

namespace vorn::gpu::metal::wgsl {

struct GlslOptions {
  ShaderStage stage = ShaderStage::Vertex;
  std::string entry;   // the WGSL entry point's name
  bool flip_y = true;  // negate a vertex stage's output position.y
  bool point_size = false;  // a point-list pipeline's vertex stage: points are one pixel, as in WebGPU
};

struct Glsl {
  std::string source;  // the entry point is GLSL's main
  std::array<std::uint32_t, 3> workgroup{1, 1, 1};
};

// An error is one line, "wgsl:LINE:COLUMN: message", naming what GLSL can't express.
std::variant<Glsl, std::string> write_glsl(const Checked& checked, const OverrideValues& overrides,
                                           const GlslOptions& options);

}  // namespace vorn::gpu::metal::wgsl
