#pragma once
// Broken invariants stop the program with a fixed message.
#include <string_view>

namespace vorn {

// Runs the exit-cleanup list, writes `message` and a line feed to standard error and aborts.
// Never returns.
[[noreturn]] void fatal(std::string_view message);

}  // namespace vorn
