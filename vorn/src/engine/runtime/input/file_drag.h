#pragma once
// A file drag over the window: what the host side aims at while the drag moves and what the
// dispatch side last told about it. (The drop zones are the paint pass's `drop_targets`.)
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vorn/src/view/el/drop.h"

namespace vorn::runtime::drop_dispatch {

// What aiming found: the paths the element takes, the ones it refuses, and the element.
struct Target {
  std::vector<std::string> accepted, rejected;
  size_t node = 0;
};

// An aimed element by key path, and whether it accepts at least one path.
using Aim = std::pair<std::string, bool>;

struct FileDrag {
  bool active = false;
  std::vector<std::string> paths;
  std::optional<std::array<float, 2>> point;
  std::optional<Aim> target;  // what the host side last aimed at
  bool move_queued = false;
  // The element the drag last entered on the dispatch side, and its hover handler, told when
  // the drag leaves it even when the element is gone by then.
  std::optional<std::pair<Aim, el::drop::DropFlagHandler>> hover;
  bool released = false;
};

}  // namespace vorn::runtime::drop_dispatch
