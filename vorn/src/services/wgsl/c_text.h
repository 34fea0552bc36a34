#pragma once
// What the writers of C-family shading languages (MSL, GLSL) share: the spelling of WGSL's
// literals, attribute look-up and the functions an entry point reaches.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/src/services/wgsl/check.h"

namespace vorn::gpu::metal::wgsl {

// A literal as C spells it at the type the checker gave it: "1.0", "2u", "0xFFu", "true".
std::string c_literal(const Expr& e);

const Attribute* find_attribute(const std::vector<Attribute>& list, std::string_view name);

// The entry point and every function it calls, directly or not, callees first.
std::vector<std::uint32_t> reached_functions(const Checked& checked, std::uint32_t entry);

}  // namespace vorn::gpu::metal::wgsl
