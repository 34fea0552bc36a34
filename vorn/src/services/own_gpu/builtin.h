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

#include "sys/metal/library.h"
#include "vorn/src/services/own_gpu/layout.h"

namespace vorn::gpu::metal::device {
class Shared;
}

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

// The embedded library (a VSML blob of the soft Metal layer), its function table sorted by key and
// its known-source list sorted: the build's are in builtin_data.cpp, written by
// `build/bin/metal-library --write vorn/src/services/own_gpu/builtin_data.cpp` from a capture run.
struct Embedded {
  std::span<const Row> table;
  std::span<const std::string_view> sources;
  std::span<const std::uint8_t> library;
};
const Embedded& embedded();

// A stage the library serves: its function, sizes list and workgroup size.
struct Found {
  std::shared_ptr<::metal::Function> function;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
  std::array<std::uint32_t, 3> workgroup{0, 0, 0};
};
// None when the library is off, the key has no row, the library does not load on this device or
// lacks the row's function; the device loads the library at its first hit.
std::optional<Found> find(const device::Shared& device, std::string_view key);
std::optional<Found> find_in(const Embedded& data, const device::Shared& device, std::string_view key);
// Whether a WGSL source with this hash has rows in the table (false while the library is off).
bool known(const std::array<std::uint8_t, 32>& hash);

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
