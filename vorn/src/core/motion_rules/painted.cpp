/*
 * Finds sudden or unsteady changes in what elements paint, and in which of two overlapping
 * elements paints on top. For each track, painted() builds a series per paint channel, hands it to
 * the series code, drops the events that an input, a load, an instant frame or a motion mark
 * explains, and words the rest as candidates. It then calls z_order(), which compares the surfaces
 * of neighbouring frames and appends to the same list. Separately, intended() removes findings
 * that the element's own marks allow. Snapshots and paints of a track are parallel lists, matched
 * by index.
 */
#include "vorn/src/core/motion_rules/painted.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "vorn/src/core/motion_rules/series.h"

namespace vorn::motion_gate::check::painted {

// Clips the visible rectangle to the window and returns x, y, width and height, with sizes never
// below 0. A NaN window size means no limit on the right or bottom, while the left and top are
// still cut at 0. For x -10, width 50 and a window of 100, the result is x 0, width 40.
Rect window_visible(const Snap& s, float width, float height) {
  const float x0 = std::max(s.vis[0], 0.0f), y0 = std::max(s.vis[1], 0.0f);
  const float x1 = std::isnan(width) ? s.vis[0] + s.vis[2] : std::min(s.vis[0] + s.vis[2], width);
  const float y1 = std::isnan(height) ? s.vis[1] + s.vis[3] : std::min(s.vis[1] + s.vis[3], height);
  return {x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f)};
}

// Translates a rule name into the bits tested against Paint::marks, so the two must agree. A rule
// may carry several bits, and any one of them excuses it: "snap" gives 16 | 32. Unknown names give
// 0, which excuses nothing.
uint16_t mark_bits(std::string_view rule) {
  uint16_t bits = 0;
  if (rule == "overshoot") bits |= 1;
  if (rule == "reversal") bits |= 2 | 4;
  if (rule == "jiggle") bits |= 4;
  if (rule == "jerk" || rule == "stop-start") bits |= 8;
  if (rule == "jump" || rule == "offset-jump" || rule == "appear-then-jump" || rule == "changes-twice" || rule == "snap") {
    bits |= 16;
  }
  if (rule == "pop-in" || rule == "pop-out" || rule == "cut-exit" || rule == "fade-snap" || rule == "text-swap" ||
      rule == "snap") {
    bits |= 32;
  }
  if (rule == "flash" || rule == "flicker") bits |= 64;
  return bits;
}

bool marked(const Track& track, size_t frame, std::string_view rule) {
  const uint16_t bits = mark_bits(rule);
  if (bits == 0) return false;
  // The frame before is checked as well, so a mark that is gone on the very frame of the change
  // still counts.
  for (size_t f : {frame == 0 ? size_t(0) : frame - 1, frame}) {
    const paint::Paint* p = track.paint_at(f);
    if (p && (p->marks & bits)) return true;
  }
  return false;
}

void intended(const Recording& r, std::vector<Finding>& findings) {
  // A finding carries only the short name, which several tracks can share, so each name keeps a
  // list. A finding is dropped when any track of that name has a fitting mark at its frame.
  std::unordered_map<std::string, std::vector<size_t>> by_short;
  for (size_t ti = 0; ti < r.tracks.size(); ++ti) {
    const auto& paints = r.tracks[ti].paints;
    const bool marks = std::any_of(paints.begin(), paints.end(), [](const auto& p) { return p && p->marks != 0; });
    if (marks) by_short[short_name(r.tracks[ti].path)].push_back(ti);
  }
  if (by_short.empty()) return;
  std::erase_if(findings, [&](const Finding& f) {
    auto it = by_short.find(f.element);
    if (it == by_short.end()) return false;
    return std::any_of(it->second.begin(), it->second.end(),
                       [&](size_t ti) { return marked(r.tracks[ti], f.frame, f.rule); });
  });
}

