#pragma once
// What a checked module declares for the host: entry points with their workgroup sizes and the
// resources each one uses, every resource with its space, binding, type and size, overrides.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vorn/src/services/wgsl/check.h"

namespace vorn::gpu::metal::wgsl {

enum class ResourceKind : std::uint8_t { Uniform, Storage, Texture, Sampler };

struct ResourceInfo {
  std::string name;
  std::uint32_t group = 0, binding = 0;
  ResourceKind kind = ResourceKind::Uniform;
  Space space = Space::Handle;
  std::string access;     // storage buffers: "read" or "read_write"
  std::string type;       // the WGSL spelling
  std::uint32_t size = 0; // buffers: bytes, a runtime-sized array counted with no elements
  bool runtime_sized = false;
  std::uint32_t stride = 0;  // a runtime-sized array's element stride
};

struct EntryInfo {
  std::string name;
  ShaderStage stage = ShaderStage::None;
  std::array<std::uint32_t, 3> workgroup{1, 1, 1};
  std::vector<std::uint32_t> resources;  // indices into Reflection::resources
};

struct OverrideInfo {
  std::string name;
  std::optional<std::uint32_t> id;
  std::string type;
  bool has_default = false;
};

struct Reflection {
  std::vector<EntryInfo> entries;       // in declaration order
  std::vector<ResourceInfo> resources;  // in declaration order
  std::vector<OverrideInfo> overrides;
};

Reflection reflect(const Checked& checked);

// The reflection as one JSON object (for tools comparing it with other readers of the module).
std::string reflection_json(const Reflection& reflection);

}  // namespace vorn::gpu::metal::wgsl
