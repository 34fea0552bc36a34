#pragma once
// Resolves and validates a parsed module: every name bound, every expression typed (abstract
// numbers given the type their use asks for), entry points' inputs and outputs complete, and the
// globals each function reaches. What the framework's shaders don't use is refused by name.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vorn/src/services/wgsl/ast.h"

namespace vorn::gpu::metal::wgsl {

struct FunctionUse {
  std::vector<std::uint32_t> globals;    // indices into Module::globals, reached directly or through calls
  std::vector<std::uint32_t> callees;    // functions called directly, in first-call order
  bool reads_length = false;             // calls arrayLength, directly or through calls
};

struct Checked {
  Module module;
  std::vector<FunctionUse> uses;         // per function
  std::vector<std::uint32_t> call_order; // every function after the functions it calls
  std::vector<TypeRef> struct_types;     // per struct declaration
};

// A diagnostic rendered against the source when the module is not valid.
std::variant<Checked, std::string> check(Module module, std::string_view source);

// The value of a constant integer expression (literals, constants, + - * / and parentheses).
std::optional<std::int64_t> constant_integer(const Module& module, const Expr& e);

}  // namespace vorn::gpu::metal::wgsl
