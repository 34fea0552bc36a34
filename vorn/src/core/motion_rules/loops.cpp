#include "vorn/src/core/motion_rules/loops.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <fmt/format.h>

namespace vorn::motion_gate::check::loops {

namespace {

std::vector<std::pair<size_t, float>> phase_samples(const Track& t) {
  std::vector<std::pair<size_t, float>> out;
  for (const auto& [f, s] : t.snaps) {
    if (!std::isnan(s.phase)) out.emplace_back(f, s.phase);
  }
  return out;
}

bool parked(const Track& t) {
  for (size_t k = 1; k < t.snaps.size(); ++k) {
    if (t.snaps[k - 1].second.phase == 1.0f && t.snaps[k].second.phase == 1.0f) return true;
  }
  return false;
}

// (difference) reduced into [0, 1).
float unit(float d) {
  float m = std::fmod(d, 1.0f);
  if (m < 0) m += 1.0f;
  return m;
}

float channel(const Snap& s, int c) { return c == 0 ? s.opacity : s.rect[size_t(c - 1)]; }

bool oscillates(const Recording& r, const Track& t) {
  const size_t half = frame_count(0.5, r.fps);
  for (int c = 0; c < 5; ++c) {
    const float threshold = c == 0 ? 0.01f : 0.25f;
    float ref = channel(t.snaps.front().second, c);
    int dir = 0, reversals = 0;
    for (size_t k = 1; k < t.snaps.size(); ++k) {
      const auto& [frame, s] = t.snaps[k];
      const float d = channel(s, c) - ref;
      if (!(std::abs(d) > threshold)) continue;
      const int sign = d > 0 ? 1 : -1;
      if (dir != 0 && sign != dir) {
        const bool excused = std::any_of(r.inputs.begin(), r.inputs.end(), [&](const auto& in) {
          return in.first <= frame && frame <= in.first + half;
        });
        if (!excused) ++reversals;
      }
      ref = channel(s, c);
      dir = sign;
    }
    if (reversals > 3) return true;
  }
  return false;
}

}  // namespace

bool periodic_phase(const Track& t, size_t frames) {
  const auto samples = phase_samples(t);
  bool wrapped = false;
  std::optional<size_t> last_pair;
  for (size_t k = 1; k < samples.size(); ++k) {
    if (samples[k].first == samples[k - 1].first + 1) {
      if (samples[k].second < samples[k - 1].second - 0.5f) wrapped = true;
      last_pair = k;
    }
  }
  const bool turning = samples.size() >= 2 && samples.back().first + 1 == frames && last_pair &&
                       samples[*last_pair].second != samples[*last_pair - 1].second;
  return (wrapped || turning) && !parked(t);
}

IndexSet loops(const Recording& r) {
  IndexSet set;
  std::vector<size_t> motion(r.tracks.size(), 0);
  std::map<size_t, std::set<size_t>> child_motion;
  for (size_t i = 0; i < r.tracks.size(); ++i) {
    const Track& t = r.tracks[i];
    for (size_t k = 1; k < t.snaps.size(); ++k) {
      const auto& [f0, a] = t.snaps[k - 1];
      const auto& [f1, b] = t.snaps[k];
      if (f1 != f0 + 1) continue;
      bool moves = std::abs(b.opacity - a.opacity) > 0.002f;
      for (size_t c = 0; c < 4; ++c) moves = moves || std::abs(b.rect[c] - a.rect[c]) > 0.01f;
      if (!moves) continue;
      ++motion[i];
      if (t.parent) child_motion[*t.parent].insert(f1);
    }
  }
  for (size_t i = 0; i < r.tracks.size(); ++i) {
    const Track& t = r.tracks[i];
    if (periodic_phase(t, r.frames) ||
        (t.snaps.size() >= 60 && motion[i] * 10 >= t.snaps.size() * 6 && oscillates(r, t))) {
      set.insert(i);
    }
  }
  for (const auto& [g, frames] : child_motion) {
    const Track& group = r.tracks[g];
    if (group.snaps.size() < 60 || frames.size() * 10 < group.snaps.size() * 6) continue;
    bool any = false;
    for (size_t i = 0; i < r.tracks.size() && !any; ++i) {
      if (r.tracks[i].parent == g && r.tracks[i].snaps.size() >= 2) any = oscillates(r, r.tracks[i]);
    }
    if (!any) continue;
    for (size_t i = 0; i < r.tracks.size(); ++i) {
      if (r.tracks[i].parent == g) set.insert(i);
    }
  }
  while (true) {
    std::vector<size_t> add;
    for (size_t i = 0; i < r.tracks.size(); ++i) {
      if (!set.contains(i) && r.tracks[i].parent && set.contains(*r.tracks[i].parent)) add.push_back(i);
    }
    if (add.empty()) break;
    set.insert(add.begin(), add.end());
  }
  return set;
}

void jumps(const Recording& r, std::vector<Finding>& findings) {
  const size_t tenth = frame_count(0.1, r.fps);
  const float threshold = rule("loop-jump");
  for (const Track& t : r.tracks) {
    if (parked(t)) continue;
    const auto samples = phase_samples(t);
    struct Step {
      size_t frame, gap;
      float advance;
    };
    std::vector<Step> steps;
    for (size_t k = 1; k < samples.size(); ++k) {
      const size_t gap = samples[k].first - samples[k - 1].first;
      if (gap <= tenth) steps.push_back({samples[k].first, gap, unit(samples[k].second - samples[k - 1].second)});
    }
    std::vector<Step> kept;
    for (size_t k = 1; k < steps.size(); ++k) {
      if (steps[k - 1].advance > 0 && steps[k].advance > 0) kept.push_back(steps[k]);
    }
    std::vector<float> usual;
    for (const Step& s : kept) {
      if (s.gap == 1) usual.push_back(s.advance);
    }
    if (usual.size() < 4) continue;
    std::sort(usual.begin(), usual.end(), total_less);
    const float median = usual[usual.size() / 2];
    for (const Step& s : kept) {
      const float u = unit(s.advance - median * float(s.gap));
      if (std::min(u, 1 - u) > threshold) {
        const std::string gap = s.gap >= 2 ? fmt::format(" over {} frames", s.gap) : "";
        findings.push_back({short_name(t.path), fmt::format("phase stepped {:.3f}{} where it steps {:.3f} a frame", s.advance, gap, median),
                            "loop-jump", s.frame});
        break;
      }
    }
  }
}

}  // namespace vorn::motion_gate::check::loops

