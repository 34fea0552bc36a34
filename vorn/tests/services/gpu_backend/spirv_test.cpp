// The SPIR-V translation over every shader the framework builds and the tests hold, each module
// checked by SPIRV-Tools' validator for Vulkan 1.1.
#include <gtest/gtest.h>

#include <spirv-tools/libspirv.hpp>

#include "vorn/src/app/desktop/composite.h"
#include "vorn/src/services/wgsl/overrides.h"
#include "vorn/src/services/wgsl/reflect.h"
#include "vorn/src/services/wgsl/spirv.h"
#include "vorn/tests/services/gpu_backend/wgsl_cases.h"

namespace {

namespace wgsl = vorn::gpu::metal::wgsl;
using namespace wgsl_cases;

// The validator's complaints about a module, empty when it is valid.
std::string validation_errors(const std::vector<std::uint32_t>& words) {
  spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
  std::string errors;
  tools.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t&, const char* message) {
    errors += std::string(message) + "\n";
  });
  if (!tools.Validate(words) && errors.empty()) errors = "invalid";
  return errors;
}

const char* stage_word(wgsl::ShaderStage stage) {
  return stage == wgsl::ShaderStage::Vertex ? "Vertex" : stage == wgsl::ShaderStage::Fragment ? "Fragment" : "GLCompute";
}

std::vector<NamedModule> every_module() {
  auto list = all_modules();
  list.push_back({"desktop_composite", std::string(vorn::desktop::composite::COMPOSITE_WGSL)});
  list.push_back({"checked_ops", std::string(CHECKED_OPS_WGSL)});
  list.push_back({"two_vertex", TWO_VERTEX_WGSL});
  list.push_back({"ids", IDS_WGSL});
  list.push_back({"empty_fragment", "@fragment fn fs() {}"});
  return list;
}

TEST(WgslSpirv, EveryEntryPointTranslatesToValidVulkanSpirv) {
  for (const auto& m : every_module()) {
    const auto checked = valid(m.source);
    const auto values = std::get<wgsl::OverrideValues>(wgsl::apply_overrides(checked, {}));
    for (const auto& e : wgsl::reflect(checked).entries) {
      SCOPED_TRACE(m.name + "." + e.name);
      auto result = wgsl::write_spirv(checked, values, {.stage = e.stage, .entry = e.name});
      ASSERT_TRUE(std::holds_alternative<wgsl::Spirv>(result)) << std::get<std::string>(result);
      const auto& spirv = std::get<wgsl::Spirv>(result);
      EXPECT_EQ(validation_errors(spirv.words), "");
      std::string text;
      spvtools::SpirvTools(SPV_ENV_VULKAN_1_1).Disassemble(spirv.words, &text, SPV_BINARY_TO_TEXT_OPTION_NONE);
      const auto at = text.find("OpEntryPoint ");
      ASSERT_NE(at, std::string::npos);
      EXPECT_EQ(text.substr(at, text.find(" %", at + 13) - at), std::string("OpEntryPoint ") + stage_word(e.stage))
          << "the stage";
      EXPECT_NE(text.find("\"" + spirv.entry + "\"", at), std::string::npos) << "the entry point's name";
      EXPECT_EQ(spirv.workgroup, e.workgroup);
    }
  }
}

// What SPIR-V for Vulkan can't hold comes back as an error naming it and its line.
TEST(WgslSpirv, WhatVulkanCantExpressIsAnErrorWithItsLine) {
  struct Case {
    std::string source, entry, error;
    wgsl::ShaderStage stage = wgsl::ShaderStage::Fragment;
  };
  const std::string fragment = "@fragment fn fs() -> @location(0) vec4<f32> { return vec4<f32>(1.0); }";
  const std::vector<Case> cases = {
      {fragment, "main", "no entry point 'main'"},
      {fragment, "fs", "wgsl:1:11: 'fs' is not a Vertex entry point", wgsl::ShaderStage::Vertex},
      // std140 lays a two-row matrix's columns 16 bytes apart, WGSL 8.
      {"struct U { m: mat2x2<f32> }\n@group(0) @binding(0) var<uniform> u: U;\n"
       "@fragment fn fs() -> @location(0) vec4<f32> { return vec4<f32>(u.m[0], 0.0, 1.0); }",
       "fs", "wgsl:2:23: matrix mat2x2<f32> in 'u' has no column stride GLSL's std140 layout matches"},
  };
  for (const auto& c : cases) {
    const auto checked = valid(c.source);
    auto result = wgsl::write_spirv(checked, {}, {.stage = c.stage, .entry = c.entry});
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.source;
    EXPECT_EQ(std::get<std::string>(result), c.error);
  }
}

}  // namespace
