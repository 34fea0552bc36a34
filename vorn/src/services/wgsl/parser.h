#pragma once
// Parses WGSL source into a syntax tree. Errors come back as a diagnostic rendered against the
// source ("wgsl:LINE:COLUMN: message", the line, a caret).
#include <string>
#include <string_view>
#include <variant>

#include "vorn/src/services/wgsl/ast.h"

namespace vorn::gpu::metal::wgsl {

std::variant<Module, std::string> parse(std::string_view source);

}  // namespace vorn::gpu::metal::wgsl