namespace vorn::motion_gate::check::kicks {

void kicks(const Recording& r, const IndexSet& loop_set, std::vector<Finding>& findings) {
  const size_t half = frame_count(0.5, r.fps), two = frame_count(2.0, r.fps);
  const size_t k = size_t(rule("stop-start"));
  const float faint = rule("faint");
  struct Found {
    size_t track, frame, depth;
    Finding finding;
  };
  std::vector<Found> found;
  for (size_t ti = 0; ti < r.tracks.size(); ++ti) {
    if (loop_set.contains(ti)) continue;
    const Track& t = r.tracks[ti];
    for (int axis = 0; axis < 2; ++axis) {
      std::optional<std::pair<float, size_t>> prev;
      float travel = 0;
      int dir = 0;
      size_t rest = 0;
      std::vector<size_t> kick_frames;
      bool after_gap = false;
      for (const auto& [frame, s] : t.snaps) {
        const bool usable = frame > r.warmup && !(s.opacity < faint) && s.opacity > 0.02f &&
                            clipped_area(s, r.width, r.height) >= 1.0f;
        const float pos = s.rect[size_t(axis)];
        if (!usable) {
          after_gap = true;
          continue;
        }
        if (after_gap) {
          after_gap = false;
          travel = 0;
          dir = 0;
          rest = 0;
          prev = {{pos, frame}};
          continue;
        }
        if (!prev || frame != prev->second + 1) {
          prev = {{pos, frame}};
          continue;
        }
        const float d = pos - prev->first;
        const int sign = d > 0 ? 1 : d < 0 ? -1 : 0;
        if (std::abs(d) < 0.005f) {
          ++rest;
        } else if (rest <= 2) {
          travel += std::abs(d);
          dir = sign;
          rest = 0;
        } else if (rest > half) {
          travel = std::abs(d);
          dir = sign;
          rest = 0;
        } else {
          if (sign == dir && travel >= 0.25f) kick_frames.push_back(frame);
          travel = std::abs(d);
          dir = sign;
          rest = 0;
        }
        prev = {{pos, frame}};
      }
      std::optional<size_t> start;
      for (size_t i = 0; k > 0 && i + k - 1 < kick_frames.size(); ++i) {
        const size_t a = kick_frames[i], b = kick_frames[i + k - 1];
        if (b - a > two) continue;
        const bool blocked = std::any_of(r.inputs.begin(), r.inputs.end(), [&](const auto& in) {
          const bool data = in.second.size() >= 5 && in.second.starts_with("event");
          return !data && a <= in.first && in.first <= b;
        });
        if (blocked) continue;
        start = i;
        break;
      }
      if (!start) continue;
      size_t count = 0;
      for (size_t i = *start; i < kick_frames.size(); ++i) count += kick_frames[i] - kick_frames[*start] <= two ? 1 : 0;
      found.push_back({ti, kick_frames[*start], ancestors(r, ti).size() + 1,
                       {short_name(t.path),
                        fmt::format("{} rests and sets off again {} times in {} s", axis == 0 ? "x" : "y", count, 2),
                        "stop-start", kick_frames[*start]}});
      break;
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.depth != b.depth ? a.depth < b.depth : a.frame < b.frame;
  });
  std::vector<std::pair<size_t, size_t>> accepted;
  for (Found& f : found) {
    std::vector<size_t> chain = ancestors(r, f.track);
    chain.insert(chain.begin(), f.track);
    auto in_chain = [&](size_t t) { return std::find(chain.begin(), chain.end(), t) != chain.end(); };
    const bool dropped = std::any_of(accepted.begin(), accepted.end(), [&](const auto& a) {
      const size_t gap = a.second > f.frame ? a.second - f.frame : f.frame - a.second;
      const auto& parent = r.tracks[a.first].parent;
      return gap <= two && (in_chain(a.first) || (parent && in_chain(*parent)));
    });
    if (dropped) continue;
    accepted.emplace_back(f.track, f.frame);
    findings.push_back(std::move(f.finding));
  }
}

}  // namespace vorn::motion_gate::check::kicks

