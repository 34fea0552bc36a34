// The SPIR-V translation over every shader the framework builds and the tests hold, each module
// checked by SPIRV-Tools' validator for Vulkan 1.1.
#include <gtest/gtest.h>

#include <spirv-tools/libspirv.hpp>

#include <cstdio>
#include <map>
#include <sstream>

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
  // The target environment picks the rule set: a module that is valid for another environment can
  // still be refused here.
  spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
  std::string errors;
  // The consumer holds a reference to errors, which works because Validate calls it before this
  // function returns. Every message is kept whatever its level, so a module that validates with a
  // warning also gives a non-empty result.
  tools.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t&, const char* message) {
    errors += std::string(message) + "\n";
  });
  // A refusal without a message would otherwise return an empty string, which the callers read as
  // valid.
  if (!tools.Validate(words) && errors.empty()) errors = "invalid";
  return errors;
}

// Every member offset the SPIR-V gives a structure or block against WGSL's for it, one line per
// difference. Blocks are "_Block<group>_<binding>": a structure ending in a runtime-sized array
// spread over its members, anything else the one member at 0.
std::string layout_differences(const wgsl::Checked& checked, const std::string& text) {
  // Both maps are keyed by the disassembly's id, such as %5, because the name and the offsets of
  // one structure arrive on separate lines. Nothing is compared until the whole text has been
  // read, so the order of those lines doesn't matter.
  std::map<std::string, std::string> names;
  std::map<std::string, std::map<std::uint32_t, std::uint32_t>> offsets;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string op, id, name;
    // Only instructions without a result put the opcode first. A line such as "%5 = OpTypeStruct
    // %6" reads as op "%5" and falls through both branches.
    words >> op >> id;
    if (op == "OpName") {
      words >> name;
      // The disassembler prints names in quotes, which are cut here: "Light" with its quotes is 7
      // characters, and substr(1, 5) leaves Light.
      names[id] = name.substr(1, name.size() - 2);
    } else if (op == "OpMemberDecorate") {
      std::uint32_t member = 0, value = 0;
      std::string decoration;
      // A decoration without an operand, such as ColMajor, leaves value at 0. That does no harm,
      // since value is used only when the decoration is Offset.
      words >> member >> decoration >> value;
      if (decoration == "Offset") offsets[id][member] = value;
    }
  }
  std::string differences;
  for (const auto& [id, members] : offsets) {
    // An id that has offsets but no OpName gets an empty name here. It matches neither the block
    // pattern nor a structure, so it is skipped below.
    const std::string& name = names[id];
    const wgsl::Type* type = nullptr;
    std::uint32_t group = 0, binding = 0;
    // Both numbers must be read for the name to count as a block: "_Block1_3" gives group 1 and
    // binding 3, while "Inner" gives 0 conversions and is looked up among the structures instead.
    if (std::sscanf(name.c_str(), "_Block%u_%u", &group, &binding) == 2) {
      for (const auto& g : checked.module.globals) {
        // Such a block holds the structure's own members directly, so it is compared with the
        // global's type. In the layout module this is the case for sto, whose tail has no fixed
        // length, but not for uni.
        if (g.group == group && g.binding == binding && g.type->kind == wgsl::TypeKind::Struct &&
            wgsl::runtime_sized(*g.type)) {
          type = g.type.get();
        }
      }
      // Any other block must wrap its value as a single member at offset 0. The wrapped
      // structure's own offsets are compared under that structure's name, in a separate turn of
      // the loop.
      if (!type && !(members.size() == 1 && members.begin()->second == 0)) differences += name + " holds more than one value\n";
    }
    // The lookup goes by name, so a structure is compared only when its WGSL name reaches the
    // SPIR-V unchanged. One with another name leaves type null and is passed over without a
    // difference.
    for (const auto& t : checked.struct_types) {
      if (t->name == name) type = t.get();
    }
    if (!type) continue;
    for (const auto& [member, offset] : members) {
      // at() throws when the SPIR-V has a member index WGSL's type doesn't have, so a surplus
      // member fails the test. It also means the plain indexing in the message below stays in
      // range.
      if (type->members.at(member).offset != offset) {
        differences += name + "." + type->members[member].name + " at " + std::to_string(offset) + ", WGSL's " +
                       std::to_string(type->members[member].offset) + "\n";
      }
    }
  }
  return differences;
}