namespace {

// Both pointers point into the recording, which must stay unchanged while pairs are in use.
struct Pair {
  const Snap* snap;
  const paint::Paint* paint;
};

// Both ends of the range are inclusive. Callers pass first + 1 when an input on the starting frame
// cannot have caused the change.
bool input_between(const Recording& r, size_t first, size_t last, size_t* count = nullptr) {
  size_t n = 0;
  for (const auto& in : r.inputs) n += in.first >= first && in.first <= last ? 1 : 0;
  if (count) *count = n;
  return n > 0;
}

// Unlike a plain !=, this reads as the negated equality it is; NaN differs from everything, itself
// included.
bool differs(float a, float b) { return !(a == b); }

}  // namespace

std::vector<Candidate> painted(const Recording& r, const IndexSet& loop_set) {
  std::vector<Candidate> out;
  const series::Params params = series::tuning(r.fps, 0.04f);
  const float faint = rule("faint");
  for (size_t ti = 0; ti < r.tracks.size(); ++ti) {
    const Track& t = r.tracks[ti];
    if (loop_set.contains(ti) || t.paints.empty()) continue;
    // One slot per frame, so that frame numbers can index it directly. Frames without a snapshot,
    // or turned away below, stay empty.
    std::vector<std::optional<Pair>> pairs(r.frames);
    bool any = false;
    for (size_t k = 0; k < t.snaps.size(); ++k) {
      const auto& [f, s] = t.snaps[k];
      if (f >= r.frames || k >= t.paints.size() || !t.paints[k]) continue;
      const paint::Paint& p = *t.paints[k];
      const Rect v = window_visible(s, r.width, r.height);
      // Frames where the element is invisible, exiting, marked as intent or painted at once are
      // left out for all channels, so a change into or out of them has no value on one side.
      if (f < r.warmup || !(s.opacity > 0.02f) || !(v[2] * v[3] >= 1) || !(s.opacity >= faint) ||
          (s.flags & (EXITING | INTENT)) || p.instant) {
        continue;
      }
      pairs[f] = Pair{&s, &p};
      any = true;
    }
    if (!any) continue;
    auto frame_weight = [&](size_t f, size_t c) {
      if (!pairs[f]) return 0.0f;
      const Rect v = window_visible(*pairs[f]->snap, r.width, r.height);
      return std::min(pairs[f]->snap->opacity, 1.0f) * paint::CHANNELS[c].weight(*pairs[f]->paint, v[2], v[3]);
    };
    for (size_t c = 0; c < paint::kChannelCount; ++c) {
      const paint::Channel& ch = paint::CHANNELS[c];
      std::vector<std::optional<series::Value>> values(r.frames);
      for (size_t f = 0; f < r.frames; ++f) {
        // Here only the single channel that the element's transition changes at once is left
        // empty; the others keep their values for this frame.
        if (pairs[f] && !(pairs[f]->paint->at_once & (1u << c))) values[f] = ch.value(*pairs[f]->paint);
      }
      // The heavier of the two frames around a step decides, so a shadow that vanishes still
      // counts with the weight it had before.
      const auto weight = [&](size_t i) { return std::max(frame_weight(i, c), i >= 1 ? frame_weight(i - 1, c) : 0.0f); };
      for (const series::Event& e : series::events(values, params, weight)) {
        const std::string_view name = e.rule;
        if (name == "snap") {
          // A snap is excused by an input on its own frame or the one before, and by a frame that
          // is instant for the whole recording.
          if (input_between(r, e.frame == 0 ? 0 : e.frame - 1, e.frame)) continue;
          if (e.frame < r.instant.size() && r.instant[e.frame]) continue;
        } else if (name == "flash") {
          // A flash goes there and back, so one input explains only half of it. Two or more
          // between its ends excuse it, while for the remaining rules a single input is enough.
          size_t n = 0;
          input_between(r, e.first + 1, e.last, &n);
          if (n > 1) continue;
        } else if (input_between(r, e.first + 1, e.last)) {
          continue;
        }
        // Only the fill contains the hover and press overlays, so a change in either strength
        // during the event explains a fill change but not one in another channel.
        if (c == 0) {
          bool hovered = false;
          for (size_t m = std::max<size_t>(e.first + 1, 1); m <= e.last && !hovered; ++m) {
            if (m < r.frames && pairs[m] && pairs[m - 1]) {
              const paint::Paint &a = *pairs[m - 1]->paint, &b = *pairs[m]->paint;
              hovered = differs(a.hover, b.hover) || differs(a.press, b.press);
            }
          }
          if (hovered) continue;
        }
        if (marked(t, e.frame, name)) continue;
        // Changes on a load frame and the two frames after it belong to loading.
        if (std::any_of(r.loads.begin(), r.loads.end(), [&](size_t l) { return l <= e.frame && e.frame <= l + 2; })) {
          continue;
        }
        // Frames outside the recording or without a pair show a dash. This also covers e.frame - 1
        // for frame 0, which wraps to a huge number.
        auto at = [&](size_t f) -> std::string {
          return f < r.frames && pairs[f] ? paint::value(*pairs[f]->paint, ch.name) : std::string("–");
        };
        std::string message;
        if (name == "snap") {
          message = fmt::format("{} {} → {} in one frame", ch.name, at(e.frame - 1), at(e.frame));
        } else if (name == "flash") {
          message = fmt::format("{} {} → {} → {} over frames {}–{}", ch.name, at(e.first), at(e.frame), at(e.last), e.first,
                                e.last);
        } else {
          message = fmt::format("{} {} → {}, rests, then → {} over frames {}–{}", ch.name, at(e.first), at(e.frame - 1),
                                at(e.last), e.first, e.last);
        }
        out.push_back({ti, {short_name(t.path), std::move(message), e.rule, e.frame}});
      }
    }
  }
  // Runs once, after the loop, because it compares tracks with one another.
  z_order(r, out);
  return out;
}

