#pragma once
// The element rules the check run calls track by track: edge motion, presence, opacity, text and
// settling. Each appends candidates (for the candidate pass) or findings.
#include <map>
#include <vector>

#include "vorn/src/core/motion_rules/rules.h"

namespace vorn::motion_gate::check::track_rules {

// Jerk and the jump family, then overshoot, jiggle and reversal, for the four edges of one track.
void edges(const Recording& r, size_t track, std::vector<Candidate>& out);
// Flicker on opacity dips, text-swap and fade-snap for one track.
void opacity_and_text(const Recording& r, size_t track, const IndexSet& containers, std::vector<Candidate>& out);

// Unmounts, then mounts: flicker on vanishing, pop-out, cut-exit, pop-in, appear-then-jump.
void presence(const Recording& r, const IndexSet& loop_set, std::vector<Finding>& out);
void remount(const Recording& r, std::vector<Finding>& out);
void twice(const Recording& r, std::vector<Finding>& out);
void lands_unseen(const Recording& r, std::vector<Finding>& out);

void load_motion(const Recording& r, const IndexSet& loop_set, std::vector<Finding>& out);
void never_settles(const Recording& r, const IndexSet& loop_set, std::vector<Finding>& out);
void unpinned(const Recording& r, std::vector<Finding>& out);
void wakes_after_end(const Recording& r, std::vector<Finding>& out);

}  // namespace vorn::motion_gate::check::track_rules
