#pragma once
// Opening a turned layer in the paint pass: the clip state the walk carries for a node's records
// and the layer scopes a turned node opens. The turn geometry itself is in turns/turn_geometry.h.
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "vorn/src/render/renderer/instance.h"
#include "vorn/src/engine/runtime/turn/geometry/turn_geometry.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime::paint { struct ScopeEntry; }

namespace vorn::runtime::turn {

// The clip state the walk carries for a node's records: current clip, edge fades, fade rectangle
// and a rounded clip waiting to be opened.
struct ClipState {
  Bounds clip = kOpenClip;
  types::Inh::Fades fades{};
  Bounds fade_rect = kOpenClip;
  std::optional<types::Inh::RoundedClip> rounded;
};

// Opens a turned layer for node `node` (a plain clipping layer first when the pending rounded
// clip reaches outside the current clip) and leaves `clip` open for the upright contents.
void open_turned_layer(std::vector<render::Instance>& instances, std::vector<paint::ScopeEntry>& scopes, size_t node,
                       const std::array<float, 4>& rect, float angle, std::array<float, 2> pivot, ClipState& clip,
                       size_t surfaces);

}  // namespace vorn::runtime::turn
