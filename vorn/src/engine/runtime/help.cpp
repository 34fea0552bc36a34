/*
 * Picks the help region under the pointer, times its tag and places it. `region_under` scans
 * regions and hit boxes from the back, so later entries win. `advance` carries the delay from
 * frame to frame in `HelpState`, and `place` sets the tag below or above its anchor.
 */
#include "vorn/src/engine/runtime/help.h"

#include <algorithm>
#include <cmath>

namespace vorn::runtime::help {

std::vector<Rect> subtract(const Rect& p, const Rect& s) {
  const bool overlaps = s[0] < p[2] && s[1] < p[3] && p[0] < s[2] && p[1] < s[3];
  if (!overlaps) return {p};
  std::vector<Rect> out;
  const auto keep = [&out](Rect r) {
    if (r[2] > r[0] && r[3] > r[1]) out.push_back(r);
  };
  const float top = std::max(p[1], s[1]), bottom = std::min(p[3], s[3]);
  // Cutting {2, 3, 6, 20} from {0, 0, 10, 10} gives top 3 and bottom 10: the band below is empty
  // and dropped, leaving {0, 0, 10, 3}, {0, 3, 2, 10} and {6, 3, 10, 10}.
  keep({p[0], p[1], p[2], top});
  keep({p[0], bottom, p[2], p[3]});
  keep({p[0], top, std::max(p[0], s[0]), bottom});
  keep({std::min(p[2], s[2]), top, p[2], bottom});
  return out;
}

namespace {
bool contains(const Rect& r, std::array<float, 2> p) { return r[0] <= p[0] && p[0] < r[2] && r[1] <= p[1] && p[1] < r[3]; }
}  // namespace

std::optional<size_t> region_under(const std::vector<Region>& regions, std::span<const Hit> hits,
                                   std::array<float, 2> point, const std::function<bool(const Region&)>& usable,
                                   const std::function<bool(vorn_motion::props::NodeId, vorn_motion::props::NodeId)>& related) {
  size_t r = regions.size();
  while (r > 0 && !contains(regions[r - 1].rect, point)) --r;
  if (r == 0) return std::nullopt;
  const Region& region = regions[r - 1];
  if (!usable(region)) return std::nullopt;
  size_t h = hits.size();
  while (h > 0 && !contains(hits[h - 1].rect, point)) --h;
  // With `hit_index` 4, box 4 never blocks the region, while box 5 does unless related.
  if (h > 0 && h - 1 > region.hit_index && !related(hits[h - 1].node, region.node)) return std::nullopt;
  return r - 1;
}

Step advance(HelpState& st, std::optional<Owner> wanted, double now) {
  if (wanted && st.owner && st.owner->same(*wanted)) {
    // The same owner keeps its start, so moving within it never restarts the delay.
  } else if (wanted) {
    wanted->since = now;
    st.owner = std::move(wanted);
    st.dismissed = false;
    st.armed.reset();
  } else {
    st.owner.reset();
    st.dismissed = false;
    st.armed.reset();
  }
  st.shown.reset();
  Step step;
  if (!st.owner || st.dismissed) return step;
  const double due = st.owner->since + kDelay;
  // The wake is floored to nanoseconds and may land just before `due`. Without this tolerance that
  // frame would draw nothing and, with `armed` already equal to `due`, ask for no further wake.
  if (due > now + 0.000001) {
    if (st.armed != due) {
      st.armed = due;
      // The wake goes through a duration of whole nanoseconds.
      step.wake = now + std::floor((due - now) * 1e9) / 1e9;
    }
    return step;
  }
  step.draw = true;
  return step;
}

Placement place(const Rect& anchor, std::array<float, 2> text, std::array<float, 2> window, bool prefer_above) {
  const float tw = text[0] + 14, th = text[1] + 8, W = window[0], H = window[1];
  float y = 0;
  bool placed = false;
  if (prefer_above) {
    y = anchor[1] - 4 - th;
    placed = y >= 4;
  }
  if (!placed) {
    y = anchor[3] + 6;
    // If neither side fits, y stays below and the final clamp pulls it up: H 100, th 20 and y 96
    // end at 76.
    if (y + th > H - 4) {
      const float flipped = anchor[1] - 6 - th;
      if (flipped >= 4) y = flipped;
    }
  }
  float x = (anchor[0] + anchor[2] - tw) / 2;
  // The inner max keeps the upper bound from dropping under 4, which `std::clamp` requires, when
  // the tag is wider than the window.
  x = std::clamp(x, 4.0f, std::max(W - tw - 4, 4.0f));
  y = std::clamp(y, 4.0f, std::max(H - th - 4, 4.0f));
  return {x, y, tw, th};
}

}  // namespace vorn::runtime::help
