#pragma once
// The precompiled shader library's lookup side: the key of a compiled stage, the switch that
// turns the library off, the function table and known-source list searches, and the capture mode
// that writes what the library and its tables are rebuilt from.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn/src/gpu/metal/layout.h"

namespace vorn::gpu::metal::builtin {

// The module's runtime-check flags, in this order.
inline constexpr const char* CHECK_NAMES[6] = {"bounds_checks", "force_loop_bounding",
                                               "ray_query_initialization_tracking", "task_shader_dispatch_tracking",
                                               "mesh_shader_primitive_indices_clamp", "int_div_checks"};

struct StageKey {
  std::array<std::uint8_t, 32> source_hash{};
  layout::Stage stage = layout::VERTEX;
  std::optional<std::string> entry;
  std::vector<std::pair<std::string, double>> constants;
  std::array<bool, 6> checks{};
  bool point_list = false;
  const layout::StageMap* binds = nullptr;
};

// "k" and 32 hexadecimal digits of BLAKE3(source hash, the stage settings' text).
std::string key(const StageKey& stage);
std::string settings_text(const StageKey& stage);

struct Row {
  std::string_view key;
  std::string_view function;  // "m<32 hex>::<entry>"
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
  std::array<std::uint32_t, 3> workgroup{0, 0, 0};
};

// Whether VORN_DISABLE_METALLIB's text switches the library off ("1", "true", "TRUE", "yes").
bool switches_off(std::string_view text);
// From the environment, once a process: off when switched off or when capturing.
bool enabled();
std::optional<std::filesystem::path> capture_dir();

// Binary searches over tables sorted in byte order.
const Row* find_row(std::span<const Row> table, std::string_view key);
bool known_in(std::span<const std::string_view> sources, const std::array<std::uint8_t, 32>& hash);

// The capture files of one stage: "<m>.metal" (the MSL body inside namespace m), "<key>.row" and
// "<h>.source". Stops with "VORN_METAL_CAPTURE: write" and the system's error when a write fails.
struct Captured {
  std::string function_namespace;  // m
  std::string metal;               // the .metal file's text
  std::string row;                 // the .row file's line
};
Captured capture_text(std::string_view msl, std::string_view key, std::string_view entry,
                      std::span<const std::pair<std::uint32_t, std::uint32_t>> sizes,
                      std::array<std::uint32_t, 3> workgroup);
void capture(const std::filesystem::path& folder, const std::array<std::uint8_t, 32>& source_hash,
             std::string_view msl, std::string_view key, std::string_view entry,
             std::span<const std::pair<std::uint32_t, std::uint32_t>> sizes, std::array<std::uint32_t, 3> workgroup);

}  // namespace vorn::gpu::metal::builtin
