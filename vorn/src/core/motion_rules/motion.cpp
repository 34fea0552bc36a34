// Edge motion over element tracks: jumps between still frames, jerks in a moving edge's pace,
// and the shape of whole motions (overshoot, jiggle, reversal).
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "vorn/src/core/motion_rules/track_rules.h"

namespace vorn::motion_gate::check::track_rules {

namespace {

constexpr const char* kEdgeNames[4] = {"x", "y", "w", "h"};

// The visible rectangle clipped to the window: left, top, width part, height part.
std::array<float, 4> window_clip(const Snap& s, float width, float height) {
  const float x = s.vis[0], y = s.vis[1];
  auto axis = [](float v, float len, float limit, float& start, float& part) {
    if (std::isnan(limit)) {
      start = std::max(v, 0.0f);
      part = std::max(v + len - std::max(v, 0.0f), 0.0f);
    } else {
      start = std::min(std::max(v, 0.0f), limit);
      part = std::max(std::min(v + len, limit) - std::max(v, 0.0f), 0.0f);
    }
  };
  std::array<float, 4> c{};
  axis(x, s.vis[2], width, c[0], c[2]);
  axis(y, s.vis[3], height, c[1], c[3]);
  return c;
}

struct EdgeScan {
  const Recording& r;
  const Track& t;
  size_t e;

  size_t frame(size_t k) const { return t.snaps[k].first; }
  const Snap& snap(size_t k) const { return t.snaps[k].second; }
  bool consecutive(size_t k) const { return k >= 1 && k < t.snaps.size() && frame(k) == frame(k - 1) + 1; }
  std::optional<float> step(size_t k) const {
    if (!consecutive(k)) return std::nullopt;
    return snap(k).rect[e] - snap(k - 1).rect[e];
  }
  float pos(size_t k) const { return snap(k).rect[e] + (e < 2 ? snap(k).offset[e] : 0.0f); }
  std::optional<float> move(size_t k) const {
    if (!consecutive(k)) return std::nullopt;
    return pos(k) - pos(k - 1);
  }
  float clip_e(size_t k) const { return window_clip(snap(k), r.width, r.height)[e]; }
  bool input_near(size_t t0) const { return any_input_in(r, t0 == 0 ? 0 : t0 - 1, t0); }

  bool parent_follows(size_t at, float d) const {
    if (e >= 2 || !t.parent) return false;
    const Track& p = r.tracks[*t.parent];
    const Snap* a = at >= 1 ? p.at(at - 1) : nullptr;
    const Snap* b = p.at(at);
    return a && b && std::abs(b->rect[e] - a->rect[e] - d) < 0.25f;
  }

  size_t held(size_t i, float d, bool inputs_count) const {
    if (e >= 2) return 0;
    const size_t at = frame(i);
    auto whole = [&](const Snap& s) {
      return std::max(s.rect[2], 0.0f) * std::max(s.rect[3], 0.0f) <= clipped_area(s, r.width, r.height) + 1;
    };
    if (whole(snap(i - 1)) && whole(snap(i))) return 0;
    size_t n = 0;
    for (const Track& o : r.tracks) {
      if (!path_inside(o.path, t.path)) continue;
      const Snap* p = o.at(at - 1);
      const Snap* c = o.at(at);
      if (!p || !c || !(c->opacity > 0.02f) || !(clipped_area(*c, r.width, r.height) >= 1) ||
          !(std::abs(c->rect[e] - p->rect[e] - d) < 0.25f)) {
        continue;
      }
      if (shows(*p, r.width, r.height)) {
        const float moved = window_clip(*c, r.width, r.height)[e] - window_clip(*p, r.width, r.height)[e];
        if (std::abs(moved - d) < 0.25f) ++n;
      } else if (c->opacity >= 0.25f && (c->flags & SHOWN) && !(c->flags & (EXITING | GROWING)) && inputs_count &&
                 !input_near(at)) {
        ++n;
      }
    }
    return n;
  }

