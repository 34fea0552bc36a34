/*
 * Finds groups of adjacent window cells that snap, flash or change in two goes with nothing on
 * record to account for it. Cell colours become vectors over time, series::events picks out the
 * suspicious steps, and the hits are grouped by frame and rule. Masks then drops cells where a
 * track, mark, loop or tooltip accounts for the change, and the rest is flood-filled into regions.
 * A region becomes a Finding unless so_far already holds a matching one, so the element rules have
 * to run first.
 */
#include "vorn/src/core/motion_rules/regions.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include <fmt/format.h>

#include "vorn/src/core/motion_rules/painted.h"
#include "vorn/src/core/motion_rules/raster.h"
#include "vorn/src/core/motion_rules/series.h"

namespace vorn::motion_gate::check::regions {

namespace {

// Rescales OKLab so that a distance of 1 is a colour step of 0.08, the unit of the snap and flash
// thresholds. Lightness first goes through a toe curve that keeps 0 at 0 and 1 at 1, so white
// comes out as 1 / 0.08 = 12.5. The last three slots stay zero because distance sums six
// components.
series::Value cell_value(const raster::Grid& g, size_t c) {
  const float l = g.cells[c][0] / 8192.0f, a = g.cells[c][1] / 8192.0f, b = g.cells[c][2] / 8192.0f;
  constexpr float k1 = 0.206f, k3 = 1.1708738f, k2k3x4 = 0.14050485f;
  const float t = k3 * l - k1;
  const float lr = 0.5f * (t + std::sqrt(std::max(0.0f, t * t + k2k3x4 * l)));
  // Near black the ratio is set to 0, which drops a and b instead of dividing by almost nothing.
  const float s = l > 0.0001f ? lr / l : 0.0f;
  return {lr / 0.08f, a * s / 0.08f, b * s / 0.08f, 0, 0, 0};
}

// Largest change in points, with a scale step of 0.01 counted as 1 pt. std::max keeps its first
// argument when the second is NaN, so a NaN component is passed over and the result is never NaN.
float snap_change(const Snap& a, const Snap& b) {
  float d = 0;
  for (size_t c = 0; c < 4; ++c) {
    d = std::max(d, std::abs(a.rect[c] - b.rect[c]));
    d = std::max(d, std::abs(a.vis[c] - b.vis[c]));
  }
  return std::max(d, 100 * std::abs(a.scale - b.scale));
}

bool colours_differ(const color::Color& a, const color::Color& b) {
  return !(a.r == b.r) || !(a.g == b.g) || !(a.b == b.b) || !(a.a == b.a);
}

// Compares exactly, without a tolerance. The z and marks fields are left out, so a new stacking
// order or mark alone does not make two paints differ.
bool paints_differ(const paint::Paint& a, const paint::Paint& b) {
  const color::Color paint::Paint::* colours[] = {&paint::Paint::fill,          &paint::Paint::border,
                                                  &paint::Paint::text_color,    &paint::Paint::shadow,
                                                  &paint::Paint::gradient_from, &paint::Paint::outline,
                                                  &paint::Paint::gradient_to};
  for (auto field : colours) {
    if (colours_differ(a.*field, b.*field)) return true;
  }
  const float paint::Paint::* numbers[] = {&paint::Paint::radius, &paint::Paint::border_width, &paint::Paint::blur,
                                           &paint::Paint::backdrop_blur, &paint::Paint::shadow_blur};
  for (auto field : numbers) {
    if (!(a.*field == b.*field)) return true;
  }
  if (a.effect.has_value() != b.effect.has_value()) return true;
  if (a.effect) {
    for (size_t i = 0; i < 4; ++i) {
      if (!((*a.effect)[i] == (*b.effect)[i])) return true;
    }
  }
  return a.image != b.image;
}

// Reason bits per cell, built for a frame on first request and kept for one regions call. Bit 0x10
// says a track changed here; 0x01 exempts the cell from all three rules, while 0x02, 0x04 and 0x08
// exempt it from flash, snap and changes-twice in that order.
struct Masks {
  const Recording& r;
  const IndexSet& loop_set;
  size_t cols, rows;
  std::unordered_map<size_t, std::vector<uint8_t>> cache;