// These are the execution models as the SPIR-V disassembly spells them, which differ from WGSL's
// stage names for compute.
const char* stage_word(wgsl::ShaderStage stage) {
  return stage == wgsl::ShaderStage::Vertex ? "Vertex" : stage == wgsl::ShaderStage::Fragment ? "Fragment" : "GLCompute";
}

// What the framework's modules leave out of the language the front end reads: the other texture
// kinds, integer textures, matrices, nested arrays, every stage input and output, loops, the
// operators GLSL spells differently and names that are GLSL's words.
constexpr std::string_view LANGUAGE_WGSL = R"(
struct Light { m: mat3x3<f32>, tint: vec3<f32>, power: f32 }
struct Lights { count: u32, list: array<Light> }
struct VOut {
  @builtin(position) @invariant position: vec4<f32>,
  @location(0) @interpolate(linear, centroid) uv: vec2<f32>,
  @location(1) @interpolate(flat) layer: u32,
  @location(2) @interpolate(perspective, sample) depth: f32,
}
struct FOut { @location(0) colour: vec4<f32>, @location(1) ids: vec4<u32>, @builtin(frag_depth) depth: f32 }

const TABLE = array<f32, 3>(0.25, 0.5, 0.75);
const STEPS = 3;
override GAIN: f32 = 1.5;
@group(0) @binding(0) var<storage, read> lights: Lights;
@group(0) @binding(1) var line: texture_1d<f32>;
@group(0) @binding(2) var layers: texture_2d_array<f32>;
@group(0) @binding(3) var volume: texture_3d<f32>;
@group(0) @binding(4) var sky: texture_cube<f32>;
@group(0) @binding(5) var shadow: texture_depth_2d;
@group(0) @binding(6) var samples: texture_multisampled_2d<f32>;
@group(1) @binding(0) var ids: texture_2d<u32>;
@group(1) @binding(1) var offsets: texture_2d<i32>;
@group(1) @binding(2) var smp: sampler;
@group(1) @binding(4) var plain: texture_2d<f32>;
@group(1) @binding(3) var<storage, read_write> counters: array<atomic<u32>, 4>;
var<private> seed: u32 = 7u;

fn shade(t: texture_2d_array<f32>, s: sampler, uv: vec2<f32>, layer: u32) -> vec4<f32> {
  return textureSample(t, s, uv, layer);
}

@vertex
fn vs(@builtin(vertex_index) v: u32, @builtin(instance_index) n: u32) -> VOut {
  var grid: array<array<f32, 2>, 3>;
  for (var i = 0; i < STEPS; i++) { grid[i][i % 2] = TABLE[i] * GAIN; }
  let p = vec2<f32>(grid[v % 3u][1], f32(n)) * 2.0;
  return VOut(vec4<f32>(-p, 0.0, 1.0), p * vec2<f32>(0.5), v & 3u, f32(STEPS));
}

@fragment
fn fs(in: VOut, @builtin(front_facing) front: bool, @builtin(sample_index) si: u32,
      @builtin(sample_mask) mask: u32) -> FOut {
  var c = shade(layers, smp, in.uv, in.layer) + textureSampleLevel(layers, smp, in.uv, in.layer, 0.0);
  c += textureSample(line, smp, in.uv.x) + textureSample(volume, smp, vec3<f32>(in.uv, 0.5));
  c += textureSampleLevel(sky, smp, vec3<f32>(in.uv, 1.0), 0.0) + vec4<f32>(textureSampleLevel(shadow, smp, in.uv, 0));
  c += textureLoad(samples, vec2<i32>(in.position.xy), i32(si)) + textureLoad(line, 2, 0);
  c += textureLoad(layers, vec2<u32>(1u, 2u), in.layer, 0) + textureLoad(volume, vec3<i32>(0), 0);
  c.x += textureLoad(shadow, vec2<i32>(0), 0) + textureLoad(plain, vec2<i32>(0), 0).x;
  let dims = textureDimensions(layers, 0) + textureDimensions(sky).xy + textureDimensions(samples) +
             vec2<u32>(textureDimensions(line), textureNumLayers(layers)) + textureDimensions(volume).xy;
  let counts = textureNumLevels(volume) + textureNumSamples(samples);
  var total = vec3<f32>(0.0);
  var k = 0u;
  while (k < lights.count && k < arrayLength(&lights.list)) {
    let light = lights.list[k];
    total += light.m[k % 3u] * light.tint * light.power;
    k++;
    if (k > 8u) { break; }
  }
  loop {
    seed = seed * 1103515245u + 12345u;
    if ((seed >> 16u) % 7u == 0u) { break; }
  }
  var flags = vec2<bool>(front, mask != 0u) & !vec2<bool>(false, true);
  flags = flags | vec2<bool>(any(flags), all(flags)) ^ vec2<bool>(true);
  var id = vec4<u32>(textureLoad(ids, vec2<i32>(1, 1), 0).xy, bitcast<vec2<u32>>(textureLoad(offsets, vec2<i32>(0), 0).zw));
  id /= vec4<u32>(dims, counts, 1u);
  id <<= vec4<u32>(k);
  id[k % 4u] = ~id[0];
  var n = -vec2<i32>(id.xy);
  n %= vec2<i32>(3);
  n = n >> vec2<u32>(1u);
  _ = select(1, 2, flags.x);
  // Names that are GLSL's words, kept apart from them.
  let smooth = 0.5;
  let output = degrees(smooth);
  let dvec2 = output + inverseSqrt(smooth);
  let usampler2D = dvec2 * fract(output);
  let depth = select(0.0, usampler2D, flags.y || front && !flags.x);
  return FOut(c * vec4<f32>(total, 1.0) * f32(n.x) * degrees(radians(2.0)), id, depth);
}

