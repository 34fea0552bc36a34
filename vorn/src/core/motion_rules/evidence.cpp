#include "vorn/src/core/motion_rules/evidence.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "vorn/src/core/motion_rules/raster.h"

namespace vorn::motion_gate::check::evidence {

namespace {

// Truncates; negative values and NaN give 0; saturates at the top.
uint32_t u32(float v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0f) return std::numeric_limits<uint32_t>::max();
  return uint32_t(v);
}

uint8_t encode(float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  const float s = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
  return uint8_t(std::clamp(std::round(s * 255.0f), 0.0f, 255.0f));
}

bool skipped_value(const std::string& v) {
  return v == "0.0" || v == "none" || (v.size() == 9 && v.ends_with("00"));
}

}  // namespace

std::string dump(const Recording& r, std::string_view filter, uint64_t first, uint64_t end) {
  std::string out;
  for (const Track& t : r.tracks) {
    if (t.path.find(filter) == std::string::npos) continue;
    out += t.path;
    out += '\n';
    for (size_t k = 0; k < t.snaps.size(); ++k) {
      const auto& [f, s] = t.snaps[k];
      if (f < first || f >= end) continue;
      std::string paint_text;
      if (k < t.paints.size() && t.paints[k]) {
        const paint::Paint& p = *t.paints[k];
        for (const paint::Channel& ch : paint::CHANNELS) {
          const std::string v = paint::value(p, ch.name);
          if (!skipped_value(v)) paint_text += fmt::format(" {}={}", ch.name, v);
        }
        paint_text += fmt::format(" z={}", p.z);
        if (p.marks != 0) paint_text += fmt::format(" intent={:#x}", p.marks);
        if (p.instant) paint_text += " instant";
      }
      const bool instant = f < r.instant.size() && r.instant[f];
      out += fmt::format("  {:4} [{:7.1f} {:7.1f} {:6.1f} {:6.1f}] vis [{:6.1f} {:6.1f} {:6.1f} {:6.1f}] op {:.3f} sc {:.3f} "
                         "{:02b}{}{}\n",
                         f, s.rect[0], s.rect[1], s.rect[2], s.rect[3], s.vis[0], s.vis[1], s.vis[2], s.vis[3], s.opacity,
                         s.scale, s.flags, instant ? " INSTANT" : "", paint_text);
    }
  }
  return out;
}

