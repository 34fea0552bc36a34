#pragma once
// Reads of a node that apply's phases share: its laid-out box, and whether a live binding or an
// offset specification drives one of its attributes (apply then leaves that attribute alone).
#include <algorithm>

#include "vorn-motion/src/value.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime::node_reads {

// The box relative to the parent: x, y, width, height.
inline vorn_motion::value::Rect laid_rect(const types::Node& n) {
  return {n.layout_result[4], n.layout_result[5], n.layout_result[6], n.layout_result[7]};
}

// The element gave an offset specification: its offset is driven elsewhere, not animated by apply.
inline bool offset_specified(const types::Node& n) { return n.cold.present() && n.cold->attr_b.has_value(); }

inline bool bound(const types::Node& n, live::Attribute a) {
  if (!n.cold.present()) return false;
  return std::any_of(n.cold->live.begin(), n.cold->live.end(), [&](const live::Bound& b) { return b.attribute == a; });
}

}  // namespace vorn::runtime::node_reads