var<workgroup> tile: array<vec4<f32>, 8>;

@compute @workgroup_size(8, 1, 1)
fn cs(@builtin(local_invocation_id) local: vec3<u32>, @builtin(workgroup_id) group: vec3<u32>,
      @builtin(global_invocation_id) global: vec3<u32>) {
  tile[local.x] = vec4<f32>(vec3<f32>(group), 1.0);
  storageBarrier();
  workgroupBarrier();
  let mixed = mix(tile[(local.x + 1u) % 8u], tile[global.x % 8u], 0.5);
  if (mixed.w > 2.0) { seed = 0u; }
}
)";

// Buffers whose layouts GLSL's std140 and std430 must give exactly as WGSL does: three-component
// vectors followed by scalars, nested structures, matrices, arrays of vectors and structures.
constexpr std::string_view LAYOUT_WGSL = R"(
struct Inner { a: vec3<f32>, b: f32 }
struct Uni { x: f32, v: vec2<f32>, w: vec3<f32>, s: f32, inner: Inner, m: mat3x3<f32>, list: array<vec4<f32>, 2>, last: f32 }
struct Sto { x: f32, m2: mat2x2<f32>, v3s: array<vec3<f32>, 3>, inner: Inner, m4x2: mat4x2<f32>, tail: array<Inner> }
@group(0) @binding(0) var<uniform> uni: Uni;
@group(0) @binding(1) var<storage, read> sto: Sto;
@fragment
fn fs() -> @location(0) vec4<f32> {
  let whole = uni;
  return vec4<f32>(whole.w + sto.v3s[1] + sto.tail[0].a + uni.inner.a, uni.last + sto.m4x2[0].x + sto.m2[1].y + uni.m[2].z);
}
)";

std::vector<NamedModule> every_module() {
  auto list = all_modules();
  list.push_back({"desktop_composite", std::string(vorn::desktop::composite::COMPOSITE_WGSL)});
  list.push_back({"checked_ops", std::string(CHECKED_OPS_WGSL)});
  // Two entry points of the same stage in one module, so the writer has to choose by name and not
  // by stage alone.
  list.push_back({"two_vertex", TWO_VERTEX_WGSL});
  // Brings an override with a default, a binding outside group 0 and a workgroup size other than
  // 1, 1, 1.
  list.push_back({"ids", IDS_WGSL});
  // The smallest entry point: no inputs, no outputs and no resources.
  list.push_back({"empty_fragment", "@fragment fn fs() {}"});
  list.push_back({"language", std::string(LANGUAGE_WGSL)});
  list.push_back({"layout", std::string(LAYOUT_WGSL)});
  return list;
}

