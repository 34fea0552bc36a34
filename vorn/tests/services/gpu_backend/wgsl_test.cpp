// The WGSL front end and MSL writer over the framework's shader modules and small fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sys/blake3/blake3.h"
#include "sys/metal/library.h"
#include "vorn/src/services/own_gpu/builtin.h"
#include "vorn/src/services/own_gpu/derive.h"
#include "vorn/src/services/own_gpu/shader.h"
#include "vorn/src/services/wgsl/check.h"
#include "vorn/src/services/wgsl/msl.h"
#include "vorn/src/services/wgsl/overrides.h"
#include "vorn/src/services/wgsl/parser.h"
#include "vorn/src/services/wgsl/reflect.h"
#include "vorn/tests/services/gpu_backend/wgsl_cases.h"

namespace {

namespace wgsl = vorn::gpu::metal::wgsl;
using namespace wgsl_cases;

// Slots in (group, binding) order per table, over the resources the entry uses; the sizes buffer
// after the last buffer.
wgsl::EntryBinds plain_binds(const wgsl::Reflection& r, const wgsl::EntryInfo& e) {
  // Gives each resource of one entry point its slot. For CHECKED_OPS_WGSL that makes data buffer
  // 0, fixed buffer 1 and tex texture 0, with the sizes in buffer 2 because data ends in a
  // runtime-sized array.
  wgsl::EntryBinds binds;
  std::uint8_t buffers = 0, textures = 0, samplers = 0;
  bool sized = false;
  // e.resources holds indices into r.resources, so slots are handed out in the order the entry
  // lists them. Resources the entry doesn't use take no slot.
  for (auto i : e.resources) {
    const auto& res = r.resources[i];
    wgsl::BindTarget t;
    // Each table counts from 0 on its own, so a texture and a buffer may both have slot 0. Uniform
    // and storage buffers share the last counter.
    if (res.kind == wgsl::ResourceKind::Texture) t.texture = textures++;
    else if (res.kind == wgsl::ResourceKind::Sampler) t.sampler = samplers++;
    else t.buffer = buffers++;
    // Only storage buffers declared read_write match. Textures, samplers and uniform buffers have
    // an empty access and come out as not writable.
    t.writable = res.access == "read_write";
    sized |= res.runtime_sized;
    binds.resources[{res.group, res.binding}] = t;
  }
  // This has to follow the loop: only then is buffers the number of slots taken, and so the first
  // free one. Without a runtime-sized array, sizes stays unset.
  if (sized) binds.sizes = buffers;
  return binds;
}

// Options for one entry point with the plain slots.
wgsl::MslOptions options_for(const wgsl::Reflection& r, const wgsl::EntryInfo& e) {
  // Everything not set here keeps its default, which leaves the runtime checks off. The tests copy
  // this result and change one option at a time.
  wgsl::MslOptions options;
  options.stage = e.stage;
  options.entry = e.name;
  options.binds = plain_binds(r, e);
  return options;
}

// A missing file reads as an empty string, so an absent golden shows up as a failed comparison and
// not as an exception. Binary mode keeps line endings as they are on disk. The callers pass
// relative paths, so the tests depend on the working directory.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One line per entry and resource: what the host needs to know of a module.
std::string summary(const wgsl::Reflection& r) {
  // For the compute probe the text is "main:Compute(4,2,1) ids", then "ids@0,0 storage,read_write
  // array<vec4<u32>> 0 runtime+16". Entries come first, then resources, then overrides, each in
  // the reflection's own order, so a change of order counts as a difference too.
  std::string text;
  for (const auto& e : r.entries) {
    text += e.name + ":" + wgsl::stage_name(e.stage) + "(" + std::to_string(e.workgroup[0]) + "," +
            std::to_string(e.workgroup[1]) + "," + std::to_string(e.workgroup[2]) + ")";
    for (auto i : e.resources) text += " " + r.resources[i].name;
    text += "\n";
  }
  for (const auto& res : r.resources) {
    // Access is printed only where there is one. The size is 0 for textures, samplers and a bare
    // runtime-sized array, and that last one adds its stride, the step in bytes from one element
    // to the next.
    text += res.name + "@" + std::to_string(res.group) + "," + std::to_string(res.binding) + " " +
            wgsl::space_name(res.space) + (res.access.empty() ? "" : "," + res.access) + " " + res.type + " " +
            std::to_string(res.size) + (res.runtime_sized ? " runtime+" + std::to_string(res.stride) : "") + "\n";
  }
  for (const auto& o : r.overrides) text += "override " + o.name + ": " + o.type + (o.has_default ? " =" : "") + "\n";
  return text;
}

TEST(WgslReflect, EveryModuleDeclaresWhatItsPipelinesBind) {
  // An entry's line lists what it reaches, the lines after it what the module declares, and the
  // two can differ: backdrop_blur_composite declares atlas and images, though neither of its entry
  // points uses them.
  const std::map<std::string, std::string> expected = {
      {"uber",
       "vs:Vertex(1,1,1) g projection\nfs:Fragment(1,1,1) g atlas images projection\n"
       "g@0,0 uniform Globals 32\natlas@0,1 handle texture_2d<f32> 0\nimages@0,2 handle texture_2d<f32> 0\n"
       "projection@0,3 uniform vec4<f32> 16\n"},
      {"straight_alpha", "vs:Vertex(1,1,1)\nfs:Fragment(1,1,1) source\nsource@0,0 handle texture_2d<f32> 0\n"},
      {"layer_gaussian",
       "vs:Vertex(1,1,1)\nfs:Fragment(1,1,1) source linear u\nsource@0,0 handle texture_2d<f32> 0\n"
       "linear@0,1 handle sampler 0\nu@0,2 uniform Uniforms 2080\noverride MODE: u32 =\noverride ADDITIVE: bool =\n"},
      {"backdrop_blur",
       "vs:Vertex(1,1,1)\nfs_down:Fragment(1,1,1) src smp u\nfs_up:Fragment(1,1,1) src fine smp u\n"
       "src@0,0 handle texture_2d<f32> 0\nfine@0,1 handle texture_2d<f32> 0\nsmp@0,2 handle sampler 0\n"
       "u@0,3 uniform Level 64\n"},
      {"backdrop_blur_composite",
       "vs:Vertex(1,1,1) g projection\nfs:Fragment(1,1,1) blurred smp u\ng@0,0 uniform Globals 32\n"
       "atlas@0,1 handle texture_2d<f32> 0\nimages@0,2 handle texture_2d<f32> 0\nprojection@0,3 uniform vec4<f32> 16\n"
       "blurred@1,0 handle texture_2d<f32> 0\nsmp@1,1 handle sampler 0\nu@1,2 uniform Level 64\n"},
      {"video",
       "vs:Vertex(1,1,1) u\nfs:Fragment(1,1,1) u plane0 plane1 filtering\nu@0,0 uniform Uniforms 144\n"
       "plane0@0,1 handle texture_2d<f32> 0\nplane1@0,2 handle texture_2d<f32> 0\nfiltering@0,3 handle sampler 0\n"},
      {"invocation_ids", "main:Compute(4,2,1) ids\nids@0,0 storage,read_write array<vec4<u32>> 0 runtime+16\n"},
  };
  const auto modules = all_modules();
  // The counts are compared first, so a module added without an expectation stops the test here. A
  // renamed one makes expected.at throw below.
  ASSERT_EQ(modules.size(), expected.size());
  for (const auto& m : modules) {
    SCOPED_TRACE(m.name);
    EXPECT_EQ(summary(wgsl::reflect(valid(m.source))), expected.at(m.name));
  }
}

// MSL of every module's every entry point as the back end translates it: every runtime check on,
// the slots of the layout derived from that entry point. VORN_REWRITE_MSL=1 writes the files
// instead.
// The reflection in the form vorn/tools/shader-browser/reflect.mjs writes from another reader of
// WGSL (the wgsl_reflect package): entries by name with the resources each one reaches, resources
// by group and binding, overrides in declaration order.
std::string compared_json(const wgsl::Reflection& r) {
  // Adds quotes without escaping anything. That is enough for what passes through it, names,
  // stages, kinds and WGSL types, none of which contain a quote or a backslash. The golden is
  // compared as text, so the order of keys and the lack of spaces matter as much as the values.
  auto quoted = [](const std::string& s) { return "\"" + s + "\""; };
  // A copy, since the reflection is const and the order changes. Entry names are unique within a
  // module, so sorting by name leaves no ties.
  auto entries = r.entries;
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  std::string out = "{\"entries\":[";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    std::string stage = wgsl::stage_name(e.stage);
    // Turns "Vertex" into "vertex", the form the goldens use.
    stage[0] = char(std::tolower(stage[0]));
    std::vector<std::string> used;
    // The indices refer to the order of r.resources, which is why the list itself is left unsorted
    // and a copy is sorted further down.
    for (auto k : e.resources) used.push_back(r.resources[k].name);
    // Two readers may find the same resources in a different order, so the names are sorted to
    // compare them as a set.
    std::sort(used.begin(), used.end());
    // The comma goes before every element but the first, so the list needs no trimming at its end.
    // The lists below are built the same way.
    out += std::string(i ? "," : "") + "{\"name\":" + quoted(e.name) + ",\"stage\":" + quoted(stage) +
           ",\"workgroup\":[" + std::to_string(e.workgroup[0]) + "," + std::to_string(e.workgroup[1]) + "," +
           std::to_string(e.workgroup[2]) + "],\"resources\":[";
    for (std::size_t k = 0; k < used.size(); ++k) out += (k ? "," : "") + quoted(used[k]);
    out += "]}";
  }
  auto resources = r.resources;
  // The checker refuses two resources with the same group and binding, so the pairs are distinct
  // and the result doesn't depend on how std::sort treats equal elements.
  std::sort(resources.begin(), resources.end(), [](const auto& a, const auto& b) {
    return std::pair(a.group, a.binding) < std::pair(b.group, b.binding);
  });
  // Indexed by the number of the ResourceKind, so the words must stay in the order of that enum. A
  // new kind needs a word here, or the lookup below reads past the end.
  static constexpr const char* KINDS[] = {"uniform", "storage", "texture", "sampler"};
  out += "],\"resources\":[";
  for (std::size_t i = 0; i < resources.size(); ++i) {
    const auto& res = resources[i];
    const bool storage = res.kind == wgsl::ResourceKind::Storage;
    out += std::string(i ? "," : "") + "{\"name\":" + quoted(res.name) + ",\"group\":" + std::to_string(res.group) +
           ",\"binding\":" + std::to_string(res.binding) + ",\"kind\":" + quoted(KINDS[int(res.kind)]) +
           ",\"access\":" + quoted(storage ? res.access : "") + ",\"type\":" + quoted(res.type) +
           ",\"size\":" + std::to_string(res.size) + ",\"runtime_sized\":" + (res.runtime_sized ? "true" : "false") +
           ",\"stride\":" + std::to_string(res.stride) + "}";
  }
  out += "],\"overrides\":[";
  for (std::size_t i = 0; i < r.overrides.size(); ++i) {
    // Only the name and type are written. Whether an override has a default is covered by summary
    // and not by this comparison.
    out += std::string(i ? "," : "") + "{\"name\":" + quoted(r.overrides[i].name) + ",\"type\":" +
           quoted(r.overrides[i].type) + "}";
  }
  // The closing newline is part of the golden file's text, which is compared whole.
  return out + "]}\n";
}

