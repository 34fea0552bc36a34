#pragma once
// Help tags (tool-tips): what the wake decisions read of them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "vorn-motion/src/props.h"

namespace vorn::runtime::help {

using Rect = std::array<float, 4>;  // left, top, right, bottom

enum class Kind : uint8_t { Node = 0, Link = 1 };

// One help region of the frame, registered with the node's hit boxes.
struct Region {
  Rect rect{};  // window points
  vorn_motion::props::NodeId node{};
  size_t hit_index = 0;  // the number of hit boxes drawn before it
  Kind kind = Kind::Node;
  uint32_t link = 0;
};

struct HelpState {
  std::vector<Region> regions;
  std::optional<double> due;  // when a pending help tag shows, on the `now` scale
};

}  // namespace vorn::runtime::help
