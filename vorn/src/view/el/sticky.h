#pragma once
// A sticky element: it stays pinned at an inset from an edge of its nearest scroll viewport
// while its parent is in view, and is pushed away by the parent's far edge when the parent
// scrolls out.
#include <cstdint>

#include "vorn/src/view/el/owned.h"

namespace vorn::el::sticky {

inline constexpr uint8_t kTop = 0, kBottom = 1, kLeading = 2;
inline constexpr uint8_t kOff = 255;  // switched off: the element is not sticky

struct Sticky {
  float inset = 0;       // kept between the pinned edge and the same edge of the visible area
  uint8_t edge = kTop;   // kTop, kBottom, kLeading (the left edge of a horizontal viewport), kOff
  bool far_edge = false;  // the inset places the element's far edge (it is reduced by its size)
  friend bool operator==(const Sticky&, const Sticky&) = default;
};

// The element part holding `s`.
inline Owned<Sticky> pinned(Sticky s) { return Owned<Sticky>::make(s); }

}  // namespace vorn::el::sticky
