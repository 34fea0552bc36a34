// Shader modules, stage compilation, automatic layouts and pipelines built from shaders.
#include <gtest/gtest.h>

#include "sys/blake3/blake3.h"
#include "sys/metal/compute.h"
#include "sys/metal/library.h"
#include "vorn/src/services/own_gpu/compute.h"
#include "vorn/src/services/own_gpu/derive.h"
#include "vorn/src/services/own_gpu/pipeline.h"
#include "vorn/src/services/own_gpu/shader.h"
#include "vorn/tests/services/gpu_backend/layout_entries.h"
#include "vorn/tests/services/gpu_backend/metal_fixture.h"
#include "vorn/tests/services/gpu_backend/wgsl_cases.h"

namespace {

namespace shader = vorn::gpu::metal::shader;
namespace layout = vorn::gpu::metal::layout;
namespace derive = vorn::gpu::metal::derive;
namespace pl = vorn::gpu::metal::pipeline;
namespace cp = vorn::gpu::metal::compute;
using vorn::gpu::testing::MetalFixture;

constexpr std::array<bool, 6> NO_CHECKS{};

using wgsl_cases::IDS_WGSL;
using wgsl_cases::TWO_VERTEX_WGSL;

// Each use pairs an entry point with its stage; nullopt leaves derive to find the stage's single
// entry point. The fixed label "test" opens some of the messages the death tests expect.
std::shared_ptr<const layout::LayoutRaw> layout_of(const std::shared_ptr<const shader::ShaderModule>& module,
                                                   std::vector<std::pair<std::optional<std::string>, layout::Stage>> uses) {
  std::vector<derive::Use> list;
  for (auto& [entry, stage] : uses) list.push_back({module, entry, stage});
  return derive::layout("test", list);
}

// Gives the error text, or "compiled" on success, so that a table of cases can compare one string
// either way.
std::string compile_error(const MetalFixture& f, const shader::Stage& stage, const layout::StageMap& binds) {
  auto result = shader::compile(*f.shared, stage, binds, false);
  if (auto* error = std::get_if<std::string>(&result)) return *error;
  return "compiled";
}

TEST(MetalShader, WgslStagesCompileToTheFunctionTheSoftDeviceRuns) {
  MetalFixture f;
  auto module = shader::create_wgsl("ids", IDS_WGSL, NO_CHECKS, false);
  auto plan = layout_of(module, {{std::nullopt, layout::COMPUTE}});
  // The shader's binding is in group 2, so the list is padded up to three groups.
  ASSERT_EQ(plan->groups.size(), 3u);  // groups 0 and 1 empty
  EXPECT_TRUE(plan->groups[0]->empty());
  const auto& binds = plan->stages[layout::COMPUTE];
  ASSERT_TRUE(binds.sizes);
  auto compiled = shader::compile(*f.shared, {module, {{"WIDTH", 8}}, std::nullopt, layout::COMPUTE}, binds, false);
  // The failure text is evaluated only when the assertion fails, which is when the variant holds a
  // string; on success that std::get would throw.
  ASSERT_TRUE(std::holds_alternative<shader::Compiled>(compiled)) << std::get<std::string>(compiled);
  const auto& c = std::get<shader::Compiled>(compiled);
  EXPECT_EQ(c.workgroup, (std::array<std::uint32_t, 3>{4, 2, 1}));
  // Group 2 binding 1 is the one buffer whose size the shader asks for. The plan string below puts
  // it at buffer 0 and the table of sizes at buffer 1.
  EXPECT_EQ(c.sizes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{2, 1}}));
  // main can't name a function in Metal's language, so the generated one is main_ while entry
  // keeps the WGSL name.
  EXPECT_EQ(c.function->name, "main_");
  EXPECT_EQ(c.function->entry, "main");
  EXPECT_EQ(c.function->digest, blake3::to_hex(std::get<std::shared_ptr<const shader::Ir>>(module->kind)->hash));
  EXPECT_EQ(c.function->plan, "(2,1)b0w sizes b1 for (2,1)");
  EXPECT_TRUE(module->ready());
}

