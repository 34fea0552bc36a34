#pragma once
// The paint rules over every element and channel (snap, flash, changes-twice), paint-order swaps,
// and the motion marks that excuse what an element is marked to do.
#include <string_view>
#include <vector>

#include "vorn/src/core/motion_rules/rules.h"

namespace vorn::motion_gate::check::painted {

// Channel findings (tracks in order, channels in table order), then paint-order swaps.
std::vector<Candidate> painted(const Recording& r, const IndexSet& loop_set);
// Paint-order swap findings, appended.
void z_order(const Recording& r, std::vector<Candidate>& out);
// The mark bits that excuse a rule (0 for a rule no mark excuses).
uint16_t mark_bits(std::string_view rule);
// Whether the track's paint at `frame` or the frame before carries a mark for `rule`.
bool marked(const Track& track, size_t frame, std::string_view rule);
// Removes the findings a mark excuses, keeping the order of the rest.
void intended(const Recording& r, std::vector<Finding>& findings);

// The visible rectangle clipped to the window (width and height at least 0; a window size that
// is not a number does not clip).
Rect window_visible(const Snap& s, float width, float height);

}  // namespace vorn::motion_gate::check::painted