std::expected<Sheet, std::string> sheet(const Recording& r, uint64_t frame, std::string_view filter) {
  const uint64_t tw = u32(r.width * 0.25f), th = u32(r.height * 0.25f);
  std::vector<size_t> columns;
  for (uint64_t f = frame >= 4 ? frame - 4 : 0; f <= frame + 4 && f < r.frames; ++f) columns.push_back(size_t(f));
  if (columns.empty()) return std::unexpected(fmt::format("no recorded frame lies within 4 of frame {}", frame));

  const auto matches = [&](const Track& t) { return !filter.empty() && t.path.find(filter) != std::string::npos; };
  const color::Color paint::Paint::* slots[6] = {&paint::Paint::fill,   &paint::Paint::border,
                                                 &paint::Paint::text_color, &paint::Paint::shadow,
                                                 &paint::Paint::gradient_from, &paint::Paint::outline};
  std::vector<size_t> shown;
  for (size_t slot = 0; slot < 6; ++slot) {
    bool any = false;
    for (const Track& t : r.tracks) {
      if (!matches(t)) continue;
      for (size_t f : columns) {
        const paint::Paint* p = t.paint_at(f);
        if (p && (p->*slots[slot]).a > 0.02f) any = true;
      }
    }
    if (any) shown.push_back(slot);
  }
  Sheet sheet;
  sheet.width = (tw + 6) * columns.size();
  sheet.height = th + 12 * shown.size() + 4;
  if (sheet.width > kMaxSheetSide || sheet.height > kMaxSheetSide) {
    return std::unexpected(fmt::format("a {}×{} sheet passes {} pixels a side", sheet.width, sheet.height, kMaxSheetSide));
  }
  sheet.rgb.resize(sheet.width * sheet.height * 3);
  for (size_t i = 0; i < sheet.rgb.size(); i += 3) {
    sheet.rgb[i] = 16;
    sheet.rgb[i + 1] = 18;
    sheet.rgb[i + 2] = 22;
  }
  const auto pixel = [&](uint64_t x, uint64_t y) { return &sheet.rgb[(y * sheet.width + x) * 3]; };
  for (size_t i = 0; i < columns.size(); ++i) {
    const size_t f = columns[i];
    const uint64_t x0 = i * (tw + 6);
    if (f < r.grids.size() && r.grids[f] && tw && th) {
      const raster::Grid& g = *r.grids[f];
      for (uint64_t y = 0; y < th; ++y) {
        for (uint64_t x = 0; x < tw; ++x) {
          const size_t col = size_t(std::floor(float(x) * 4 / 12)), row = size_t(std::floor(float(y) * 4 / 12));
          if (col >= g.cols || row >= g.rows || row * g.cols + col >= g.cells.size()) continue;
          const color::Color c = g.color(row * g.cols + col);
          uint8_t* p = pixel(x0 + x, y);
          p[0] = encode(c.r);
          p[1] = encode(c.g);
          p[2] = encode(c.b);
        }
      }
    }
    if (f == frame && tw) {
      for (uint64_t x = 0; x < tw; ++x) {
        uint8_t* p = pixel(x0 + x, 0);
        p[0] = 255;
        p[1] = 210;
        p[2] = 80;
      }
    }
    for (const Track& t : r.tracks) {
      const Snap* s = t.at(f);
      if (!s) continue;
      const float a = std::clamp(s->opacity, 0.0f, 1.0f);
      const bool hit = matches(t);
      const float colour[3] = {hit ? 255.0f : 200.0f, hit ? 70.0f : 205.0f, hit ? 70.0f : 215.0f};
      const float alpha = hit ? a : a * 0.5f;
      const float left = s->vis[0] / 4, top = s->vis[1] / 4, w = s->vis[2] / 4, h = s->vis[3] / 4;
      if (!(w >= 1) || !(h >= 1)) continue;
      const auto blend = [&](uint32_t x, uint32_t y) {
        if (x >= tw || y >= th) return;
        uint8_t* p = pixel(x0 + x, y);
        for (size_t c = 0; c < 3; ++c) p[c] = uint8_t(std::clamp(p[c] * (1 - alpha) + colour[c] * alpha, 0.0f, 255.0f));
      };
      // One edge: the pixels u32(start + k) for k below u32(length), each blended in turn. The
      // indices only grow, so the walk ends at the tile's edge; the run of k that all land on
      // pixel 0 (an edge starting left of or above the tile) settles within 512 blends, since
      // each blend moves a channel by a whole step or not at all.
      const auto edge = [&](float start, float length, uint32_t limit, const auto& plot) {
        const uint32_t n = u32(length);
        uint32_t k = 0;
        while (k < n) {
          const float v = start + float(k);
          if (std::isnan(v) || v < 1) {
            const uint32_t until = std::isnan(start) ? n : std::clamp(u32(std::ceil(1 - start)), k + 1, n);
            for (uint32_t i = 0; i < std::min(until - k, 512u); ++i) plot(0u);
            k = until;
            continue;
          }
          const uint32_t at = u32(v);
          if (at >= limit) break;
          plot(at);
          ++k;
        }
      };
      const uint32_t y_top = u32(top), y_bottom = u32(top + h - 1), x_left = u32(left), x_right = u32(left + w - 1);
      edge(left, w, tw, [&](uint32_t x) {
        blend(x, y_top);
        blend(x, y_bottom);
      });
      edge(top, h, th, [&](uint32_t y) {
        blend(x_left, y);
        blend(x_right, y);
      });
    }
    if (shown.empty() || !tw) continue;
    const paint::Paint* swatch = nullptr;
    for (const Track& t : r.tracks) {
      if (matches(t) && t.at(f) && t.paint_at(f)) {
        swatch = t.paint_at(f);
        break;
      }
    }
    if (!swatch) continue;
    for (size_t s = 0; s < shown.size(); ++s) {
      const color::Color c = swatch->*slots[shown[s]];
      const uint64_t top = th + 4 + 12 * s;
      for (uint64_t k = 0; k < 10; ++k) {
        for (uint64_t j = 0; j < std::min<uint64_t>(tw, 80); ++j) {
          const float checker = ((k / 5 + j / 5) % 2) ? 1.0f : 0.0f;
          uint8_t* p = pixel(x0 + j, top + k);
          p[0] = encode(c.r * c.a + (1 - c.a) * checker);
          p[1] = encode(c.g * c.a + (1 - c.a) * checker);
          p[2] = encode(c.b * c.a + (1 - c.a) * checker);
        }
      }
    }
  }
  return sheet;
}

}  // namespace vorn::motion_gate::check::evidence
