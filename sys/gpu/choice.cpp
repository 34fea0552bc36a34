/*
 * Turns environment text into a power preference, and feature bits and enum values into words for
 * diagnostics, keeping no state between calls.
 */
#include "sys/gpu/choice.h"

#include <cstdlib>

namespace gpu {

std::optional<PowerPreference> parse_power_preference(std::string_view text) {
  // The match is exact and case-sensitive: "Low-Power" or "low-power " gives nullopt.
  if (text == "high-performance") return PowerPreference::HighPerformance;
  if (text == "low-power") return PowerPreference::LowPower;
  return std::nullopt;
}

std::optional<PowerPreference> power_preference_from_env() {
  const char* value = std::getenv(POWER_VARIABLE);
  // An unset variable must return here, since a string_view cannot be built from a null pointer.
  if (!value) return std::nullopt;
  return parse_power_preference(value);
}

std::string feature_names(std::uint32_t features) {
  static constexpr std::pair<std::uint32_t, const char*> NAMES[] = {
      {Feature::TIMESTAMP_QUERY, "TIMESTAMP_QUERY"},
      {Feature::PASSTHROUGH_SHADERS, "PASSTHROUGH_SHADERS"},
      {Feature::IMMEDIATES, "IMMEDIATES"},
  };
  std::string out;
  for (const auto& [bit, name] : NAMES) {
    // Names follow the table's order, and a bit with no entry in NAMES leaves no trace in the
    // result.
    if (!(features & bit)) continue;
    if (!out.empty()) out += " | ";
    out += name;
  }
  return out;
}

std::string_view device_type_name(DeviceType type) {
  switch (type) {
    case DeviceType::IntegratedGpu: return "IntegratedGpu";
    case DeviceType::DiscreteGpu: return "DiscreteGpu";
    case DeviceType::VirtualGpu: return "VirtualGpu";
    case DeviceType::Cpu: return "Cpu";
    case DeviceType::Other: break;
  }
  return "Other";
}

std::string_view backend_kind_name(BackendKind kind) {
  switch (kind) {
    case BackendKind::Cpu: return "Cpu";
    case BackendKind::Metal: return "Metal";
    case BackendKind::Vulkan: return "Vulkan";
    // Breaks to the final return, which also catches values outside the enumerators.
    case BackendKind::Other: break;
  }
  return "Other";
}

}  // namespace gpu