// Every framework module reflects as the wgsl_reflect package reads the same source. With
// VORN_WRITE_WGSL=DIR the test writes each module's source there for reflect.mjs, which rewrites
// vorn/tests/services/gpu_backend/reflection_goldens/ (vorn/tools/shader-browser/README.md).
TEST(WgslReflect, EveryModuleReadsAsAnotherReaderReadsIt) {
  // Null when the variable isn't set, and then the test only compares.
  const char* sources = std::getenv("VORN_WRITE_WGSL");
  for (const auto& m : all_modules()) {
    // The stream is a temporary, so the file is flushed and closed at the end of the statement.
    // The directory must already exist: ofstream doesn't create it, and a failed open goes
    // unreported here. The comparison below still runs against the goldens on disk, so a run that
    // writes changed sources can fail until the goldens are rewritten as well.
    if (sources) std::ofstream(std::filesystem::path(sources) / (m.name + ".wgsl"), std::ios::binary) << m.source;
    const auto golden = read_text("vorn/tests/services/gpu_backend/reflection_goldens/" + m.name + ".json");
    EXPECT_EQ(compared_json(wgsl::reflect(valid(m.source))), golden) << m.name;
  }
}

// The embedded library was captured from the renderer's scenes and a frame with a native surface: it
// knows every module they draw with (so those are not parsed at creation) and nothing else.
TEST(WgslLibrary, TheEmbeddedLibraryKnowsTheModulesTheRendererDrawsWith) {
  for (const auto& m : all_modules()) {
    const bool drawn = m.name != "invocation_ids";  // the one compute module is no pipeline the framework builds
    // The lookup key is the hash of the exact source text, so any edit to a module, even to its
    // spacing, gives a key the library doesn't hold and fails here.
    EXPECT_EQ(vorn::gpu::metal::builtin::known(blake3::hash(m.source)), drawn) << m.name;
  }
}

