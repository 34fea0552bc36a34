#pragma once
// A compute module that writes each invocation's global id where the grid puts it: the probe of
// compute dispatch through a back end (grid size, workgroup size, runtime-sized arrays).
#include <string_view>

namespace gpu::cpu::invocation_ids {

inline constexpr std::string_view WGSL = R"(// Each invocation writes its global id where the grid puts it.
@group(0) @binding(0) var<storage, read_write> ids: array<vec4<u32>>;

@compute @workgroup_size(4, 2, 1)
fn main(@builtin(global_invocation_id) id: vec3<u32>, @builtin(num_workgroups) groups: vec3<u32>) {
  let width = groups.x * 4u;
  let index = id.y * width + id.x;
  if (index < arrayLength(&ids)) {
    ids[index] = vec4<u32>(id, 1u);
  }
}
)";

}  // namespace gpu::cpu::invocation_ids
