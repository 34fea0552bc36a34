#pragma once
// Writes one entry point of a checked module as Metal Shading Language. Metal has no bind
// groups, so the caller gives each (group, binding) its slot in the stage's buffer, texture and
// sampler tables. The text opens with one comment line naming the function, the digest of the
// WGSL source, the WGSL entry point and the slot plan: what the soft Metal device reads to run
// the function through the CPU back end's kernel of that source.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "vorn/src/services/wgsl/check.h"
#include "vorn/src/services/wgsl/overrides.h"

namespace vorn::gpu::metal::wgsl {

struct BindTarget {
  std::optional<std::uint8_t> buffer, texture, sampler;
  bool writable = false;
};

struct EntryBinds {
  std::map<std::pair<std::uint32_t, std::uint32_t>, BindTarget> resources;  // (group, binding)
  std::optional<std::uint8_t> immediates;  // the immediate data's buffer slot
  std::optional<std::uint8_t> sizes;       // the buffer of runtime-sized arrays' byte lengths
};

enum class BoundsPolicy : std::uint8_t { Unchecked, Restrict };

struct MslOptions {
  std::pair<std::uint8_t, std::uint8_t> version{2, 4};
  ShaderStage stage = ShaderStage::Vertex;
  std::string entry;           // the WGSL entry point's name
  EntryBinds binds;
  BoundsPolicy index = BoundsPolicy::Unchecked, buffer = BoundsPolicy::Unchecked, image = BoundsPolicy::Unchecked;
  bool zero_initialize_workgroup_memory = true;
  bool force_loop_bounding = false;
  bool int_div_checks = false;
  bool mesh_primitive_indices_clamp = false;
  bool ray_query_initialization_tracking = false;
  bool point_size = false;     // allow and force a point size (a point-list pipeline)
  std::string digest;          // BLAKE3 of the WGSL source, 64 hex digits
};

struct Msl {
  std::string source;
  std::string entry;  // the function's name in the MSL
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
  std::array<std::uint32_t, 3> workgroup{1, 1, 1};
};

// The slot plan as the leading comment states it: "(0,0)b0 (0,1)t0 (0,2)s0 (1,0)b1w sizes b2 for
// (1,0)", the sizes buffer followed by the bindings whose byte lengths it holds, in its order.
std::string plan_text(const EntryBinds& binds, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& sized = {});
// The (group, binding) of every uniform or storage global with a runtime-sized array, in
// declaration order.
std::vector<std::pair<std::uint32_t, std::uint32_t>> runtime_sized_bindings(const Module& module);

std::variant<Msl, std::string> write_msl(const Checked& checked, const OverrideValues& overrides,
                                         const MslOptions& options);

}  // namespace vorn::gpu::metal::wgsl