TEST(WgslMsl, EveryEntryPointMatchesItsReviewedMsl) {
  namespace vm = vorn::gpu::metal;
  const std::filesystem::path dir = "vorn/tests/services/gpu_backend/msl_goldens";
  // Only the presence of the variable counts: VORN_REWRITE_MSL=0 rewrites the files too.
  const bool rewrite = std::getenv("VORN_REWRITE_MSL") != nullptr;
  std::array<bool, 6> checks;
  checks.fill(true);
  for (const auto& m : all_modules()) {
    auto module = vm::shader::create_wgsl(m.name, m.source, checks, false);
    const auto& ir = *std::get<std::shared_ptr<const vm::shader::Ir>>(module->kind);
    // Reflects the module that create_wgsl parsed and not a second parse of the source, so the
    // entries listed are those of the module being translated.
    const auto r = wgsl::reflect(ir.parsed());
    for (const auto& e : r.entries) {
      SCOPED_TRACE(m.name + "." + e.name);
      // The layout has its own stage constants, which also index plan->stages below, so the
      // reflected stage is mapped to them explicitly.
      const auto stage = e.stage == wgsl::ShaderStage::Vertex     ? vm::layout::VERTEX
                         : e.stage == wgsl::ShaderStage::Fragment ? vm::layout::FRAGMENT
                                                                  : vm::layout::COMPUTE;
      const auto plan = vm::derive::layout(m.name, {{module, e.name, stage}});
      auto msl = vm::shader::translate(ir, {module, {}, e.name, stage}, plan->stages[stage], false, {3, 0});
      ASSERT_TRUE(std::holds_alternative<wgsl::Msl>(msl)) << std::get<std::string>(msl);
      const auto& text = std::get<wgsl::Msl>(msl).source;
      const auto path = dir / (m.name + "." + e.name + ".metal");
      if (rewrite) {
        // Creating the directory is repeated for each entry point, which does nothing once it
        // exists.
        std::filesystem::create_directories(dir);
        std::ofstream(path, std::ios::binary) << text;
        // Rewriting skips the comparison, so such a run reports no differences. Files of entry
        // points that no longer exist are left in the directory.
        continue;
      }
      EXPECT_EQ(text, read_text(path)) << "rewrite with VORN_REWRITE_MSL=1 and review the difference";
    }
  }
}