namespace {

struct Surface {
  size_t track;
  uint32_t z;
  Rect vis;
};

std::vector<Surface> surfaces(const Recording& r, size_t f) {
  std::vector<Surface> out;
  const float faint = rule("faint");
  for (size_t ti = 0; ti < r.tracks.size(); ++ti) {
    const Track& t = r.tracks[ti];
    const auto k = t.index_at(f);
    if (!k || *k >= t.paints.size() || !t.paints[*k]) continue;
    const Snap& s = t.snaps[*k].second;
    const paint::Paint& p = *t.paints[*k];
    const Rect v = window_visible(s, r.width, r.height);
    // Only elements at least half opaque can hide what lies beneath; the test below also asks for
    // a nearly solid fill, gradient start or image.
    if (!(s.opacity > 0.02f) || !(v[2] * v[3] >= 1) || !(s.opacity >= faint) || !(s.opacity >= 0.5f)) continue;
    if (s.flags & (EXITING | GROWING | INTENT)) continue;
    if (!(p.fill.a > 0.6f || p.gradient_from.a > 0.6f || p.image)) continue;
    if (!(std::max(s.vis[2], 0.0f) * std::max(s.vis[3], 0.0f) >= 64)) continue;
    // Tracks are visited in index order, so the list is sorted by track and holds each at most
    // once.
    out.push_back({ti, p.z, s.vis});
  }
  return out;
}

float overlap(const Rect& a, const Rect& b) {
  // Separate rectangles give negative sides, which become 0 before the multiplication.
  const float w = std::min(a[0] + a[2], b[0] + b[2]) - std::max(a[0], b[0]);
  const float h = std::min(a[1] + a[3], b[1] + b[3]) - std::max(a[1], b[1]);
  return std::max(w, 0.0f) * std::max(h, 0.0f);
}

}  // namespace