TEST(WgslSpirv, EveryEntryPointTranslatesToValidVulkanSpirv) {
  for (const auto& m : every_module()) {
    // A source that doesn't check is reported by valid, which then returns an empty Checked. This
    // loop goes on to the next module.
    const auto checked = valid(m.source);
    // With no constants given, overrides take their defaults, such as GAIN at 1.5 and WIDTH at 4.
    // The writer needs one value for each override, so this step can't be left out for modules
    // that declare some.
    const auto values = std::get<wgsl::OverrideValues>(wgsl::apply_overrides(checked, {}));
    // The loop binds to a member of the temporary reflection, which keeps the whole temporary
    // alive until the loop ends. Fetching entries through a function that returns a reference
    // would not.
    for (const auto& e : wgsl::reflect(checked).entries) {
      SCOPED_TRACE(m.name + "." + e.name);
      auto result = wgsl::write_spirv(checked, values, {.stage = e.stage, .entry = e.name});
      // The streamed std::get runs only when the assertion fails, so it doesn't throw on a good
      // result. The assertion has to come before the next line, which would throw on an error.
      ASSERT_TRUE(std::holds_alternative<wgsl::Spirv>(result)) << std::get<std::string>(result);
      const auto& spirv = std::get<wgsl::Spirv>(result);
      EXPECT_EQ(validation_errors(spirv.words), "");
      std::string text;
      spvtools::SpirvTools(SPV_ENV_VULKAN_1_1).Disassemble(spirv.words, &text, SPV_BINARY_TO_TEXT_OPTION_NONE);
      const auto at = text.find("OpEntryPoint ");
      ASSERT_NE(at, std::string::npos);
      // The offset 13 is the length of "OpEntryPoint " with its space, so the search for " %"
      // starts at the stage word and stops before the function id. From "OpEntryPoint Fragment %4"
      // it cuts "OpEntryPoint Fragment".
      EXPECT_EQ(text.substr(at, text.find(" %", at + 13) - at), std::string("OpEntryPoint ") + stage_word(e.stage))
          << "the stage";
      // The name looked for is the one the result reports, since that is what a caller passes on
      // when it creates a pipeline.
      EXPECT_NE(text.find("\"" + spirv.entry + "\"", at), std::string::npos) << "the entry point's name";
      EXPECT_EQ(layout_differences(checked, text), "");
      EXPECT_EQ(spirv.workgroup, e.workgroup);
      if (e.stage == wgsl::ShaderStage::Vertex) {
        // Vertex entry points are translated a second time with point_size set, as that option
        // changes the output and the first validation says nothing about it.
        auto points = wgsl::write_spirv(checked, values, {.stage = e.stage, .entry = e.name, .point_size = true});
        EXPECT_EQ(validation_errors(std::get<wgsl::Spirv>(points).words), "") << "for a point list";
      }
    }
  }
}

// A wrong call, or what SPIR-V for Vulkan can't hold, comes back as an error naming it (and its
// line), never a module.
TEST(WgslSpirv, WrongCallsAndWhatVulkanCantHoldAreErrors) {
  // The stage comes last with a default, so only the cases that ask for another stage spell it
  // out.
  struct Case {
    std::string source, entry, error;
    wgsl::ShaderStage stage = wgsl::ShaderStage::Fragment;
  };
  const std::string fragment = "@fragment fn fs() -> @location(0) vec4<f32> { return vec4<f32>(1.0); }";
  const std::vector<Case> cases = {
      {fragment, "main", "no entry point 'main'"},
      {fragment, "fs", "wgsl:1:11: 'fs' is not a Vertex entry point", wgsl::ShaderStage::Vertex},
      {IDS_WGSL, "main", "the module has 1 overrides but 0 values were given (apply_overrides gives them all)",
       wgsl::ShaderStage::Compute},
      // std140 lays a two-row matrix's columns 16 bytes apart, WGSL 8.
      {"struct U { m: mat2x2<f32> }\n@group(0) @binding(0) var<uniform> u: U;\n"
       "@fragment fn fs() -> @location(0) vec4<f32> { return vec4<f32>(u.m[0], 0.0, 1.0); }",
       "fs", "wgsl:2:23: matrix mat2x2<f32> in 'u' has no column stride GLSL's std140 layout matches"},
  };
  for (const auto& c : cases) {
    const auto checked = valid(c.source);
    // The empty value list is passed straight on, without apply_overrides. That fits the modules
    // without overrides and is the very mistake the IDS_WGSL case is about.
    auto result = wgsl::write_spirv(checked, {}, {.stage = c.stage, .entry = c.entry});
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.source;
    EXPECT_EQ(std::get<std::string>(result), c.error);
  }
}

}  // namespace