  bool judged(const Snap& s) const {
    return !(s.flags & (INTENT | BARE_LIST)) && s.opacity > 0.02f && s.opacity >= 0.25f &&
           clipped_area(s, r.width, r.height) >= 1;
  }

  bool pushed_by_neighbour(size_t at, float d1) const {
    const Snap& me = snap_at_frame(at - 1);
    for (const Track& o : r.tracks) {
      if (&o == &t || path_inside(t.path, o.path) || path_inside(o.path, t.path)) continue;
      const Snap* a = o.at(at - 1);
      const Snap* b = o.at(at);
      if (!a || !b) continue;
      if (!(std::abs(std::abs(b->rect[3] - a->rect[3]) - std::abs(d1)) <= 0.25f)) continue;
      const float bottom0 = a->rect[1] + a->rect[3], bottom1 = b->rect[1] + b->rect[3];
      if (bottom0 <= me.rect[1] + 0.5f && std::abs(bottom1 - bottom0 - d1) < 0.25f) return true;
      if (std::abs(b->rect[1] - a->rect[1] - d1) < 0.25f && a->rect[1] >= me.rect[1] + me.rect[3] - 0.5f) return true;
    }
    return false;
  }
  const Snap& snap_at_frame(size_t f) const { return *t.at(f); }

  bool streaming_at(size_t at) const {
    for (size_t k = 1; k < t.texts.size(); ++k) {
      if (t.texts[k].first == at && t.texts[k].second.starts_with(t.texts[k - 1].second)) return true;
    }
    return false;
  }

  void steps(size_t ti, std::vector<Candidate>& out) const {
    const char* edge = kEdgeNames[e];
    for (size_t i = 1; i < t.snaps.size(); ++i) {
      const auto d1o = step(i);
      if (!d1o) continue;
      const float d1 = *d1o;
      const size_t at = frame(i);
      if (at <= r.warmup) continue;
      const Snap &s1 = snap(i), &s0 = snap(i - 1);
      if (!judged(s1) || !judged(s0)) continue;
      if (e == 3 && (s1.flags & GROWING)) continue;
      const float d0 = i >= 2 ? step(i - 1).value_or(0.0f) : 0.0f;
      const auto next = step(i + 1);
      const bool next_moves = next && std::abs(*next) >= 0.5f;
      if (std::abs(d1) >= 2.0f && std::abs(d0) < 0.5f && !next_moves) {
        if (((s1.flags | s0.flags) & SCROLLING) && input_near(at)) continue;
        if (parent_follows(at, d1)) continue;
        if (e == 1 && input_near(at) && pushed_by_neighbour(at, d1)) continue;
        if (streaming_at(at)) continue;
        const size_t n = held(i, d1, true);
        const float p = clip_e(i) - clip_e(i - 1);
        if (std::abs(p) < 2.0f && n == 0) continue;
        const bool content = e == 1 && s1.rect[3] > s1.vis[3] + 1 && n >= 3;
        const char* name = i - 1 == 0 && frame(0) > r.warmup ? "appear-then-jump" : content ? "offset-jump" : "jump";
        const std::string suffix = content ? fmt::format(", carrying {} elements", n) : "";
        out.push_back({ti,
                       {short_name(t.path),
                        fmt::format("{} {:.1f} → {:.1f} ({:+.1f} pt) in one frame{}", edge, s0.rect[e], s1.rect[e], d1, suffix),
                        name, at}});
        continue;
      }
      if ((s1.flags | s0.flags) & SCROLLING) continue;
      if (!(std::abs(d1) >= 0.5f && std::abs(d0) >= 0.5f && std::abs(d1 - d0) > 10.0f)) continue;
      if (parent_follows(at, d1)) continue;
      const float p1 = clip_e(i) - clip_e(i - 1), p0 = clip_e(i - 1) - clip_e(i - 2);
      if (!(std::abs(p1 - p0) > 10.0f) && held(i, d1, false) == 0) continue;
      out.push_back({ti,
                     {short_name(t.path),
                      fmt::format("{} step {:+.1f} → {:+.1f} pt/frame ({:.0f} → {:.0f} pt/s)", edge, d0, d1,
                                  double(d0) * r.fps, double(d1) * r.fps),
                      "jerk", at}});
    }
  }