TEST(MetalShader, StageMistakesComeBackAsText) {
  MetalFixture f;
  auto two = shader::create_wgsl("two", TWO_VERTEX_WGSL, NO_CHECKS, false);
  // Both vertex entries feed this plan, so the vertex map also holds b's storage buffer, which a
  // precompiled library can't work with.
  auto plan = layout_of(two, {{"a", layout::VERTEX}, {"b", layout::VERTEX}, {"fs", layout::FRAGMENT}});
  const auto& vertex = plan->stages[layout::VERTEX];
  // The library holds vs alone. Listing fs as well gives a module that promises a function the
  // library lacks, while lonely lists exactly what is there.
  const auto blob = metal::library_data(std::vector<metal::Function>{{"vs", std::string(64, 'a'), "vs", ""}});
  std::vector<shader::LibraryEntry> vs_fs = {{"vs"}, {"fs"}};
  auto library = shader::create_passthrough(blob, vs_fs);
  auto lonely = shader::create_passthrough(blob, {{"vs"}});
  const std::uint8_t junk[] = {1, 2, 3};
  auto broken = shader::create_passthrough(junk, {{"vs"}});
  // Left empty, so it holds no storage buffer whose size would have to be passed.
  layout::StageMap uniform_only;
  struct Case {
    const char* what;
    shader::Stage stage;
    const layout::StageMap* binds;
    std::string result;
  };
  // A named library stage must be among the listed entries and also in the library itself: main
  // fails as no entry point, while fs is listed and fails as no function.
  const Case cases[] = {
      {"two vertex entries, none named", {two, {}, std::nullopt, layout::VERTEX}, &vertex, "no single Vertex entry point"},
      {"unknown override", {two, {{"SPEED", 1}}, "a", layout::VERTEX}, &vertex, "a: overrides: no override named 'SPEED'"},
      {"named entry", {two, {}, "a", layout::VERTEX}, &vertex, "compiled"},
      {"library, unknown entry", {library, {}, "main", layout::VERTEX}, &uniform_only, "no entry point main"},
      {"library, two entries, none named", {library, {}, std::nullopt, layout::VERTEX}, &uniform_only,
       "no single Vertex entry point"},
      {"library without the function", {library, {}, "fs", layout::FRAGMENT}, &uniform_only, "no function fs"},
      {"library, one entry", {lonely, {}, std::nullopt, layout::VERTEX}, &uniform_only, "compiled"},
      {"library with a storage buffer", {lonely, {}, std::nullopt, layout::VERTEX}, &vertex,
       "a precompiled library can't read storage buffers' sizes"},
      {"library that did not load", {broken, {}, "vs", layout::VERTEX}, &uniform_only,
       "metallib: not a library: no VSML magic"},
  };
  for (const auto& c : cases) EXPECT_EQ(compile_error(f, c.stage, *c.binds), c.result) << c.what;
  // Loading is not enough to be ready: this library did load, as its debug text shows, but it
  // lacks fs.
  EXPECT_FALSE(library->ready());
  EXPECT_TRUE(lonely->ready());
  EXPECT_FALSE(broken->ready());
  EXPECT_EQ(library->debug(), "Library { library: loaded, entries: [vs (1, 1, 1), fs (1, 1, 1)] }");
}

TEST(MetalShader, DerivedLayoutsShareBindingsAcrossStages) {
  auto two = shader::create_wgsl("two", TWO_VERTEX_WGSL, NO_CHECKS, false);
  // Only a and fs are used. They share the uniform buffer at group 0 binding 0, so it becomes one
  // entry visible to both stages, and each stage places it at its own buffer 0.
  auto plan = layout_of(two, {{"a", layout::VERTEX}, {"fs", layout::FRAGMENT}});
  ASSERT_EQ(plan->groups.size(), 1u);
  const auto& entries = *plan->groups[0];
  ASSERT_EQ(entries.size(), 1u);  // b's storage buffer is not used by a or fs
  EXPECT_EQ(entries[0].visibility, ::gpu::ShaderStage::VERTEX | ::gpu::ShaderStage::FRAGMENT);
  EXPECT_EQ(entries[0].type, ::gpu::BindingType::UniformBuffer);
  EXPECT_EQ(plan->stages[layout::VERTEX].find(0, 0)->buffer, 0);
  EXPECT_EQ(plan->stages[layout::FRAGMENT].find(0, 0)->buffer, 0);
}

TEST(MetalShaderDeathTest, ModulesAndLayoutsThatCantBeUsedStop) {
  // Column 7 is the opening brace, where the parser gives up.
  EXPECT_DEATH(shader::create_wgsl("broken", "fn f( {", NO_CHECKS, false), "broken: wgsl:1:7: expected a parameter name");
  // A source the precompiled library knows is parsed only when a stage needs it.
  auto known = shader::create_wgsl("known", "fn f( {", NO_CHECKS, true);
  // Creating the module went through; the same mistake stops here, once deriving the layout needs
  // the parsed source.
  EXPECT_DEATH(layout_of(known, {{std::nullopt, layout::VERTEX}}), "known: wgsl:1:7");
  auto two = shader::create_wgsl("two", TWO_VERTEX_WGSL, NO_CHECKS, false);
  EXPECT_DEATH(layout_of(two, {{std::nullopt, layout::VERTEX}}), "test: no single Vertex entry point");
  EXPECT_DEATH(layout_of(two, {{"c", layout::VERTEX}}), "test: no entry point c");
  auto library = shader::create_passthrough(metal::library_data({}), {{"vs"}});
  EXPECT_DEATH(layout_of(library, {{"vs", layout::VERTEX}}),
               "has no test: a layout derived from a precompiled library's entry points");
  EXPECT_DEATH(shader::create_passthrough({}, {}), "has no passthrough shaders other than a metallib");
}

