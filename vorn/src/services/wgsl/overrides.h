#pragma once
// Pipeline-overridable constants: the value of every override once a pipeline's constants are
// applied (by name, or by the number of its @id), checked against the override's type.
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "vorn/src/services/wgsl/check.h"

namespace vorn::gpu::metal::wgsl {

// One value per override, in declaration order (bools as 0 and 1).
using OverrideValues = std::vector<double>;

std::variant<OverrideValues, std::string> apply_overrides(const Checked& checked,
                                                          const std::map<std::string, double>& constants);

// The value written as MSL or WGSL text of the override's type: "2u", "-1", "0.5", "true".
std::string override_text(const Type& type, double value);

}  // namespace vorn::gpu::metal::wgsl
