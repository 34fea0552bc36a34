#pragma once
// The Metal back end has no recoverable errors: what it does not offer stops the program with
// one message naming the missing feature and the way back to the stock back end.
#include <string>
#include <string_view>

namespace vorn::gpu::metal {

std::string refusal_text(std::string_view feature);
[[noreturn]] void refuse(std::string_view feature);

}  // namespace vorn::gpu::metal
