// Opacity, text and settling: dips that come back (flicker), opacity steps (fade-snap), words
// replaced in one frame (text-swap), motion on load, runs that never settle, scrolls that stop
// following their end, and runs that keep waking after their motion ended.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "vorn/src/core/motion_rules/track_rules.h"

namespace vorn::motion_gate::check::track_rules {

namespace {

// The largest change in any one of the four rectangle numbers, so moving and resizing both count:
// a shift of 3 across and 4 down gives 4, not 5. A NaN difference is passed over, because std::max
// keeps d when the comparison fails.
float max_rect_delta(const Snap& a, const Snap& b) {
  float d = 0;
  for (size_t c = 0; c < 4; ++c) d = std::max(d, std::abs(a.rect[c] - b.rect[c]));
  return d;
}

}  // namespace

// Makes three passes over one track. The dips reported by the first are kept so that the last does
// not report the same opacity change again as a fade-snap.
void opacity_and_text(const Recording& r, size_t ti, const IndexSet& containers, std::vector<Candidate>& out) {
  const Track& t = r.tracks[ti];
  const std::string element = short_name(t.path);
  const size_t q = frame_count(0.3, r.fps);
  std::vector<std::pair<size_t, size_t>> dips;
  const size_t n = t.snaps.size();
  for (size_t k = 0; k < n;) {
    const auto& [fk, sk] = t.snaps[k];
    const float o = sk.opacity;
    // The whole test is negated so that a NaN opacity is turned away too.
    if (!(fk > r.warmup && o >= 0.6f && (sk.flags & SHOWN) && !(sk.flags & EXITING) &&
          clipped_area(sk, r.width, r.height) >= 1)) {
      ++k;
      continue;
    }
    float low = o;
    size_t low_at = k;
    std::optional<size_t> back;
    // Only consecutive frames are followed, up to q frames after fk; a gap in the snapshots ends
    // the search without a dip.
    for (size_t j = k + 1; j < n && t.snaps[j].first == t.snaps[j - 1].first + 1 && t.snaps[j].first <= fk + q; ++j) {
      const float oj = t.snaps[j].second.opacity;
      if (oj < low) {
        low = oj;
        low_at = j;
      }
      // With o = 1.00, a fall to 0.65 and a return to 0.92 qualify: the low must be at most 0.70
      // and the return at least 0.90.
      if (low <= o - 0.3f && oj >= o - 0.1f) {
        back = j;
        break;
      }
    }
    if (!back) {
      ++k;
      continue;
    }
    const size_t fj = t.snaps[*back].first;
    size_t inputs = 0;
    for (const auto& in : r.inputs) inputs += in.first > fk && in.first <= fj ? 1 : 0;
    // A single input can explain the fall or the return but not both, so the dip is excused only
    // from two inputs on. An excused dip stays out of `dips`, which leaves its one-frame steps to
    // the fade-snap pass.
    if (inputs < 2) {
      out.push_back({ti,
                     {element,
                      fmt::format("opacity {:.2f} → {:.2f} → {:.2f} over frames {}–{}", o, low,
                                  t.snaps[*back].second.opacity, fk, fj),
                      "flicker", t.snaps[low_at].first}});
      dips.emplace_back(fk, fj);
    }
    k = *back + 1;
  }

  if (!containers.contains(ti) && t.texts.size() >= 2) {
    for (size_t c = 1; c < t.texts.size(); ++c) {
      const auto& [at, cur] = t.texts[c];
      const std::string& prev = t.texts[c - 1].second;
      // Frame 0 has no frame before it, and at - 1 below would wrap around.
      if (at == 0 || at <= r.warmup) continue;
      const Snap* a = t.at(at - 1);
      const Snap* b = t.at(at);
      if (!a || !b) continue;
      // Text that grows or shrinks at its end, as "hel" → "hello" does, is not a swap. An empty
      // text is a prefix of every other, so filling or clearing an element passes here as well.
      if (cur.starts_with(prev) || prev.starts_with(cur)) continue;
      if (!r.count_numbers && ticks(cur) == ticks(prev)) continue;
      if ((a->flags | b->flags) & (EXITING | INTENT | BARE_LIST)) continue;
      if (!(b->opacity > 0.02f) || !(std::min(a->opacity, b->opacity) >= 0.5f) ||
          !(clipped_area(*b, r.width, r.height) >= 1)) {
        continue;
      }
      out.push_back({ti, {element, fmt::format("\"{}\" → \"{}\" in one frame", prev, cur), "text-swap", at}});
    }
  }

  for (size_t k = 1; k < n; ++k) {
    const auto& [fa, a] = t.snaps[k - 1];
    const auto& [fb, b] = t.snaps[k];
    if (fb != fa + 1 || fb <= r.warmup) continue;
    if (!(std::abs(b.opacity - a.opacity) >= 0.5f)) continue;
    // The interval includes both ends, so a step that lands on the first frame of a dip is covered
    // by the flicker finding too.
    if (std::any_of(dips.begin(), dips.end(), [&](const auto& d) { return d.first <= fb && fb <= d.second; })) continue;
    // Visibility is judged on the brighter side, since the other may be fully transparent: for
    // 1.00 → 0.00 the area and SHOWN tests use the earlier frame.
    const Snap& bright = b.opacity > a.opacity ? b : a;
    if (!(bright.opacity > 0.02f && clipped_area(bright, r.width, r.height) >= 16 && (bright.flags & SHOWN))) continue;
    if ((a.flags | b.flags) & (EXITING | BARE_LIST)) continue;
    out.push_back({ti, {element, fmt::format("opacity {:.2f} → {:.2f} in one frame", a.opacity, b.opacity), "fade-snap", fb}});
  }
}

void load_motion(const Recording& r, const IndexSet& loop_set, std::vector<Finding>& out) {
  for (const size_t load : r.loads) {
    size_t end = r.frames;
    // The watch ends at the first input or other load that comes more than one frame after this
    // load. For a load at frame 10, an input at 11 is ignored and one at 30 makes 29 the last
    // frame checked.
    for (const auto& in : r.inputs) {
      if (in.first > load + 1) end = std::min(end, in.first);
    }
    for (const size_t l : r.loads) {
      if (l > load + 1) end = std::min(end, l);
    }
    std::vector<std::pair<size_t, Finding>> found;
    for (size_t ti = 0; ti < r.tracks.size(); ++ti) {
      const Track& t = r.tracks[ti];
      if (loop_set.contains(ti) || t.snaps.empty()) continue;
      const size_t f0 = t.snaps.front().first;
      if (f0 < load || f0 > load + 2) continue;
      // The element's second frame is the reference, so a change between its first and second
      // frames is not counted as motion.
      const Snap* base = t.at(f0 + 1);
      if (!base) continue;
      for (size_t f = f0 + 2; f < std::min(r.frames, end); ++f) {
        const Snap* s = t.at(f);
        if (!s) break;
        const float d = max_rect_delta(*s, *base);
        if (!(s->opacity > 0.02f && (d > 1.0f || std::abs(s->opacity - base->opacity) > 0.1f) &&
              clipped_area(*s, r.width, r.height) >= 1)) {
          continue;
        }
        const std::string what = d > 1.0f ? fmt::format("moved {:.1f} pt", d)
                                          : fmt::format("faded {:.2f} → {:.2f}", base->opacity, s->opacity);
        found.push_back({ti, {short_name(t.path), fmt::format("loaded at frame {}, then {} by frame {}", f0, what, f),
                              "load-motion", f}});
        // One finding per track and load is enough; it names the first frame that is off the
        // reference.
        break;
      }
    }
    // Filtering waits until `found` is complete, because a parent may have a higher track index
    // than its child. Only the direct parent is looked up, so a child is still reported when just
    // its grandparent moved.
    for (auto& [ti, finding] : found) {
      const auto& parent = r.tracks[ti].parent;
      const bool parent_too =
          parent && std::any_of(found.begin(), found.end(), [&](const auto& other) { return other.first == *parent; });
      if (!parent_too) out.push_back(finding);
    }
  }
}

void never_settles(const Recording& r, const IndexSet& loop_set, std::vector<Finding>& out) {
  const size_t h = frame_count(0.5, r.fps);
  size_t last = 0;
  for (const auto& in : r.inputs) last = std::max(last, in.first);
  // Keeps the unsigned subtraction below from wrapping.
  if (!(r.frames > h)) return;
  const size_t start = r.frames - h;
  // More than h frames must separate the last input from the window that is checked. With h = 30
  // and 120 frames, start is 90 and the last input may be no later than frame 59. Without inputs,
  // last is 0 and the recording still needs more than 2h frames.
  if (!(start > last + h)) return;
  std::vector<std::pair<size_t, float>> found;
  for (size_t ti = 0; ti < r.tracks.size(); ++ti) {
    if (loop_set.contains(ti)) continue;
    const Track& t = r.tracks[ti];
    // The binary search relies on snapshots being sorted by frame.
    auto first = std::lower_bound(t.snaps.begin(), t.snaps.end(), start,
                                  [](const std::pair<size_t, Snap>& s, size_t f) { return s.first < f; });
    if (t.snaps.end() - first < 2) continue;
    float m = 0;
    bool any_shows = false;
    for (auto it = first; it != t.snaps.end(); ++it) {
      any_shows = any_shows || shows(it->second, r.width, r.height);
      if (it == first) continue;
      const Snap &a = std::prev(it)->second, &b = it->second;
      // Opacity steps and rectangle steps share one maximum and one threshold, so a steady 0.06 of
      // either is enough.
      m = std::max({m, std::abs(b.opacity - a.opacity), max_rect_delta(a, b)});
    }
    if (m > 0.05f && any_shows) found.emplace_back(ti, m);
  }
  for (const auto& [ti, m] : found) {
    const auto& parent = r.tracks[ti].parent;
    if (parent && std::any_of(found.begin(), found.end(), [&](const auto& o) { return o.first == *parent; })) continue;
    out.push_back({short_name(r.tracks[ti].path), fmt::format("still moving {:.2f} pt/frame in the last 0.5 s", m),
                   "never-settles", start});
  }
}

void unpinned(const Recording& r, std::vector<Finding>& out) {
  for (const Track& c : r.tracks) {
    if (!c.parent) continue;
    const Track& p = r.tracks[*c.parent];
    bool pinned = false;
    size_t pin_frame = 0;
    for (const auto& [f, s] : c.snaps) {
      const Snap* ps = p.at(f);
      // The parent counts as the viewport when its rectangle matches the child's visible one
      // within 0.5 and the child is more than 1 taller than what shows. Any frame where this fails
      // drops the pin.
      bool viewport = ps != nullptr && s.rect[3] > s.vis[3] + 1;
      for (size_t k = 0; viewport && k < 4; ++k) viewport = std::abs(ps->rect[k] - s.vis[k]) <= 0.5f;
      if (!viewport) {
        pinned = false;
        continue;
      }
      // Distance from the viewport's bottom to the content's bottom. A visible part ending at 500
      // with content ending at 520 gives 20; a negative value is never reported.
      const float g = (s.rect[1] + s.rect[3]) - (s.vis[1] + s.vis[3]);
      // pin_frame moves forward while the ends stay within 0.5, so it holds the last aligned
      // frame. A larger drift keeps the pin, and the input check below then covers everything
      // since that frame.
      if (!pinned || std::abs(g) < 0.5f) {
        pinned = std::abs(g) < 0.5f;
        if (pinned) pin_frame = f;
        continue;
      }
      const bool input = std::any_of(r.inputs.begin(), r.inputs.end(), [&](const auto& in) {
        return in.first >= pin_frame && in.first <= f && !in.second.starts_with("event");
      });
      if (f > r.warmup && g >= 2.0f && !input) {
        out.push_back({short_name(c.path),
                       fmt::format("its end, pinned at frame {}, is {:.1f} pt below the viewport", pin_frame, g),
                       "unpinned", f});
        pinned = false;
      }
    }
  }
}

void wakes_after_end(const Recording& r, std::vector<Finding>& out) {
  if (!r.motion_end) return;
  const size_t e = *r.motion_end, n = frame_count(1.0, r.fps);
  if (e >= r.frames) return;
  // The first n frames after the end are a grace period, and only the first later request is
  // reported. The check on e above keeps r.frames - e from wrapping.
  for (size_t k = n; k < r.frames - e; ++k) {
    const size_t f = e + k;
    if (f < r.wants_frame.size() && r.wants_frame[f]) {
      out.push_back({"frame", fmt::format("asked for a frame {:.2f} s after the motion ended", double(k) / r.fps),
                     "wakes-after-end", f});
      return;
    }
  }
}

}  // namespace vorn::motion_gate::check::track_rules