TEST(WgslMsl, TheSoftLibraryReadsTheFunctionFromTheLeadingComment) {
  const auto checked = valid(INVOCATION_IDS_WGSL);
  const auto r = wgsl::reflect(checked);
  auto options = options_for(r, r.entries[0]);
  // The digest is of the WGSL source. It travels through the MSL text and is read back from the
  // function at the end of the test.
  options.digest = blake3::to_hex(blake3::hash(INVOCATION_IDS_WGSL));
  // The empty override list fits, because this module declares none.
  auto msl = std::get<wgsl::Msl>(wgsl::write_msl(checked, {}, options));
  EXPECT_EQ(msl.entry, "main_");  // Metal keeps "main" for itself
  EXPECT_EQ(msl.workgroup, (std::array<std::uint32_t, 3>{4, 2, 1}));
  // The pair is a group and a binding, not a slot: the runtime-sized array ids sits at (0,0).
  EXPECT_EQ(msl.sizes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 0}}));
  auto library = metal::new_library_with_source(msl.source);
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<metal::Library>>(library)) << std::get<std::string>(library);
  // The function is found by its Metal name, main_, while its entry field below gives back the
  // WGSL name, main.
  auto function = std::get<std::shared_ptr<metal::Library>>(library)->new_function_with_name("main_");
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(function->digest, options.digest);
  EXPECT_EQ(function->entry, "main");
  // This is the slot assignment of plain_binds read back: the resource at (0,0) is in buffer 0 and
  // writable, and the sizes follow in buffer 1, the first slot after the only buffer, with the
  // length for (0,0).
  EXPECT_EQ(function->plan, "(0,0)b0w sizes b1 for (0,0)");
}

