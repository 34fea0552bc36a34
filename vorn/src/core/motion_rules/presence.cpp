// Presence: how elements arrive and leave (pop-in, pop-out, cut-exit, vanish-and-return
// flicker, appear-then-jump) and their identity (remount, twice, lands-unseen).
#include <algorithm>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "vorn/src/core/motion_rules/track_rules.h"

namespace vorn::motion_gate::check::track_rules {

namespace {

using Groups = std::map<size_t, std::vector<size_t>>;  // frame → tracks, in track order

// Only the outermost element of a subtree that arrives or leaves together stays in a group.
void keep_outermost(const Recording& r, Groups& groups) {
  for (auto& [frame, tracks] : groups) {
    // The set is filled before anything is erased, so a chain still collapses to its top: with 1
    // above 2 above 3 in one frame, 3 goes because of 1 even when 2 is already gone.
    IndexSet in(tracks.begin(), tracks.end());
    std::erase_if(tracks, [&](size_t t) {
      const auto up = ancestors(r, t);
      return std::any_of(up.begin(), up.end(), [&](size_t a) { return in.contains(a); });
    });
  }
}

// Whether an ancestor, at a recorded frame from f0 to f1, is exiting or growing, or changes
// opacity or scale between two of its snaps there. The bounds are signed so that callers can
// subtract from small frame numbers: a negative f0 is read as 0, and a negative f1 means no frames
// at all.
bool ancestor_in_transition(const Recording& r, size_t track, long long f0, long long f1) {
  const size_t from = size_t(std::max(f0, 0LL));
  if (f1 < 0) return false;
  for (size_t a : ancestors(r, track)) {
    const Track& t = r.tracks[a];
    // Starts empty, so a change between the snap before the range and the first one inside it does
    // not count.
    const Snap* prev = nullptr;
    auto it = std::lower_bound(t.snaps.begin(), t.snaps.end(), from,
                               [](const std::pair<size_t, Snap>& s, size_t f) { return s.first < f; });
    for (; it != t.snaps.end() && it->first <= size_t(f1); ++it) {
      const Snap& s = it->second;
      if (s.flags & (EXITING | GROWING)) return true;
      if (prev && (std::abs(s.opacity - prev->opacity) > 0.005f || std::abs(s.scale - prev->scale) > 0.001f)) return true;
      prev = &s;
    }
  }
  return false;
}

std::string_view tail(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Each side is floored at 0 first; otherwise two negative sides would multiply into a positive
// area.
float own_vis_area(const Snap& s) { return std::max(s.vis[2], 0.0f) * std::max(s.vis[3], 0.0f); }

// Looks at exactly this frame: an element or ancestor with no snap there counts as not exiting.
bool exiting_up(const Recording& r, size_t track, size_t frame) {
  const Snap* s = r.tracks[track].at(frame);
  if (s && (s->flags & EXITING)) return true;
  for (size_t a : ancestors(r, track)) {
    const Snap* as = r.tracks[a].at(frame);
    if (as && (as->flags & EXITING)) return true;
  }
  return false;
}

// The latest text at or before `frame`; the early break relies on `texts` being in frame order.
// The fallback to `first_text` covers tracks whose text went to `values` instead, and text that
// first came later.
std::optional<std::string> words_at(const Track& t, size_t frame) {
  std::optional<std::string> w;
  for (const auto& [f, text] : t.texts) {
    if (f > frame) break;
    w = text;
  }
  return w ? w : t.first_text;
}

std::string trimmed(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// Drops the suffix that Recording::sample_painted adds, so "list/row (leaving)" and "list/row"
// both give "list", "row". A suffix on a middle segment stays. The views point into `path`, which
// must outlive them.
std::vector<std::string_view> segments_without_leaving(std::string_view path) {
  constexpr std::string_view kLeaving = " (leaving)";
  while (path.ends_with(kLeaving)) path.remove_suffix(kLeaving.size());
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    const size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) {
      out.push_back(path.substr(start));
      return out;
    }
    out.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
}

// The first `count` characters of valid UTF-8 text, whole bytes otherwise.
std::string first_chars(const std::string& text, size_t count) {
  size_t at = 0;
  for (size_t n = 0; n < count && at < text.size(); ++n) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

}  // namespace

// Splits each track into unbroken runs of snaps, then judges departures before arrivals, because
// an arrival's message looks up what vanished in the same frame.
void presence(const Recording& r, const IndexSet& loop_set, std::vector<Finding>& out) {
  Groups mounts, unmounts;
  for (size_t ti = 0; ti < r.tracks.size(); ++ti) {
    const auto& snaps = r.tracks[ti].snaps;
    for (size_t k = 0; k < snaps.size(); ++k) {
      const size_t f = snaps[k].first;
      // A run starts where the previous frame has no snap. With 20 frames, a short warmup and
      // snaps at 5, 6 and 9, the track mounts at 5 and 9 and unmounts at 7 and 10.
      if ((k == 0 || snaps[k - 1].first + 1 != f) && f > r.warmup) mounts[f].push_back(ti);
      const bool run_ends = k + 1 == snaps.size() || snaps[k + 1].first != f + 1;
      // The unmount frame is the first one without the element. A run that reaches the last
      // recorded frame is not a departure, since nothing shows what came next.
      if (run_ends && f + 1 > r.warmup && (k + 1 < snaps.size() || f + 1 < r.frames)) unmounts[f + 1].push_back(ti);
    }
  }
  keep_outermost(r, mounts);
  keep_outermost(r, unmounts);

  std::map<size_t, std::vector<std::pair<size_t, Snap>>> vanished;
  for (const auto& [u, tracks] : unmounts) {
    for (size_t ti : tracks) {
      const Track& t = r.tracks[ti];
      const Snap* last = t.at(u - 1);
      if (!last) continue;
      const Snap& L = *last;
      // Written as a negated "all hold" so that a NaN opacity is skipped too.
      if (!(L.opacity > 0.02f && clipped_area(L, r.width, r.height) >= 1 && own_vis_area(L) >= 16)) continue;
      if (loop_set.contains(ti) || (L.flags & BARE_LIST)) continue;
      const std::string element = short_name(t.path);
      auto after = std::upper_bound(t.snaps.begin(), t.snaps.end(), u,
                                    [](size_t f, const std::pair<size_t, Snap>& s) { return f < s.first; });
      bool returned = false;
      // The window is 12 frames whatever the frame rate. Only the vertical position is compared,
      // with a tolerance under 4 points.
      for (auto it = after; it != t.snaps.end() && it->first <= u + 12; ++it) {
        const Snap& s = it->second;
        if (std::abs(s.rect[1] - L.rect[1]) < 4.0f && shows(s, r.width, r.height)) {
          returned = true;
          break;
        }
      }
      if (returned) {
        out.push_back({element,
                       fmt::format("vanished at opacity {:.2f} and came back {} frames later at the same place", L.opacity,
                                   after->first - u),
                       "flicker", u});
        // A flicker replaces the other departure findings, and the track stays out of `vanished`,
        // so no arrival is reported as replacing it.
        continue;
      }
      // An opacity of 0.70 gives pop-out and 0.20 gives cut-exit; 0.04 passes the visibility test
      // above but is faint enough to leave unreported.
      if (L.opacity >= 0.5f) {
        vanished[u].emplace_back(ti, L);
        // Covers the last two frames before the unmount. Here a moving ancestor only adds words to
        // the message, whereas for a mount it drops the finding.
        const bool moving = ancestor_in_transition(r, ti, (long long)u - 2, (long long)u - 1);
        out.push_back({element,
                       fmt::format("unmounted at opacity {:.2f}, {:.0f}×{:.0f} at ({:.0f},{:.0f}){}", L.opacity, L.rect[2],
                                   L.rect[3], L.rect[0], L.rect[1], moving ? " inside a moving container" : ""),
                       "pop-out", u});
      } else if (L.opacity > 0.05f) {
        out.push_back({element, fmt::format("unmounted at opacity {:.2f} before its fade reached 0", L.opacity), "cut-exit", u});
      }
    }
  }

  const size_t q = frame_count(0.25, r.fps);
  for (const auto& [m, tracks] : mounts) {
    for (size_t ti : tracks) {
      const Track& t = r.tracks[ti];
      // Never null: `mounts` was built from this track's own snaps.
      const Snap& M = *t.at(m);
      if (!(M.opacity >= 0.5f && clipped_area(M, r.width, r.height) >= 16) || (M.flags & (GROWING | BARE_LIST)) ||
          loop_set.contains(ti)) {
        continue;
      }
      const Snap* next[2] = {t.at(m + 1), t.at(m + 2)};
      bool transition = false;
      // Either of the two following frames may show the change, and a missing one is skipped.
      // Position is left out on purpose of this test: movement alone does not excuse a mount and
      // is measured further down.
      for (const Snap* s : next) {
        if (!s) continue;
        transition = transition || std::abs(s->opacity - M.opacity) > 0.01f || std::abs(s->scale - M.scale) > 0.002f ||
                     std::abs(s->rect[2] - M.rect[2]) > 0.5f || std::abs(s->rect[3] - M.rect[3]) > 0.5f ||
                     std::abs(s->vis[2] - M.vis[2]) > 0.5f || std::abs(s->vis[3] - M.vis[3]) > 0.5f;
      }
      if (transition) continue;
      // An element that mounts with almost no height is excused if it reaches 1 point within a
      // quarter of a second, even when the first two frames showed no growth.
      if (M.rect[3] < 1) {
        bool opens = false;
        for (size_t f = m + 1; f <= m + q && !opens; ++f) {
          const Snap* s = t.at(f);
          opens = s && s->rect[3] >= 1;
        }
        if (opens) continue;
      }
      // Starts one frame before the mount, so that an ancestor changing between that frame and the
      // mount is noticed.
      if (ancestor_in_transition(r, ti, (long long)m - 1, (long long)m + 2)) continue;
      std::string message = fmt::format("mounted at opacity {:.2f}, {:.0f}×{:.0f} at ({:.0f},{:.0f}) with no transition",
                                        M.opacity, M.rect[2], M.rect[3], M.rect[0], M.rect[1]);
      if (auto it = vanished.find(m); it != vanished.end()) {
        for (const auto& [v, S] : it->second) {
          const Track& vt = r.tracks[v];
          // Text decides when both tracks have some, whatever their paths; otherwise the last
          // segments are compared, so "a/title" matches "b/title". The first match ends the
          // search.
          const bool same = (t.first_text && vt.first_text) ? *t.first_text == *vt.first_text : tail(t.path) == tail(vt.path);
          if (!same) continue;
          message += fmt::format("; replaces {} which vanished from ({:.0f},{:.0f}) this frame (identity lost)",
                                 short_name(vt.path), S.rect[0], S.rect[1]);
          break;
        }
      }
      const Snap* after = next[0] ? next[0] : next[1];
      // The larger of the two axis shifts, not their sum: 3 right and 1 down is 3, enough for
      // appear-then-jump. With neither following frame recorded it is 0, which leaves a pop-in.
      const float moved =
          after ? std::max(std::abs(after->rect[0] - M.rect[0]), std::abs(after->rect[1] - M.rect[1])) : 0.0f;
      if (moved >= 2.0f) {
        out.push_back({short_name(t.path), message + fmt::format(", then moved {:.0f} pt", moved), "appear-then-jump", m});
      } else {
        out.push_back({short_name(t.path), message, "pop-in", m});
      }
    }
  }
}

// Takes the first frame at which a visible track starts exiting, by itself or through an ancestor,
// then looks for another track that begins at about that moment with the same words and nearly the
// same path. At most one finding per track.
void remount(const Recording& r, std::vector<Finding>& out) {
  for (size_t ti = 0; ti < r.tracks.size(); ++ti) {
    const Track& t = r.tracks[ti];
    if (t.snaps.size() < 2) continue;
    std::optional<size_t> leaves;
    for (size_t k = 1; k < t.snaps.size() && !leaves; ++k) {
      const auto& [fa, a] = t.snaps[k - 1];
      const size_t fb = t.snaps[k].first;
      // Both snaps must be consecutive frames after the warmup; across a gap there is no telling
      // when the exit began.
      if (fb != fa + 1 || fa <= r.warmup) continue;
      if (!exiting_up(r, ti, fa) && exiting_up(r, ti, fb) && shows(a, r.width, r.height)) leaves = fb;
    }
    if (!leaves) continue;
    const auto words = words_at(t, *leaves);
    if (!words) continue;
    const std::string w = trimmed(*words);
    // Counted in bytes after trimming. A short label such as "Save" can sit on unrelated elements,
    // so equal words would prove little.
    if (w.size() < 8) continue;
    const auto mine = segments_without_leaving(t.path);
    for (size_t oi = 0; oi < r.tracks.size(); ++oi) {
      const Track& o = r.tracks[oi];
      if (oi == ti || o.snaps.empty()) continue;
      const auto theirs = segments_without_leaving(o.path);
      if (theirs.size() != mine.size()) continue;
      size_t differ = 0;
      for (size_t s = 0; s < mine.size(); ++s) differ += mine[s] != theirs[s] ? 1 : 0;
      // Exactly one segment may differ: "list/a/title" and "list/b/title" qualify. An element and
      // its own "(leaving)" track differ in none, so they are not taken for a copy.
      if (differ != 1) continue;
      const size_t f = o.snaps.front().first;
      // The distance is taken larger minus smaller because size_t would wrap below zero. For an
      // exit at 40, the copy's first snap must lie in 38 to 42.
      if (f <= r.warmup || (f > *leaves ? f - *leaves : *leaves - f) > 2) continue;
      if (exiting_up(r, oi, f)) continue;
      if (words_at(o, f) != w) continue;
      out.push_back({short_name(t.path),
                     fmt::format("\"{}\" leaves as a copy mounts at {}", first_chars(w, 40), short_name(o.path)), "remount",
                     *leaves});
      break;
    }
  }
}

void twice(const Recording& r, std::vector<Finding>& out) {
  for (const Track& t : r.tracks) {
    // Only the last segment is searched, so the children of a duplicate are not reported along
    // with it.
    if (tail(t.path).find("#dup") == std::string_view::npos) continue;
    for (const auto& [f, s] : t.snaps) {
      if (s.opacity >= 0.25f && s.vis[2] > 0 && s.vis[3] > 0) {
        out.push_back({short_name(t.path), "a second element under its key", "twice", f});
        break;
      }
    }
  }
}

// Looks for two consecutive frames where the element holds still but goes from almost fully
// visible to clipped away, then searches back up to 1.5 seconds for proof that it had moved there
// in view. Only the first such moment of a track counts.
void lands_unseen(const Recording& r, std::vector<Finding>& out) {
  const float threshold = rule("lands-unseen");
  const size_t q = frame_count(1.5, r.fps);
  std::vector<std::optional<size_t>> recorded(r.tracks.size());
  for (size_t ti = 0; ti < r.tracks.size(); ++ti) {
    const Track& t = r.tracks[ti];
    for (size_t k = 1; k < t.snaps.size(); ++k) {
      const auto& [fa, a] = t.snaps[k - 1];
      const auto& [fb, b] = t.snaps[k];
      if (fb != fa + 1) continue;
      const float w = a.rect[2], h = a.rect[3];
      if (!(w >= 4 && h >= 4 && own_vis_area(a) >= 0.9f * w * h && a.opacity >= 0.25f && (a.flags & SHOWN))) continue;
      bool rests = true;
      // All four rect values must hold within half a point, which shows that the clip changed and
      // not the element.
      for (size_t c = 0; c < 4; ++c) rests = rests && std::abs(a.rect[c] - b.rect[c]) < 0.5f;
      if (!rests || ((a.flags | b.flags) & EXITING)) continue;
      if (!(clipped_area(b, r.width, r.height) < 1)) continue;
      bool travelled = false;
      // Runs from k - 2 down to 0; with k = 1 there is no earlier snap and so no travel.
      for (size_t p = k - 1; p-- > 0;) {
        const auto& [fp, sp] = t.snaps[p];
        // Adding `q` instead of subtracting it keeps the unsigned frame numbers from wrapping
        // early in a recording.
        if (fp + q < fa) break;
        // Only earlier snaps of the same size, within 1 point, count. Distance is the sum of both
        // axes: 30 across and 10 down is 40.
        travelled = std::abs(sp.rect[2] - w) <= 1 && std::abs(sp.rect[3] - h) <= 1 && shows(sp, r.width, r.height) &&
                    std::abs(sp.rect[0] - a.rect[0]) + std::abs(sp.rect[1] - a.rect[1]) >= threshold;
        if (travelled) break;
      }
      if (!travelled) continue;
      // Set even when the finding is withheld, so that silence passes down: a child silenced by
      // its parent silences its own child in turn. A parent counts only if its track was visited
      // before this one.
      recorded[ti] = fb;
      if (!(t.parent && recorded[*t.parent] == fb)) {
        out.push_back({short_name(t.path), "travelled in view, then its clip hid it where it rests", "lands-unseen", fb});
      }
      break;
    }
  }
}

}  // namespace vorn::motion_gate::check::track_rules