void z_order(const Recording& r, std::vector<Candidate>& out) {
  if (r.frames == 0) return;
  const size_t window = series::nearest_frames(0.4, r.fps);
  std::set<std::pair<size_t, size_t>> reported;
  std::vector<Surface> prev = surfaces(r, r.warmup);
  // Position of each track's surface in `prev`, plus one; 0 for none.
  std::vector<size_t> prev_at(r.tracks.size(), 0);
  for (size_t x = r.warmup + 1; x < r.frames; ++x) {
    std::vector<Surface> now = surfaces(r, x);
    // Lets before() find a track's previous surface without a search. The entries are reset
    // through `prev` at the end of the round, which must happen before `prev` is replaced.
    for (size_t i = 0; i < prev.size(); ++i) prev_at[prev[i].track] = i + 1;
    auto before = [&](size_t track) -> const Surface* { return prev_at[track] ? &prev[prev_at[track] - 1] : nullptr; };
    for (size_t ia = 0; ia < now.size(); ++ia) {
      const Surface& A = now[ia];
      const Surface* A0 = before(A.track);
      if (!A0) continue;
      for (size_t ib = ia + 1; ib < now.size(); ++ib) {
        const Surface& B = now[ib];
        const Surface* B0 = before(B.track);
        if (!B0) continue;
        const bool was_under = A0->z <= B0->z;
        // Goes on only if the order flipped. With A going from 3 to 7 and B staying at 5,
        // was_under is true and A is now above, so the pair is kept. Equal depths count as A being
        // under.
        if ((A.z > B.z) != was_under) continue;
        // The overlap must hold on both frames, since a change of order shows only where the two
        // cover each other.
        if (!(overlap(A.vis, B.vis) >= 64) || !(overlap(A0->vis, B0->vis) >= 64)) continue;
        const std::string &pa = r.tracks[A.track].path, &pb = r.tracks[B.track].path;
        if (path_inside(pa, pb) || path_inside(pb, pa)) continue;
        if (input_between(r, x - 1, x)) continue;
        const std::pair<size_t, size_t> key{std::min(A.track, B.track), std::max(A.track, B.track)};
        if (reported.contains(key)) continue;
        std::optional<size_t> back;
        // Looks up to `window` frames ahead for the first frame with the old order. If one is
        // found the flip is a flash, otherwise a snap.
        for (size_t k = x + 1; k < std::min(x + window + 1, r.frames); ++k) {
          const paint::Paint* a = r.tracks[A.track].paint_at(k);
          const paint::Paint* b = r.tracks[B.track].paint_at(k);
          if (a && b && (a->z > b->z) != was_under) {
            back = k;
            break;
          }
        }
        const char* name = back ? "flash" : "snap";
        // An instant frame excuses a lasting change but not one that reverts.
        if (!back && x < r.instant.size() && r.instant[x]) continue;
        const auto change = [](uint32_t a, uint32_t b) { return a > b ? a - b : b - a; };
        // The finding goes to the element whose depth changed more, and to A on a tie. In the
        // example above A moved by 4 and B by 0, so A is the subject.
        const bool a_subject = change(A.z, A0->z) >= change(B.z, B0->z);
        const Surface& subject = a_subject ? A : B;
        const Surface& other = a_subject ? B : A;
        if (marked(r.tracks[subject.track], x, name)) continue;
        // Recorded only after every excuse has failed, so an excused flip does not use up the
        // pair's single report. Once reported, the flip back of a flash is not reported again.
        reported.insert(key);
        const bool above = a_subject ? A.z > B.z : B.z > A.z;
        out.push_back({subject.track,
                       {short_name(r.tracks[subject.track].path),
                        fmt::format("z-order: paints {} {} in one frame{}", above ? "over" : "under",
                                    short_name(r.tracks[other.track].path),
                                    back ? fmt::format(", and back at frame {}", *back) : std::string()),
                        name, x}});
      }
    }
    for (const Surface& s : prev) prev_at[s.track] = 0;
    prev = std::move(now);
  }
}

}  // namespace vorn::motion_gate::check::painted
