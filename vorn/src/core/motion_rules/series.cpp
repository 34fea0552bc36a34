/*
 * Finds snaps, flashes and changes-twice in one series of six-component values, where an empty
 * entry is a gap. events examines single steps first, then joins steps into moves and compares
 * neighbouring moves; the order matters because the second pass yields to what the first reported.
 * tuning supplies the limits from the rule table, with seconds turned into frames.
 */
#include "vorn/src/core/motion_rules/series.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vorn/src/core/motion_rules/rules.h"

namespace vorn::motion_gate::check::series {

// Rounds to the nearest frame where frame_count rounds down: 0.25 s at 30 fps is 7.5 and gives 8.
size_t nearest_frames(double seconds, double fps) {
  const double v = std::round(seconds * fps);
  if (!(v > 0)) return 0;
  if (v >= 18446744073709551615.0) return std::numeric_limits<size_t>::max();
  return size_t(v);
}

// At 60 fps max_rest is 15 frames and window is 24; still is the caller's noise floor, in the
// units of its values.
Params tuning(double fps, float still) {
  Params p;
  p.min_rest = 2;
  p.max_rest = nearest_frames(double(rule("changes-twice")), fps);
  p.window = nearest_frames(0.4, fps);
  p.snap = rule("snap");
  p.flash = rule("flash");
  p.still = still;
  return p;
}

float distance(const Value& a, const Value& b) {
  float sum = 0;
  for (size_t i = 0; i < 6; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(sum);
}

// Distance from p to the segment between a and b. On one axis with a = 0 and b = 4, p = 2 gives 0
// and p = 6 gives 2. When a and b coincide there is no direction to divide by, so the distance to
// a is used.
float off_path(const Value& p, const Value& a, const Value& b) {
  Value d;
  float dd = 0, pd = 0;
  for (size_t i = 0; i < 6; ++i) {
    d[i] = b[i] - a[i];
    dd += d[i] * d[i];
    pd += (p[i] - a[i]) * d[i];
  }
  if (!(dd >= 1e-12f)) return distance(p, a);
  const float t = std::clamp(pd / dd, 0.0f, 1.0f);
  Value q;
  for (size_t i = 0; i < 6; ++i) q[i] = a[i] + t * d[i];
  return distance(p, q);
}

std::vector<Event> events(std::span<const std::optional<Value>> v, const Params& p,
                          const std::function<float(size_t)>& weight) {
  const size_t n = v.size();
  std::vector<Event> out;
  if (n < 2) return out;
  // Length of the step into frame k, none when it is absent (k = 0, past the end, or a gap).
  auto step = [&](size_t k) -> std::optional<float> {
    if (k == 0 || k >= n || !v[k - 1] || !v[k]) return std::nullopt;
    return distance(*v[k - 1], *v[k]);
  };
  auto quiet = [&](size_t k) {
    const auto s = step(k);
    return !s || *s < p.still;
  };
  std::vector<char> claimed(n, 0);
  const float smaller = std::min(p.snap, p.flash);

  for (size_t i = 1; i < n; ++i) {
    if (!v[i - 1] || !v[i]) continue;
    const float w = weight(i);
    if (!(w > 0)) continue;
    const float d = distance(*v[i - 1], *v[i]);
    const float s = d * w;
    if (s < smaller) continue;
    const float prev = i >= 2 ? step(i - 1).value_or(0.0f) : 0.0f;
    const float next = step(i + 1).value_or(0.0f);
    const float q = d * 0.25f;

    if (prev < q) {  // out and back
      // Looks up to window frames ahead for a gap or two quiet steps in a row and takes that as
      // the end. j is at least i + 1, so v[j - 1] exists.
      const size_t limit = std::min(n, i + p.window + 1);
      size_t j = limit;
      for (size_t k = i + 1; k < limit; ++k) {
        if (!v[k] || (quiet(k) && quiet(k + 1))) {
          j = k;
          break;
        }
      }
      const size_t jj = std::min(j, n - 1);
      const std::optional<Value>& end = v[jj] ? v[jj] : v[j - 1];
      if (end) {
        const float off = off_path(*v[i], *v[i - 1], *end);
        // The series 0, 1, 0.4 leaves its peak 0.6 off the path from start to end, over half of d
        // = 1, so it is a flash; ending at 0.6 leaves 0.4 and is not.
        if (off >= d * 0.5f && w * off >= p.flash) {
          out.push_back({"flash", i, i - 1, jj, off});
          claimed[i] = 1;
          // The return step is claimed, or it could be reported again as a snap.
          bool back = false;
          for (size_t k = i + 1; k < jj; ++k) {
            const auto sk = step(k);
            if (sk && *sk >= d * 0.5f) {
              claimed[k] = 1;
              back = true;
              break;
            }
          }
          if (!back) {
            const auto sj = step(jj);
            if (sj && *sj >= d * 0.5f) claimed[jj] = 1;
          }
          continue;
        }
      }
    }
    // In 0, 0, 0, 0.3, 0.6, 0.9, 0 the big step comes last. The nearest rest is frame 2 and the
    // steps since are under half of 0.9, so the flash spans frames 2 to 6.
    if (next < q && !claimed[i]) {  // drift out and snap back
      size_t b0 = i > p.window ? i - p.window : 0;
      if (b0 < 3) b0 = 2;
      if (b0 + 1 < i) {
        std::optional<size_t> rest;
        for (size_t u = i - 2; u + 1 > b0; --u) {
          if (v[u] && quiet(u) && quiet(u - 1)) {
            rest = u;
            break;
          }
          if (u == 0) break;
        }
        if (rest) {
          bool gradual = true;
          for (size_t k = *rest + 1; k <= i - 1; ++k) {
            const auto sk = step(k);
            if (!sk || !(*sk < d * 0.5f)) {
              gradual = false;
              break;
            }
          }
          if (gradual) {
            const float off = off_path(*v[i - 1], *v[*rest], *v[i]);
            if (off >= d * 0.5f && w * off >= p.flash) {
              out.push_back({"flash", i, *rest, i, off});
              claimed[i] = 1;
              continue;
            }
          }
        }
      }
    }
    // A snap stands alone: with d = 1.2 both neighbouring steps must be under 0.3. The stored size
    // is unweighted.
    if (!claimed[i] && s >= p.snap && prev < q && next < q) out.push_back({"snap", i, i - 1, i, d});
  }

  // Moves: maximal runs of steps present and at least `still` long.
  std::vector<std::pair<size_t, size_t>> moves;
  for (size_t k = 1; k < n;) {
    const auto sk = step(k);
    if (sk && *sk >= p.still) {
      size_t e = k;
      while (e + 1 < n) {
        const auto se = step(e + 1);
        if (!se || !(*se >= p.still)) break;
        ++e;
      }
      moves.emplace_back(k, e);
      k = e + 1;
    } else {
      ++k;
    }
  }
  for (size_t m = 0; m + 1 < moves.size(); ++m) {
    const auto [a1, b1] = moves[m];
    const auto [a2, b2] = moves[m + 1];
    // Moves over steps 5 to 8 and 12 to 14 give 12 - 8 - 1 = 3 resting steps.
    const size_t rest = a2 - b1 - 1;
    if (rest < p.min_rest || rest > p.max_rest) continue;
    bool present = true;
    for (size_t k = a1 - 1; k <= b2; ++k) present = present && v[k].has_value();
    if (!present) continue;
    const Value &s1 = *v[a1 - 1], &e1 = *v[b1], &s2 = *v[a2 - 1], &e2 = *v[b2];
    const float m1 = distance(e1, s1), m2 = distance(e2, s2);
    const float w = weight(a2);
    if (!(w * m1 >= p.flash && w * m2 >= p.flash)) continue;
    float dot = 0;
    for (size_t c = 0; c < 6; ++c) dot += (e1[c] - s1[c]) * (e2[c] - s2[c]);
    // The cosine between the two moves must exceed 0.7, an angle of about 45 degrees at most.
    if (!(dot > 0.7f * m1 * m2)) continue;
    if (claimed[a2]) continue;
    // Once a pair is reported at its a2, the next pair has that frame as its a1 and is passed
    // over, so three moves in a row do not give two events.
    const bool taken = std::any_of(out.begin(), out.end(), [&](const Event& e) { return e.frame == a1 || e.frame == a2; });
    if (taken) continue;
    out.push_back({"changes-twice", a2, a1 - 1, b2, m1 + m2});
  }
  std::stable_sort(out.begin(), out.end(), [](const Event& a, const Event& b) { return a.frame < b.frame; });
  return out;
}

}  // namespace vorn::motion_gate::check::series
