#pragma once
// Looping animations: which tracks belong to one (most rules skip them), and the loop whose phase
// restarts or skips in one frame.
#include <vector>

#include "vorn/src/core/motion_rules/rules.h"

namespace vorn::motion_gate::check::loops {

IndexSet loops(const Recording& r);
// Whether the track's loop phase keeps cycling to the end of the run (and never parks at 1).
bool periodic_phase(const Track& track, size_t frames);
// Loop-jump findings, appended.
void jumps(const Recording& r, std::vector<Finding>& findings);

}  // namespace vorn::motion_gate::check::loops

namespace vorn::motion_gate::check::kicks {
// Stop-start findings, appended: an edge that travels in kicks rather than one glide.
void kicks(const Recording& r, const IndexSet& loop_set, std::vector<Finding>& findings);
}  // namespace vorn::motion_gate::check::kicks

namespace vorn::motion_gate::check::commits {
// Scroll-commit findings, appended: the view ran on many frames of one scroll.
void scroll_commits(const Recording& r, std::vector<Finding>& findings);
}  // namespace vorn::motion_gate::check::commits
