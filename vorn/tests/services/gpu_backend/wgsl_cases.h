#pragma once
// The WGSL the front end's tests read: every module the framework builds, and small fixtures.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sys/gpu/cpu/kernels/invocation_ids.h"
#include "vorn/src/render/renderer/shaders.h"
#include "vorn/src/services/wgsl/check.h"
#include "vorn/src/services/wgsl/parser.h"

namespace wgsl_cases {

namespace wgsl = vorn::gpu::metal::wgsl;

// The compute module the back ends' dispatches are checked with.
inline constexpr std::string_view INVOCATION_IDS_WGSL = gpu::cpu::invocation_ids::WGSL;

inline std::variant<wgsl::Checked, std::string> checked_module(std::string_view source) {
  auto parsed = wgsl::parse(source);
  if (auto* error = std::get_if<std::string>(&parsed)) return *error;
  return wgsl::check(std::move(std::get<wgsl::Module>(parsed)), source);
}

inline wgsl::Checked valid(std::string_view source) {
  auto c = checked_module(source);
  if (auto* error = std::get_if<std::string>(&c)) {
    ADD_FAILURE() << *error;
    return {};
  }
  return std::move(std::get<wgsl::Checked>(c));
}

struct NamedModule {
  std::string name, source;
};

// The modules the renderer builds and the compute probe.
inline std::vector<NamedModule> all_modules() {
  std::vector<NamedModule> list;
  for (const auto& m : vorn::render::wgsl_modules()) list.push_back({std::string(m.name), m.source()});
  list.push_back({"invocation_ids", std::string(INVOCATION_IDS_WGSL)});
  return list;
}

// A fragment shader that indexes, loads texels, loops and divides integers.
inline constexpr std::string_view CHECKED_OPS_WGSL = R"(
struct Data { count: u32, values: array<f32> }
@group(0) @binding(0) var<storage, read> data: Data;
@group(0) @binding(1) var<storage, read> fixed: array<f32, 4>;
@group(0) @binding(2) var tex: texture_2d<f32>;
@fragment
fn fs(@builtin(position) p: vec4<f32>) -> @location(0) vec4<f32> {
  let i = i32(p.x);
  var sum = fixed[i] + data.values[u32(i)] + p[i];
  for (var k = 0; k < i; k++) { sum += f32(k / i); }
  return textureLoad(tex, vec2<i32>(i, 0), i) * sum;
}
)";

// Two vertex entry points over a uniform and a storage buffer, and a fragment one.
inline constexpr const char* TWO_VERTEX_WGSL = R"(
@group(0) @binding(0) var<uniform> shift: vec4<f32>;
@group(0) @binding(1) var<storage, read> extra: array<vec4<f32>>;
@vertex fn a(@builtin(vertex_index) i: u32) -> @builtin(position) vec4<f32> { return vec4<f32>(f32(i)) + shift; }
@vertex fn b(@builtin(vertex_index) i: u32) -> @builtin(position) vec4<f32> { return extra[i]; }
@fragment fn fs() -> @location(0) vec4<f32> { return shift; }
)";

inline constexpr const char* IDS_WGSL = R"(
override WIDTH: u32 = 4u;
@group(2) @binding(1) var<storage, read_write> ids: array<vec4<u32>>;
@compute @workgroup_size(4, 2, 1)
fn main(@builtin(global_invocation_id) id: vec3<u32>) {
  let index = id.y * WIDTH + id.x;
  if (index < arrayLength(&ids)) { ids[index] = vec4<u32>(id, 1u); }
}
)";

}  // namespace wgsl_cases
