#pragma once
// Animated paint values of a node as the motion scene holds them right now.
#include <optional>

#include "vorn-motion/src/scene/property.h"
#include "vorn-motion/src/scene/scene.h"
#include "vorn/src/core/color/color.h"

namespace vorn::runtime {
// The runtime's animated properties by name, for every part of the runtime.
using vorn_motion::props::PaintProp;
}  // namespace vorn::runtime

namespace vorn::runtime::paint_content {


// The current value of a node's animated property, when the node has a live scene slot and the
// scene a track for it.
template <class T>
std::optional<T> animated(const vorn_motion::scene::Scene& scene, vorn_motion::props::NodeId id,
                          vorn_motion::props::PropId property) {
  if (id.value == 0 || !scene.slot(id)) return std::nullopt;
  return scene.get<T>(id, property);
}

// `animated` for a node whose live scene slot the caller already holds.
template <class T>
std::optional<T> animated_at(const vorn_motion::scene::Scene& scene, uint32_t slot, vorn_motion::props::NodeId id,
                             vorn_motion::props::PropId property) {
  if (auto current = vorn_motion::store::get<T>(scene.store, id, property)) return current;
  return scene.base<T>(slot, property);
}

inline color::Color animated_or(const vorn_motion::scene::Scene& scene, vorn_motion::props::NodeId id,
                                vorn_motion::props::PropId property, const color::Color& fallback) {
  return animated<color::Color>(scene, id, property).value_or(fallback);
}

}  // namespace vorn::runtime::paint_content
