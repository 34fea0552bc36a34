#pragma once
// The small records the paint pass leaves in the runtime between frames.
#include <cstddef>
#include <cstdint>
#include <limits>

namespace vorn::runtime::paint {

// One open layer scope: the node that opened it, the index of its begin record in the instance
// list, and the native-surface draw count when it opened.
struct ScopeEntry {
  size_t owner = 0;
  size_t begin = 0;
  size_t surfaces = 0;
};

// When a node's watched scale last changed (motion clock), and to what.
struct ScaleWatch {
  double since = -std::numeric_limits<double>::infinity();
  float value = 1;
  bool moved = false;
};

// How a node pins inside its scroll viewport: an inset from the edge (0 top, 1 bottom, 2 left),
// and whether the node's own size is taken off the inset.
// A small record of the content painter's side list.
struct SideRecord {
  float a = 0, b = 0;
  uint32_t word = 0;
};

}  // namespace vorn::runtime::paint
