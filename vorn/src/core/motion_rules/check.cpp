#include "vorn/src/core/motion_rules/check.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <tuple>

#include "vorn/src/core/motion_rules/loops.h"
#include "vorn/src/core/motion_rules/painted.h"
#include "vorn/src/core/motion_rules/regions.h"
#include "vorn/src/core/motion_rules/track_rules.h"

namespace vorn::motion_gate::check {

namespace {

// Of an element and its ancestors reporting the same fault within two frames, only the outermost
// is reported; the other rules' candidates all survive.
std::vector<Finding> candidate_pass(const Recording& r, std::vector<Candidate> candidates) {
  static const char* const kMerged[] = {"jerk", "snap", "flash", "jiggle", "flicker", "reversal", "overshoot",
                                        "fade-snap", "changes-twice"};
  std::set<std::tuple<size_t, std::string_view, size_t>> keys;
  for (const auto& [t, f] : candidates) keys.emplace(t, f.rule, f.frame);
  std::vector<Finding> out;
  for (auto& [t, f] : candidates) {
    const bool merged = std::any_of(std::begin(kMerged), std::end(kMerged), [&](const char* m) { return std::strcmp(m, f.rule) == 0; });
    bool dropped = false;
    if (merged) {
      for (size_t a : ancestors(r, t)) {
        for (long long d : {0LL, -1LL, 1LL, -2LL, 2LL}) {
          const long long at = std::max(0LL, (long long)f.frame + d);
          if (keys.contains({a, std::string_view(f.rule), size_t(at)})) dropped = true;
        }
        if (dropped) break;
      }
    }
    if (!dropped) out.push_back(std::move(f));
  }
  return out;
}

}  // namespace

std::vector<Finding> check(const Recording& r) {
  IndexSet containers;
  for (const Track& t : r.tracks) {
    if (t.parent) containers.insert(*t.parent);
  }
  const IndexSet loop_set = loops::loops(r);

  std::vector<Finding> findings;
  track_rules::presence(r, loop_set, findings);

  std::vector<Candidate> candidates = painted::painted(r, loop_set);
  for (size_t t = 0; t < r.tracks.size(); ++t) {
    if (loop_set.contains(t) || r.tracks[t].snaps.size() < 3) continue;
    track_rules::edges(r, t, candidates);
    track_rules::opacity_and_text(r, t, containers, candidates);
  }
  for (Finding& f : candidate_pass(r, std::move(candidates))) findings.push_back(std::move(f));

  track_rules::load_motion(r, loop_set, findings);
  track_rules::never_settles(r, loop_set, findings);
  loops::jumps(r, findings);
  commits::scroll_commits(r, findings);
  kicks::kicks(r, loop_set, findings);
  track_rules::remount(r, findings);
  track_rules::unpinned(r, findings);
  track_rules::twice(r, findings);
  track_rules::lands_unseen(r, findings);
  track_rules::wakes_after_end(r, findings);

  static const char* const kLoadExcused[] = {"jump", "pop-in", "pop-out", "fade-snap", "offset-jump", "appear-then-jump"};
  std::erase_if(findings, [&](const Finding& f) {
    const bool excusable = std::any_of(std::begin(kLoadExcused), std::end(kLoadExcused),
                                       [&](const char* name) { return std::strcmp(name, f.rule) == 0; });
    return excusable && std::any_of(r.loads.begin(), r.loads.end(), [&](size_t m) { return m <= f.frame && f.frame <= m + 2; });
  });
  painted::intended(r, findings);
  for (Finding& f : regions::regions(r, loop_set, findings)) findings.push_back(std::move(f));

  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    if (a.frame != b.frame) return a.frame < b.frame;
    return std::strcmp(a.rule, b.rule) < 0;
  });
  return findings;
}

}  // namespace vorn::motion_gate::check
