#include "vorn/src/services/wgsl/spirv.h"

#include <shaderc/shaderc.hpp>

#include "vorn/src/services/wgsl/glsl.h"

namespace vorn::gpu::metal::wgsl {

namespace {

shaderc_shader_kind kind_of(ShaderStage stage) {
  switch (stage) {
    case ShaderStage::Vertex: return shaderc_vertex_shader;
    case ShaderStage::Fragment: return shaderc_fragment_shader;
    default: return shaderc_compute_shader;
  }
}

}  // namespace

std::variant<Spirv, std::string> write_spirv(const Checked& checked, const OverrideValues& overrides,
                                             const SpirvOptions& options) {
  auto glsl = write_glsl(checked, overrides, {options.stage, options.entry, options.flip_y, options.point_size});
  if (auto* error = std::get_if<std::string>(&glsl)) return *error;
  const Glsl& text = std::get<Glsl>(glsl);

  // One compiler for the process: shaderc takes compile requests from any thread.
  static const shaderc::Compiler compiler;
  shaderc::CompileOptions compile;
  compile.SetTargetEnvironment(shaderc_target_env_vulkan, shaderc_env_version_vulkan_1_1);
  compile.SetTargetSpirv(shaderc_spirv_version_1_3);
  // Drivers optimise what they are given; translating fast matters more here.
  compile.SetOptimizationLevel(shaderc_optimization_level_zero);
  const auto result = compiler.CompileGlslToSpv(text.source, kind_of(options.stage), options.entry.c_str(), compile);
  if (result.GetCompilationStatus() != shaderc_compilation_status_success) {
    // The GLSL is this translator's own: a failure here is its fault, not the module's.
    std::string message = result.GetErrorMessage();
    if (const auto end = message.find('\n'); end != std::string::npos) message.resize(end);
    return "the GLSL written for entry point '" + options.entry + "' does not compile: " + message;
  }
  Spirv out;
  out.words.assign(result.cbegin(), result.cend());
  out.entry = "main";  // GLSL's entry point keeps its name in SPIR-V
  out.workgroup = text.workgroup;
  return out;
}

}  // namespace vorn::gpu::metal::wgsl