TEST(WgslCheck, InvalidSourcesStopAtTheirLineWithAReason) {
  struct Case {
    std::string source, message;
  };
  // The expected column shows where the parser gives up. The first parenthesis is at column 24, so
  // column 223 is the 200th, well before the 300 in the source run out.
  const std::string deep = "fn f() -> f32 { return " + std::string(300, '(') + "1.0" + std::string(300, ')') + "; }";
  // Several sources sit just past a limit: index 4 where an array of four ends at 3, and
  // 4294967296, one more than the largest u32. Mutual recursion is reported at f, the first
  // function of the cycle. Positions count lines and columns from 1.
  const std::vector<Case> cases = {
      {"fn f( {", "wgsl:1:7: expected a parameter name, found '{'"},
      {"/* open", "wgsl:1:1: unterminated block comment"},
      {"fn f() { let x = 1; x = 2; }", "wgsl:1:21: the target can't be assigned: only variables can"},
      {"fn f() -> f32 { return y; }", "wgsl:1:24: unknown name 'y'"},
      {"fn f() -> f32 { return 1.0 + true; }", "wgsl:1:28: '+' can't combine abstract-float and bool"},
      {"fn f() -> u32 { return 1.5; }", "wgsl:1:24: the returned value must be u32, not abstract-float"},
      {"fn f() -> f32 { let a = array<f32, 4>(1.0, 2.0, 3.0, 4.0); return a[4]; }",
       "wgsl:1:69: the index 4 is out of bounds of array<f32, 4>"},
      {"fn f() -> u32 { return 4294967296u; }", "wgsl:1:24: the number 4294967296u does not fit its type"},
      {"fn f() -> f32 { return g(); }\nfn g() -> f32 { return f(); }", "wgsl:1:1: function 'f' calls itself"},
      {"@group(0) @binding(0) var<uniform> a: vec4<f32>;\n@group(0) @binding(0) var<uniform> b: vec4<f32>;",
       "wgsl:2:23: @group(0) @binding(0) is bound twice"},
      {"@group(0) @binding(0) var<uniform> a: array<f32, 4>;",
       "wgsl:1:23: an array in a uniform buffer needs a stride that is a multiple of 16"},
      {"@vertex fn vs() -> @location(0) vec4<f32> { return vec4<f32>(0.0); }",
       "wgsl:1:9: a vertex entry point's output needs @builtin(position)"},
      {"@fragment fn fs(@location(0) n: u32) -> @location(0) vec4<f32> { return vec4<f32>(0.0); }",
       "wgsl:1:30: integer values between stages need @interpolate(flat)"},
      {"@compute fn c() {}", "wgsl:1:10: a compute entry point needs @workgroup_size"},
      {"fn f() { var t: sampler; }", "wgsl:1:10: a texture or sampler can't be a variable"},
      {"fn f() -> f32 { if (true) { return 1.0; } }", "wgsl:1:1: function 'f' can end without returning a value"},
      {deep, "wgsl:1:223: expressions nest too deeply"},
  };
  for (const auto& c : cases) {
    auto result = checked_module(c.source);
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.source;
    const auto& error = std::get<std::string>(result);
    // The error goes on with the source line and a caret, and only its first line is compared.
    // Without a newline, find returns npos and substr keeps the whole text.
    EXPECT_EQ(error.substr(0, error.find('\n')), c.message) << c.source;
  }
}

