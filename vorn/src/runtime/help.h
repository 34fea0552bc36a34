#pragma once
// Help tags (tool-tips): what the wake decisions read of them.
#include <optional>

namespace vorn::runtime::help {

struct HelpState {
  std::optional<double> due;  // when a pending help tag shows, on the `now` scale
};

}  // namespace vorn::runtime::help