namespace vorn::motion_gate::check::commits {

void scroll_commits(const Recording& r, std::vector<Finding>& findings) {
  static const char* const kNames[4] = {"poll", "input", "layout", "read"};
  const float threshold = rule("scroll-commit");
  const size_t n_all = r.commits.size();
  for (size_t i = 0; i < n_all;) {
    if (!r.commits[i].first) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < n_all && r.commits[end].first) ++end;
    const size_t n = end - i;
    size_t c = 0;
    uint16_t bits = 0;
    std::optional<size_t> first;
    for (size_t f = i; f < end; ++f) {
      if (r.commits[f].second == 0) continue;
      ++c;
      bits |= r.commits[f].second;
      if (!first) first = f;
    }
    if (c >= 6 && !(float(n) * threshold > float(c))) {
      std::string names;
      for (int b = 0; b < 4; ++b) {
        if (!(bits & (1u << b))) continue;
        if (!names.empty()) names += ", ";
        names += kNames[b];
      }
      findings.push_back({"frame",
                          fmt::format("ran the view on {} of the {} frames of a scroll ({}): the debug build's `vorn:` "
                                      "warning names the site",
                                      c, n, names),
                          "scroll-commit", *first});
    }
    i = end;
  }
}

}  // namespace vorn::motion_gate::check::commits