TEST(WgslCheck, DiagnosticsPointAtTheSourceLine) {
  // The expression starts at column 16, after two spaces and "return 1.0 + ", so the caret has 15
  // spaces before it. This checks the two lines that the test above cuts off.
  auto result = checked_module("fn f() -> f32 {\n  return 1.0 + missing;\n}\n");
  EXPECT_EQ(std::get<std::string>(result), "wgsl:2:16: unknown name 'missing'\n  return 1.0 + missing;\n               ^");
}

TEST(WgslOverrides, ConstantsApplyByNameOrIdAndFitTheirType) {
  // One override with an explicit id, one with only a name, and one without a written type, which
  // takes f32 from its default.
  const auto checked = valid("@id(7) override MODE: u32 = 0u;\noverride ADDITIVE: bool = false;\noverride SCALE = 2.0;\n");
  struct Case {
    std::map<std::string, double> constants;
    std::string result;
  };
  // Constants arrive as doubles and must fit the override's type. A bool is true for any value but
  // 0, so 0.25 gives true. A u32 refuses negative and fractional numbers, and 1e300 becomes
  // infinite as f32 and is refused. The key "7" reaches MODE through its id.
  const std::vector<Case> cases = {
      {{}, "0u false 2.0"},
      {{{"MODE", 2}, {"ADDITIVE", 1}}, "2u true 2.0"},
      {{{"7", 3}, {"SCALE", 0.5}}, "3u false 0.5"},
      {{{"ADDITIVE", 0.25}}, "0u true 2.0"},
      {{{"MODE", -1}}, "override 'MODE' can't be -1.0 as u32"},
      {{{"MODE", 2.5}}, "override 'MODE' can't be 2.5 as u32"},
      {{{"SCALE", 1e300}}, "override 'SCALE' can't be inf as f32"},
      {{{"NOPE", 1}}, "no override named 'NOPE'"},
  };
  for (const auto& c : cases) {
    auto values = wgsl::apply_overrides(checked, c.constants);
    std::string text;
    // Errors and values go into the same string, so one comparison covers both outcomes, and a
    // case that should fail but doesn't shows the values it produced.
    if (auto* error = std::get_if<std::string>(&values)) {
      text = *error;
    } else {
      const auto& v = std::get<wgsl::OverrideValues>(values);
      for (std::size_t i = 0; i < v.size(); ++i) {
        // Values are matched with the module's overrides by position, so v has to keep the order
        // of declaration.
        text += (i ? " " : "") + wgsl::override_text(*checked.module.overrides[i].type, v[i]);
      }
    }
    EXPECT_EQ(text, c.result);
  }
}