  void mark(std::vector<uint8_t>& mask, const Snap* s, float margin, uint8_t bit) const {
    if (!s || (!(s->vis[2] > 0) && !(s->vis[3] > 0))) return;
    mark_box(mask, s->vis[0] - margin, s->vis[1] - margin, s->vis[0] + s->vis[2] + margin,
             s->vis[1] + s->vis[3] + margin, bit);
  }
  // Rounds outwards to cells of 12 pt: x from 30 to 50 gives first = 2 and end = 5, so columns 2,
  // 3 and 4 are marked. Negative and NaN edges become 0, and the cap at 1e15 keeps the
  // float-to-integer conversion defined.
  void mark_box(std::vector<uint8_t>& mask, float x0, float y0, float x1, float y1, uint8_t bit) const {
    const auto first = [](float v) { const float q = std::floor(v / 12); return q > 0 ? size_t(std::min(q, 1e15f)) : size_t(0); };
    const auto end = [](float v, size_t limit) {
      const float q = std::ceil(v / 12);
      return q > 0 ? std::min(limit, size_t(std::min(q, 1e15f))) : size_t(0);
    };
    const size_t c0 = first(x0), c1 = end(x1, cols), r0 = first(y0), r1 = end(y1, rows);
    for (size_t row = r0; row < r1; ++row) {
      for (size_t col = c0; col < c1; ++col) mask[row * cols + col] |= bit;
    }
  }

  // Blur and shadow spill past the element's box; without this margin the cells they tint would
  // look unexplained.
  static float margin_of(const paint::Paint* p) { return p ? std::max(0.0f, 3 * p->blur + p->shadow_blur) : 0.0f; }