  void motions(size_t ti, std::vector<Candidate>& out) const {
    const char* edge = kEdgeNames[e];
    const size_t n = t.snaps.size();
    size_t k = 1;
    while (k < n) {
      const auto m = move(k);
      if (!m || !(std::abs(*m) > 0.01f)) {
        ++k;
        continue;
      }
      const size_t a = k;
      size_t last = a;
      for (size_t j = a + 1; j < n; ++j) {
        const auto mj = move(j);
        if (!mj || j - last >= 4) break;
        if (std::abs(*mj) > 0.01f) last = j;
      }
      k = last + 1;
      if (last - a + 1 < 3) continue;
      const size_t start = frame(a - 1) + 1, end = frame(last);
      if (end <= r.warmup) continue;
      bool any_seen = false, flagged = false;
      for (size_t s = a - 1; s <= last; ++s) {
        const Snap& sn = snap(s);
        any_seen = any_seen || (sn.opacity > 0.02f && sn.opacity >= 0.25f && clipped_area(sn, r.width, r.height) >= 1);
        flagged = flagged || (sn.flags & (INTENT | BARE_LIST));
      }
      if (!any_seen || flagged || any_input_in(r, start, end)) continue;
      const float A = pos(a - 1), B = pos(last), D = B - A;
      std::vector<int> dirs;
      float ref = A;
      float lo = A, hi = A;
      for (size_t s = a; s <= last; ++s) {
        const float v = pos(s);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        if (std::abs(v - ref) > 0.05f) {
          const int sign = v > ref ? 1 : -1;
          if (dirs.empty() || dirs.back() != sign) dirs.push_back(sign);
          ref = v;
        }
      }
      if (dirs.size() < 2) continue;
      const size_t reversals = dirs.size() - 1;
      const float sgn = std::abs(D) > 0.5f ? (D > 0 ? 1.0f : -1.0f) : float(dirs.front());
      float over = 0, back = 0;
      for (size_t s = a - 1; s <= last; ++s) {
        const float v = pos(s);
        over = std::max(over, (v - B) * sgn);
        back = std::max(back, (A - v) * sgn);
      }
      const float span = hi - lo;
      std::string message;
      const char* name = nullptr;
      if (std::abs(D) > 0.5f && over >= 1.0f) {
        name = "overshoot";
        message = fmt::format("{} {:.1f} → {:.1f} passes its rest by {:.1f} pt ({:.0f}%)", edge, A, B, over,
                              over * 100 / std::abs(D));
      } else if (reversals >= 2 && span >= 1.0f) {
        name = "jiggle";
        message = fmt::format("{} reverses {}× over {:.1f} pt ({:.1f} → {:.1f})", edge, reversals, span, A, B);
      } else if (back >= 1.0f) {
        name = "reversal";
        message = fmt::format("{} {:.1f} → {:.1f} heads {:.1f} pt the wrong way first", edge, A, B, back);
      } else if (std::abs(D) <= 0.5f && span >= 1.0f) {
        name = "reversal";
        message = fmt::format("{} goes {:.1f} pt out from {:.1f} and back", edge, span, A);
      } else {
        continue;
      }
      out.push_back({ti, {short_name(t.path), fmt::format("{} over frames {}–{}", message, start, end), name, start}});
    }
  }
};

}  // namespace

void edges(const Recording& r, size_t track, std::vector<Candidate>& out) {
  for (size_t e = 0; e < 4; ++e) {
    const EdgeScan scan{r, r.tracks[track], e};
    scan.steps(track, out);
    scan.motions(track, out);
  }
}

}  // namespace vorn::motion_gate::check::track_rules