TEST(WgslMsl, OptionsDecideTheRuntimeChecks) {
  const auto checked = valid(CHECKED_OPS_WGSL);
  const auto r = wgsl::reflect(checked);
  const auto plain = options_for(r, r.entries[0]);
  // The baseline with no checks on. Each case below looks for its text here as well, which shows
  // that the text comes from the option and isn't there anyway.
  const auto unchecked = std::get<wgsl::Msl>(wgsl::write_msl(checked, {}, plain));
  // Only data, at (0,0), is listed, since fixed has a known length. It is listed even though no
  // bounds check is on.
  EXPECT_EQ(unchecked.sizes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 0}}));
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*set)(wgsl::MslOptions&);
    std::string text;
  };
  // Restrict clamps instead of skipping the access. As unsigned, an i of -1 is 4294967295, and min
  // brings it to 3, the last component of p. For data the last index comes from the buffer's size
  // in bytes: with 20 bytes, 4 for count leave 16, which is 4 values of 4 bytes and a last index
  // of 3.
  const Case cases[] = {
      {"index", [](wgsl::MslOptions& o) { o.index = wgsl::BoundsPolicy::Restrict; }, "p[metal::min(unsigned(i), 3u)]"},
      {"buffer", [](wgsl::MslOptions& o) { o.buffer = wgsl::BoundsPolicy::Restrict; },
       "fixed.inner[metal::min(unsigned(i), 3u)] + data.values.inner[metal::min(unsigned(static_cast<uint>(i)), "
       "(((_buffer_sizes.size0 - 4u) / 4u) - 1u))]"},
      {"image", [](wgsl::MslOptions& o) { o.image = wgsl::BoundsPolicy::Restrict; },
       "tex.read(metal::min(metal::uint2(metal::int2(i, 0)), metal::uint2(tex.get_width(metal::min(uint(i), "
       "tex.get_num_mip_levels() - 1u))"},
      {"loops", [](wgsl::MslOptions& o) { o.force_loop_bounding = true; }, "if (_loop_bound1-- == 0u) { break; }"},
      {"division", [](wgsl::MslOptions& o) { o.int_div_checks = true; }, "_div_i32(k, i)"},
      {"points", [](wgsl::MslOptions& o) { o.point_size = true; }, "never in a fragment shader"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case, so that one option is on at a time.
    auto options = plain;
    c.set(options);
    const auto msl = std::get<wgsl::Msl>(wgsl::write_msl(checked, {}, options));
    // This case is the other way round: the entry is a fragment shader, so setting point_size must
    // leave no trace in the output. Its text is only a description and isn't searched for.
    if (std::string_view(c.what) == "points") {
      EXPECT_EQ(msl.source.find("point_size"), std::string::npos);
      continue;
    }
    EXPECT_NE(msl.source.find(c.text), std::string::npos) << msl.source;
    EXPECT_EQ(unchecked.source.find(c.text), std::string::npos);
  }
}

TEST(WgslMsl, EntryAndBindingMapMistakesAreErrors) {
  const auto checked = valid(CHECKED_OPS_WGSL);
  const auto r = wgsl::reflect(checked);
  // A complete, working set of options. Each case breaks one thing in a copy, so the error can
  // only come from that change.
  const auto o = options_for(r, r.entries[0]);
  struct Case {
    const char* what;
    void (*set)(wgsl::MslOptions&);
    std::string error;
  };
  // The last three cases rely on what CHECKED_OPS_WGSL declares: tex at (0,2) needs a texture
  // slot, and data needs the sizes buffer. Assigning {.buffer = 4} replaces the whole target, so
  // the texture slot is gone and not just joined by a buffer.
  const Case cases[] = {
      {"no such entry", [](wgsl::MslOptions& x) { x.entry = "main"; }, "no entry point 'main'"},
      {"other stage", [](wgsl::MslOptions& x) { x.stage = wgsl::ShaderStage::Vertex; }, "'fs' is not a Vertex entry point"},
      {"missing slot", [](wgsl::MslOptions& x) { x.binds.resources.erase({0, 2}); },
       "the binding map has no slot for 'tex' at (0,2)"},
      {"wrong table", [](wgsl::MslOptions& x) { x.binds.resources[{0, 2}] = {.buffer = 4}; },
       "'tex' at (0,2) is a texture but its slot is not"},
      {"no sizes buffer", [](wgsl::MslOptions& x) { x.binds.sizes.reset(); },
       "the binding map has no buffer for runtime-sized arrays' lengths"},
  };
  for (const auto& c : cases) {
    auto options = o;
    c.set(options);
    auto result = wgsl::write_msl(checked, {}, options);
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.what;
    EXPECT_EQ(std::get<std::string>(result), c.error) << c.what;
  }
}

TEST(WgslMsl, OnlyRuntimeSizedBuffersAreListedForSizes) {
  // The module has no entry points: the list is taken from the declarations alone and doesn't
  // depend on what a shader uses.
  const auto checked = valid(R"(
struct Tail { head: vec4<f32>, rest: array<u32> }
@group(0) @binding(0) var<storage, read> fixed: array<u32, 8>;
@group(1) @binding(3) var<storage, read_write> open: array<u32>;
@group(0) @binding(2) var<storage, read> tail: Tail;
)");
  // The result follows the order of declaration, not of groups, so (1,3) comes before (0,2). tail
  // counts because its last member is runtime-sized, while fixed is left out for its known length
  // of 8.
  EXPECT_EQ(wgsl::runtime_sized_bindings(checked.module),
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 3}, {0, 2}}));
}

}  // namespace
