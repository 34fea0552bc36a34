#pragma once
// Shader modules of the Metal back end: WGSL source translated to MSL per pipeline stage, or a
// precompiled library whose entry points are used as they are; and the compilation of one
// pipeline stage into a Metal function.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "sys/gpu/gpu.h"
#include "sys/metal/library.h"
#include "vorn/src/services/own_gpu/layout.h"
#include "vorn/src/services/wgsl/check.h"
#include "vorn/src/services/wgsl/msl.h"

namespace vorn::gpu::metal::device {
class Shared;
}

namespace vorn::gpu::metal::shader {

// A WGSL module: the source, its digest, the runtime-check flags (in builtin::CHECK_NAMES'
// order) and the parse, made once on first need.
class Ir {
 public:
  Ir(std::string label, std::string source, std::array<bool, 6> checks);
  const std::string label;
  const std::string source;
  const std::array<std::uint8_t, 32> hash;
  const std::array<bool, 6> checks;
  // Parses and checks on first use; an invalid source stops the program with the label and the
  // diagnostic.
  const wgsl::Checked& parsed() const;
  bool is_parsed() const;

 private:
  mutable std::once_flag once_;
  mutable std::shared_ptr<const wgsl::Checked> parsed_;
};

struct LibraryEntry {
  std::string name;
  std::array<std::uint32_t, 3> workgroup{1, 1, 1};
};

struct LibraryModule {
  std::variant<std::shared_ptr<::metal::Library>, std::string> library;  // or the load's error
  std::vector<LibraryEntry> entries;
};

class ShaderModule final : public ::gpu::ShaderProgram {
 public:
  explicit ShaderModule(std::variant<std::shared_ptr<const Ir>, LibraryModule> kind) : kind(std::move(kind)) {}
  const std::variant<std::shared_ptr<const Ir>, LibraryModule> kind;
  // Whether every entry point can be served without waiting: always for WGSL, for a library
  // when it loaded and names every declared entry.
  bool ready() const;
  std::string debug() const;
};

// A WGSL module; parsed at once unless the precompiled library knows the source.
std::shared_ptr<const ShaderModule> create_wgsl(std::string label, std::string source, std::array<bool, 6> checks,
                                                bool known);
// A module over metallib bytes; no bytes is refused.
std::shared_ptr<const ShaderModule> create_passthrough(std::span<const std::uint8_t> metallib,
                                                       std::vector<LibraryEntry> entries);

struct Stage {
  std::shared_ptr<const ShaderModule> module;
  std::vector<std::pair<std::string, double>> constants;
  std::optional<std::string> entry;
  layout::Stage stage = layout::VERTEX;
};

struct Compiled {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
  std::shared_ptr<::metal::Function> function;
  std::array<std::uint32_t, 3> workgroup{1, 1, 1};
};

// "Vertex", "Fragment" or "Compute".
const char* stage_title(layout::Stage stage);
// The slot plan of one stage as the MSL writer takes it.
wgsl::EntryBinds entry_binds(const layout::StageMap& binds);

std::variant<wgsl::Msl, std::string> translate(const Ir& ir, const Stage& stage, const layout::StageMap& binds,
                                               bool point_list, std::pair<std::uint8_t, std::uint8_t> version);
std::variant<std::shared_ptr<::metal::Library>, std::string> library(std::span<const std::uint8_t> bytes);
std::variant<std::shared_ptr<::metal::Function>, std::string> function(const ::metal::Library& library,
                                                                       std::string_view name);
std::variant<Compiled, std::string> compile(const device::Shared& device, const Stage& stage,
                                            const layout::StageMap& binds, bool point_list);

}  // namespace vorn::gpu::metal::shader