TEST(MetalShaderDeathTest, PipelinesWhoseStagesDontCompileStop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the soft device runs an executor thread
  MetalFixture f;
  auto ids = shader::create_wgsl("ids", IDS_WGSL, NO_CHECKS, false);
  // The null layout asks for one derived from the stage. WIDTH is a u32, so -1 can't be converted,
  // and the message opens with the label and the entry point that was picked.
  EXPECT_DEATH(cp::create_compute(*f.shared, "ids", nullptr, {ids, {{"WIDTH", -1}}, std::nullopt, layout::COMPUTE}),
               "ids: main: overrides: override 'WIDTH' can't be -1.0 as u32");
  auto two = shader::create_wgsl("two", TWO_VERTEX_WGSL, NO_CHECKS, false);
  pl::RenderPipelineDesc desc;
  desc.label = "lines";
  // Two vertex entries and no name leave the choice open, and the pipeline's label opens the
  // message.
  EXPECT_DEATH(pl::create_render_pipeline(*f.shared, desc, {two, {}, std::nullopt, layout::VERTEX}, std::nullopt),
               "lines: no single Vertex entry point");
}

TEST(MetalShader, PipelinesKeepTheirStagesFunctionsAndSizes) {
  MetalFixture f;
  auto two = shader::create_wgsl("two", TWO_VERTEX_WGSL, NO_CHECKS, false);
  // No layout is set, so it is derived from b and fs. That makes one group, and b's storage buffer
  // at group 0 binding 1 is what the vertex sizes list.
  pl::RenderPipelineDesc desc;
  desc.label = "points";
  desc.topology = pl::Topology::PointList;
  desc.targets = {pl::ColorTarget{"rgba8unorm", std::nullopt, 0xF}};
  auto raw = pl::create_render_pipeline(*f.shared, desc, {two, {}, "b", layout::VERTEX},
                                        shader::Stage{two, {}, "fs", layout::FRAGMENT});
  EXPECT_EQ(raw->primitive, metal::PrimitiveType::Point);
  ASSERT_NE(raw->state->descriptor.vertex_function, nullptr);
  EXPECT_EQ(raw->state->descriptor.vertex_function->entry, "b");
  EXPECT_EQ(raw->state->descriptor.fragment_function->entry, "fs");
  EXPECT_EQ(raw->sizes[0], (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 1}}));
  EXPECT_EQ(raw->layout->groups.size(), 1u);

  auto ids = shader::create_wgsl("ids", IDS_WGSL, NO_CHECKS, false);
  // The layout is derived here too, and the empty label falls back to "compute pipeline".
  auto compute = cp::create_compute(*f.shared, "", nullptr, {ids, {}, std::nullopt, layout::COMPUTE});
  EXPECT_EQ(compute->workgroup, (std::array<std::uint32_t, 3>{4, 2, 1}));
  EXPECT_EQ(compute->sizes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{2, 1}}));
  ASSERT_NE(compute->state->function, nullptr);
  EXPECT_EQ(compute->state->function->entry, "main");
  EXPECT_EQ(compute->state->label, "compute pipeline");
}

TEST(MetalShader, TheInterfaceHandsWgslToTheBackEnd) {
  MetalFixture f;
  auto module = f.device.create_shader_module("", IDS_WGSL);
  ASSERT_NE(module->program, nullptr);
  // program is held through a more general type, so the cast shows that the object is this back
  // end's own ShaderModule.
  auto* own = dynamic_cast<const shader::ShaderModule*>(module->program.get());
  ASSERT_NE(own, nullptr);
  // The empty label given above has become "shader".
  EXPECT_EQ(std::get<std::shared_ptr<const shader::Ir>>(own->kind)->label, "shader");
  // The interface's digest is the hex of the parsed source's hash, the same value a compiled
  // function carries.
  EXPECT_EQ(module->digest, blake3::to_hex(std::get<std::shared_ptr<const shader::Ir>>(own->kind)->hash));
}

}  // namespace
