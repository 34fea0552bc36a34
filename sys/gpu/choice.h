#pragma once
// How a process names the stock back end and steers its adapter choice from the environment:
// the selector word, the adapter-name and power-preference variables, and the printed forms of
// feature sets, device types and back-end kinds that diagnostics quote.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sys/gpu/gpu.h"

namespace gpu {

// The word that selects the stock (CPU) back end, and its name in diagnostics.
inline constexpr std::string_view STOCK_SELECTOR = "soft";
inline constexpr std::string_view STOCK_NAME = "the soft back end";

// A case-insensitive part of the adapter name to use.
inline constexpr const char* ADAPTER_VARIABLE = "VORN_GPU_ADAPTER";
// "high-performance" or "low-power"; anything else is no preference.
inline constexpr const char* POWER_VARIABLE = "VORN_GPU_POWER";

// The power preference the environment asks for, read on every call.
std::optional<PowerPreference> power_preference_from_env();
std::optional<PowerPreference> parse_power_preference(std::string_view text);

// Feature flags by name joined by " | " ("" for none).
std::string feature_names(std::uint32_t features);
std::string_view device_type_name(DeviceType type);
std::string_view backend_kind_name(BackendKind kind);

}  // namespace gpu