  // The mask for the step from frame d - 1 to d. The returned reference survives later calls,
  // since unordered_map does not move its elements on rehash.
  const std::vector<uint8_t>& at(size_t d) {
    auto [it, fresh] = cache.try_emplace(d);
    if (!fresh) return it->second;
    std::vector<uint8_t>& mask = it->second;
    mask.assign(cols * rows, 0);
    for (size_t ti = 0; ti < r.tracks.size(); ++ti) {
      const Track& t = r.tracks[ti];
      if (t.snaps.empty()) continue;
      const Snap* P = d >= 1 ? t.at(d - 1) : nullptr;
      const Snap* C = t.at(d);
      const Snap* B = d > 1 ? t.at(d - 2) : nullptr;
      const Snap* N = t.at(d + 1);
      const paint::Paint* pp = d >= 1 ? t.paint_at(d - 1) : nullptr;
      const paint::Paint* pc = t.paint_at(d);
      float m = margin_of(pp);
      const float mc = margin_of(pc);
      if (mc > m) m = mc;
      bool changed = (P == nullptr) != (C == nullptr);
      if (P && C) {
        changed = changed || snap_change(*P, *C) > 0.01f || std::abs(P->opacity - C->opacity) > 0.001f ||
                  (pp && pc && paints_differ(*pp, *pc));
      }
      if (changed) {
        // The old box is marked as well as the new one, because a move also changes the cells it
        // uncovers.
        mark(mask, P, m, 0x10);
        mark(mask, C, m, 0x10);
      }
      const bool p_visible = P && P->opacity > 0.02f, c_visible = C && C->opacity > 0.02f;
      if (!p_visible && !c_visible) continue;
      const float a = B && P ? snap_change(*B, *P) : 0.0f;
      const float b = C && N ? snap_change(*C, *N) : 0.0f;
      const float q = std::isnan(b) ? a : std::max(a, b);
      const float s = P && C ? snap_change(*P, *C) : 0.0f;
      const auto near = [&](const Entries& e) {
        return std::any_of(e.begin(), e.end(), [&](const auto& x) { return x.first + 1 >= d && x.first <= d + 1; });
      };
      // A step is steady when it is in proportion to its neighbours: with q = 4 pt, a step above
      // 0.25 and up to 3 × 4 + 2 = 14 pt passes, while 40 pt does not. An element at rest on both
      // sides has q = 0 and fails. A text or value entry from d - 1 to d + 1 also passes.
      const bool steady = (s <= 3 * q + 2 && s > 0.25f && q > 0.25f) || near(t.texts) || near(t.values);
      const bool intent = (p_visible && (P->flags & INTENT)) || (c_visible && (C->flags & INTENT));
      uint8_t bits = 0;
      if (intent || steady || loop_set.contains(ti)) bits |= 0x01;
      const uint16_t marks = uint16_t((pp ? pp->marks : 0) | (pc ? pc->marks : 0));
      // Paint mark 0x10 sets two bits and so covers snap and changes-twice; 0x20 covers snap alone
      // and 0x40 flash alone.
      if (marks & 0x40) bits |= 0x02;
      if (marks & 0x30) bits |= 0x04;
      if (marks & 0x10) bits |= 0x08;
      if (bits) {
        for (const Snap* sn : {P, C, N}) mark(mask, sn, m + 12, bits);
      }
    }
    for (size_t f = d == 0 ? 0 : d - 1; f <= d; ++f) {
      if (f >= r.tooltips.size() || !r.tooltips[f]) continue;
      const Rect& t = *r.tooltips[f];
      if (!(t[2] > 0) && !(t[3] > 0)) continue;
      mark_box(mask, t[0] - 12, t[1] - 12, t[0] + t[2] + 12, t[1] + t[3] + 12, 0x01);
    }
    return mask;
  }
};

uint8_t rule_bits(std::string_view rule) { return rule == "snap" ? 0x05 : rule == "flash" ? 0x03 : 0x09; }

// Whether an element finding can account for a region finding, so one change is not reported
// twice: a pop-in accounts for a pixel snap but not for a pixel flash.
bool explains(std::string_view region_rule, std::string_view element_rule) {
  static const std::vector<std::string_view> snap = {"snap", "fade-snap", "pop-in", "pop-out", "cut-exit", "jump",
                                                     "offset-jump", "appear-then-jump", "text-swap"};
  static const std::vector<std::string_view> flash = {"flash", "flicker"};
  static const std::vector<std::string_view> twice = {"changes-twice", "stop-start"};
  const auto& list = region_rule == "snap" ? snap : region_rule == "flash" ? flash : twice;
  return std::find(list.begin(), list.end(), element_rule) != list.end();
}

float rect_overlap(const Rect& a, const Rect& b) {
  const float w = std::min(a[0] + a[2], b[0] + b[2]) - std::max(a[0], b[0]);
  const float h = std::min(a[1] + a[3], b[1] + b[3]) - std::max(a[1], b[1]);
  return std::max(0.0f, w) * std::max(0.0f, h);
}

}  // namespace

// A track qualifies when a colour it paints has alpha above 0.05 or it has an image. On equal z
// the later track wins, because the list is walked in order and compared with >=.
std::optional<size_t> top(const std::vector<Track>& tracks, size_t frame, const Rect& rect) {
  const float cx = rect[0] + rect[2] / 2, cy = rect[1] + rect[3] / 2;
  std::optional<size_t> best;
  uint32_t best_z = 0;
  for (size_t ti = 0; ti < tracks.size(); ++ti) {
    const Track& t = tracks[ti];
    const Snap* s = t.at(frame);
    const paint::Paint* p = t.paint_at(frame);
    if (!s || !p) continue;
    const bool paints = p->fill.a > 0.05f || p->border.a > 0.05f || p->text_color.a > 0.05f || p->shadow.a > 0.05f ||
                        p->gradient_from.a > 0.05f || p->outline.a > 0.05f || p->image.has_value();
    if (!paints || !(s->opacity > 0.02f)) continue;
    if (!(s->vis[0] <= cx && cx <= s->vis[0] + s->vis[2] && s->vis[1] <= cy && cy <= s->vis[1] + s->vis[3])) continue;
    if (!best || p->z >= best_z) {
      best = ti;
      best_z = p->z;
    }
  }
  return best;
}

bool painted_differs(const Track& t, size_t frame) {
  if (frame == 0) return false;
  const paint::Paint* a = t.paint_at(frame - 1);
  const paint::Paint* b = t.paint_at(frame);
  return a && b && paints_differ(*a, *b);
}

std::vector<Finding> regions(const Recording& r, const IndexSet& loop_set, const std::vector<Finding>& so_far) {
  std::vector<Finding> out;
  const size_t n = r.frames, w = r.warmup;
  // Each counted frame needs a grid and the grids must share one size; otherwise a cell index
  // would name different places in different frames.
  if (r.grids.empty() || r.grids.size() < n) return out;
  for (size_t f = 0; f < n; ++f) {
    if (!r.grids[f]) return out;
  }
  if (n == 0) return out;
  const size_t cols = r.grids[0]->cols, rows = r.grids[0]->rows;
  for (size_t f = 0; f < n; ++f) {
    if (r.grids[f]->cols != cols || r.grids[f]->rows != rows || r.grids[f]->cells.size() != cols * rows) return out;
  }
  const series::Params params = series::tuning(r.fps, 0.06f);
  const float t_snap = rule("snap"), t_flash = rule("flash");
  const float scan = std::isnan(t_snap) ? t_flash : std::min(t_flash, t_snap);

  using Key = std::pair<size_t, std::string_view>;  // (frame, rule): the sorted order
  std::map<Key, std::vector<std::pair<size_t, series::Event>>> by_key;
  const auto weight = [](size_t) { return 1.0f; };
  if (cols * rows > 0 && n >= 2) {
    std::vector<std::optional<series::Value>> values(n);
    for (size_t c = 0; c < cols * rows; ++c) {
      for (size_t f = 1; f < n; ++f) {
        // Frames sharing one grid object cannot differ, so the colour maths is skipped. The first
        // step of at least scan sends the cell's whole series through events once, hence the
        // break; a cell with smaller steps throughout yields nothing.
        if (r.grids[f] == r.grids[f - 1]) continue;
        if (!(series::distance(cell_value(*r.grids[f - 1], c), cell_value(*r.grids[f], c)) >= scan)) continue;
        for (size_t g = 0; g < n; ++g) {
          // Warm-up frames become gaps, so no step or rest can reach back into them.
          values[g] = g < w ? std::nullopt : std::optional<series::Value>(cell_value(*r.grids[g], c));
        }
        for (const series::Event& e : series::events(values, params, weight)) by_key[{e.frame, e.rule}].emplace_back(c, e);
        break;
      }
    }
  }

  Masks masks{r, loop_set, cols, rows, {}};
  for (const auto& [key, cells] : by_key) {
    const auto [k, rule_name] = key;
    // Past this test k is at least 1, so k - 1 cannot wrap.
    if (k <= w) continue;
    if (any_input_in(r, k - 1, k)) continue;
    // A load excuses its own frame and the two after it: one at 10 covers k = 10, 11 and 12.
    // Adding to l rather than subtracting from k avoids unsigned wrap.
    if (std::any_of(r.loads.begin(), r.loads.end(), [&](size_t l) { return l + 2 >= k && l <= k; })) continue;
    if (rule_name == "snap" && k < r.instant.size() && r.instant[k]) continue;
    const uint8_t bits = rule_bits(rule_name);
    std::map<size_t, series::Event> kept;
    for (const auto& [c, e] : cells) {
      const size_t d0 = std::min(k, std::max<size_t>(e.first, 1)), d1 = std::max(e.last, k);
      // A track that changed over this cell at k rules out snap and changes-twice at once; a flash
      // still goes on to the exemption bits and to so_far.
      if (rule_name != "flash" && (masks.at(k)[c] & 0x10)) continue;
      bool exempt = false;
      // The event's whole span is searched: a flash with first 9, k = 10 and last 12 is dropped if
      // one of the masks 9 to 12 carries a matching bit.
      for (size_t d = d0; d <= d1 && !exempt; ++d) exempt = (masks.at(d)[c] & bits) != 0;
      if (!exempt) kept.emplace(c, e);
    }
    std::unordered_map<size_t, bool> visited;
    for (const auto& [seed, seed_event] : kept) {
      if (visited[seed]) continue;
      std::vector<size_t> region, stack{seed};
      visited[seed] = true;
      while (!stack.empty()) {
        const size_t c = stack.back();
        stack.pop_back();
        region.push_back(c);
        std::vector<size_t> next;
        // Neighbours share a side, so diagonal cells stay apart; the column tests stop the fill
        // from wrapping into the adjacent row.
        if (c % cols != 0) next.push_back(c - 1);
        if (c % cols < cols - 1) next.push_back(c + 1);
        if (c >= cols) next.push_back(c - cols);
        if (c / cols + 1 < rows) next.push_back(c + cols);
        for (size_t nb : next) {
          if (kept.contains(nb) && !visited[nb]) {
            visited[nb] = true;
            stack.push_back(nb);
          }
        }
      }
      if (region.size() < 2) continue;
      size_t c0 = cols, c1 = 0, r0 = rows, r1 = 0;
      for (size_t c : region) {
        c0 = std::min(c0, c % cols);
        c1 = std::max(c1, c % cols);
        r0 = std::min(r0, c / cols);
        r1 = std::max(r1, c / cols);
      }
      const Rect rect{float(c0) * 12, float(r0) * 12, float(c1 - c0 + 1) * 12, float(r1 - r0 + 1) * 12};
      // Short names are not unique, so the tracks sharing the finding's name are tried until one
      // overlaps. Its frame may differ from k by one.
      const bool explained = std::any_of(so_far.begin(), so_far.end(), [&](const Finding& f) {
        if (!explains(rule_name, f.rule) || (f.frame > k ? f.frame - k : k - f.frame) > 1) return false;
        for (const Track& t : r.tracks) {
          if (short_name(t.path) != f.element) continue;
          const Snap* before = k >= 1 ? t.at(k - 1) : nullptr;
          const Snap* now = t.at(k);
          if ((before && rect_overlap(before->vis, rect) > 0) || (now && rect_overlap(now->vis, rect) > 0)) return true;
        }
        return false;
      });
      if (explained) continue;
      size_t rep = region.front();
      const series::Event* rep_event = &kept.at(rep);
      for (size_t c : region) {
        const series::Event& e = kept.at(c);
        // The largest event speaks for the region; total_less keeps the choice defined when a size
        // is NaN.
        if (!total_less(e.size, rep_event->size)) {
          rep = c;
          rep_event = &e;
        }
      }
      const auto hex = [&](size_t frame) {
        const auto& cell = r.grids[frame]->cells[rep];
        return color::Color::from_oklab({cell[0] / 8192.0f, cell[1] / 8192.0f, cell[2] / 8192.0f, 1.0f}).hex();
      };
      const std::string colours = rule_name == "snap"
                                      ? fmt::format("{} → {}", hex(k - 1), hex(k))
                                      : fmt::format("{} → {} → {}", hex(rep_event->first), hex(k), hex(rep_event->last));
      const auto A = top(r.tracks, k - 1, rect), B = top(r.tracks, k, rect);
      const auto changed = [&](const std::optional<size_t>& ti) {
        if (!ti) return false;
        const Track& t = r.tracks[*ti];
        const Snap* a = t.at(k - 1);
        const Snap* b = t.at(k);
        if ((a == nullptr) != (b == nullptr)) return true;
        if (a && b) {
          for (size_t c = 0; c < 4; ++c) {
            if (!(a->rect[c] == b->rect[c])) return true;
          }
          if (!(a->opacity == b->opacity)) return true;
        }
        return painted_differs(t, k);
      };
      // Prefers a top track that changed, looking at frame k - 1 before frame k; failing that,
      // whichever track is on top, and the window when there is none.
      const std::optional<size_t> who = changed(A) ? A : changed(B) ? B : A ? A : B;
      const std::string element = fmt::format("{} (pixels)", who ? short_name(r.tracks[*who].path) : std::string("window"));
      out.push_back({element,
                     fmt::format("{} cells ({:.0f}×{:.0f} pt at {:.0f},{:.0f}) {} over frames {}–{}", region.size(),
                                 rect[2], rect[3], rect[0], rect[1], colours, rep_event->first, rep_event->last),
                     rule_name == "snap" ? "snap" : rule_name == "flash" ? "flash" : "changes-twice", k});
    }
  }
  return out;
}

}  // namespace vorn::motion_gate::check::regions
