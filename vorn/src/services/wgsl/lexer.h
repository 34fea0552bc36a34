#pragma once
// Splits WGSL source into tokens in one pass (comments and blank space dropped; block comments
// nest). Linear in the source's length.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/src/services/wgsl/ast.h"

namespace vorn::gpu::metal::wgsl {

enum class TokenKind : std::uint8_t { Ident, Int, Float, Symbol, End };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string_view text;
  Where where;
};

struct LexResult {
  std::vector<Token> tokens;  // ends with an End token
  std::string error;          // empty on success
  Where error_where;
};

LexResult lex(std::string_view source);

// "wgsl:LINE:COLUMN: message", then the source line and a caret under the column.
std::string render_diagnostic(std::string_view source, Where where, std::string_view message);

}  // namespace vorn::gpu::metal::wgsl
