/*
 * Averages paint records into a coarse grid of cells, weighting each colour by the area it covers.
 * Records are taken in paint order; each becomes a few weighted boxes, which are blended into the
 * buffer on top of a stack of scopes. Kind 8 pushes a scope and kind 9 blends it into the one
 * below, so the order of records decides both nesting and result. Scopes still open at the end are
 * closed, and the bottom buffer is then converted to quantised OKLab. Colours stay premultiplied
 * by alpha up to that conversion.
 */
#include "vorn/src/core/motion_rules/raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "base/src/fatal.h"
#include "vorn-motion/src/value.h"

namespace vorn::motion_gate::check::raster {

namespace {

using Rgba = std::array<float, 4>;
using Box = std::array<float, 4>;  // x0, y0, x1, y1

// One layer of the stack: its own buffer, transparent at first, the clip that everything painted
// in it obeys, and the opacity applied once when it is blended into its parent.
struct Scope {
  std::vector<Rgba> buffer;
  std::array<float, 2> clip_min, clip_max;
  float opacity;
};

// One box to blend. `inner` matters only with `ring`, and `end_color` only with `gradient`;
// `weight` scales the coverage of shapes that do not fill their box. The designated initialisers
// in draws() must follow this field order, so moving a field breaks them.
struct Draw {
  bool ring = false;
  Box inner{};
  bool gradient = false;
  Rgba end_color{};
  Box outer{};
  float weight = 1;
  Rgba color{};
};

// Component-wise max of the top-left corners and min of the bottom-right; a NaN in `by` leaves
// the value of `box`.
Box intersect(const Box& box, const Box& by) {
  auto pick = [](float v, float b, bool low) { return std::isnan(b) ? v : low ? std::max(v, b) : std::min(v, b); };
  return {pick(box[0], by[0], true), pick(box[1], by[1], true), pick(box[2], by[2], false), pick(box[3], by[3], false)};
}

Rgba quad(const Record& r, size_t at) { return {r[at], r[at + 1], r[at + 2], r[at + 3]}; }

// Rounds up and gives at least one cell: 30 points make 3. The negated test also catches NaN, and
// the cap avoids converting a float that size_t cannot hold.
size_t cell_count(float points) {
  const float q = std::ceil(points / 12.0f);
  if (!(q >= 1)) return 1;
  if (q >= float(std::numeric_limits<size_t>::max())) return std::numeric_limits<size_t>::max();
  return size_t(q);
}

// Source-over for premultiplied colours, where s[3] is the alpha: 0.5 at alpha 0.5 over 0.4 gives
// 0.5 + 0.4 × 0.5 = 0.7.
void over(Rgba& cell, const Rgba& s) {
  for (size_t c = 0; c < 4; ++c) cell[c] = s[c] + cell[c] * (1 - s[3]);
}

// `scopes_` is never empty while painting: the constructor pushes an unclipped bottom scope and
// close() refuses to pop it, so back() is valid throughout. finish() moves that buffer out, after
// which the object is spent.
class Rasterizer {
 public:
  Rasterizer(size_t cols, size_t rows, float scale) : cols_(cols), rows_(rows), side_(12 * scale), area_(side_ * side_) {
    const float inf = std::numeric_limits<float>::infinity();
    scopes_.push_back({std::vector<Rgba>(cols * rows), {-inf, -inf}, {inf, inf}, 1.0f});
  }

  void open(const Record& r) {
    const Scope& parent = scopes_.back();
    // Computed before the push, which may reallocate the stack and leave `parent` dangling. Nested
    // clips can only shrink: 0 to 100 met by 50 to 200 leaves 50 to 100.
    const Box c = intersect({parent.clip_min[0], parent.clip_min[1], parent.clip_max[0], parent.clip_max[1]},
                            {r[24], r[25], r[26], r[27]});
    scopes_.push_back({std::vector<Rgba>(cols_ * rows_), {c[0], c[1]}, {c[2], c[3]}, std::clamp(r[11], 0.0f, 1.0f)});
  }

  void close() {
    // A close without a matching open is ignored, which keeps the bottom scope in place.
    if (scopes_.size() <= 1) return;
    Scope child = std::move(scopes_.back());
    scopes_.pop_back();
    auto& parent = scopes_.back().buffer;
    const size_t n = std::min(child.buffer.size(), parent.size());
    for (size_t i = 0; i < n; ++i) {
      Rgba s = child.buffer[i];
      // Alpha is scaled along with the colour, as premultiplied values require.
      for (float& v : s) v *= child.opacity;
      over(parent[i], s);
    }
  }

  void paint(const Record& r, std::span<const IconKey> icons) {
    const Scope& top = scopes_.back();
    const Box clip = intersect({top.clip_min[0], top.clip_min[1], top.clip_max[0], top.clip_max[1]},
                               {r[24], r[25], r[26], r[27]});
    for (const Draw& d : draws(r, icons)) paint_draw(d, clip);
  }

  std::vector<Rgba> finish() {
    while (scopes_.size() > 1) close();
    return std::move(scopes_.back().buffer);
  }

 private:
  // Translates a record into boxes, in the order they are blended. The same slots change meaning
  // with the kind: r[16] is a border width for some, half a line's thickness for kind 5 and one of
  // two compared values for kind 11, while the uv slots hold a colour for kind 4.
  static std::vector<Draw> draws(const Record& r, std::span<const IconKey> icons) {
    const float x = r[0], y = r[1], w = r[2], h = r[3], x1 = x + w, y1 = y + h;
    const Rgba fill = quad(r, 8), border = quad(r, 12), uv = quad(r, 20);
    const float bw = r[16], kind = r[17];
    const Box whole{x, y, x1, y1}, inset{x + bw, y + bw, x1 - bw, y1 - bw};
    std::vector<Draw> out;
    if (kind == 0) {
      out.push_back({.outer = whole, .color = fill});
      if (bw > 0) out.push_back({.ring = true, .inner = inset, .outer = whole, .color = border});
    } else if (kind == 4) {
      if (bw > 0) {
        out.push_back({.ring = true, .inner = inset, .gradient = true, .end_color = uv, .outer = whole, .color = border});
      } else {
        out.push_back({.gradient = true, .end_color = uv, .outer = whole, .color = fill});
      }
    } else if (kind == 2) {
      Box box = whole;
      uint32_t key[3];
      // Copies the bits because icon keys are matched by bit pattern, not by float equality.
      std::memcpy(&key[0], &r[20], 4);
      std::memcpy(&key[1], &r[21], 4);
      std::memcpy(&key[2], &r[18], 4);
      const bool icon = std::any_of(icons.begin(), icons.end(),
                                    [&](const IconKey& k) { return k[0] == key[0] && k[1] == key[1] && k[2] == key[2]; });
      // Trims w / r[22] from each side: a width of 20 with r[22] = 10 loses 2 left and right. At 2
      // or below nothing would be left of the box, hence the test.
      if (icon && r[22] > 2 && r[23] > 2) {
        const float dx = w / r[22], dy = h / r[23];
        box = {x + dx, y + dy, x1 - dx, y1 - dy};
      }
      out.push_back({.outer = box, .weight = 0.35f, .color = fill});
    } else if (kind == 11) {
      // The difference of the two values modulo 2, capped at 1: 2.5 and 0.25 give |0.5 - 0.25| =
      // 0.25.
      const float weight = std::min(1.0f, std::abs(std::fmod(r[19], 2.0f) - std::fmod(r[16], 2.0f)));
      Rgba avg;
      for (size_t c = 0; c < 4; ++c) avg[c] = (fill[c] + border[c]) / 2;
      out.push_back({.outer = whole, .weight = weight, .color = avg});
    } else if (kind == 10) {
      out.push_back({.ring = true, .inner = inset, .gradient = true, .end_color = border, .outer = whole, .weight = 0.5f,
                     .color = fill});
    } else if (kind == 5) {
      const float ax = r[4], ay = r[5], bx = r[6], by = r[7], hw = bw;
      const float len = std::hypot(bx - ax, by - ay);
      const Box box{std::min(ax, bx) - hw, std::min(ay, by) - hw, std::max(ax, bx) + hw, std::max(ay, by) + hw};
      // The stroke's share of its bounding box. From (0,0) to (30,40) with hw = 1, it is 52 × 2 =
      // 104 out of 32 × 42 = 1344, about 0.08; a horizontal line gets 1. The floor of 0.001
      // prevents division by zero.
      const float weight =
          std::min(1.0f, (2 * hw + len) * 2 * hw / std::max((box[2] - box[0]) * (box[3] - box[1]), 0.001f));
      out.push_back({.outer = box, .weight = weight, .color = fill});
    } else if (kind == 6) {
      const Box box{std::min({r[4], r[6], r[20]}), std::min({r[5], r[7], r[21]}), std::max({r[4], r[6], r[20]}),
                    std::max({r[5], r[7], r[21]})};
      // A triangle covers at most half of its bounding box.
      out.push_back({.outer = box, .weight = 0.5f, .color = fill});
    } else if (kind == 7) {
      const float a = fill[3];
      out.push_back({.outer = whole, .color = {0.5f * a, 0.5f * a, 0.5f * a, a}});
    } else if (kind == 1) {
      const float s = std::max(r[18], 0.5f);
      // Three boxes, shrunk, exact and grown by `s`, at a third of the weight each, so the colour
      // thins out in steps towards the edge.
      const Box boxes[3] = {{x + s, y + s, x1 - s, y1 - s}, whole, {x - s, y - s, x1 + s, y1 + s}};
      const Box hole{x + uv[0], y + uv[1], x + uv[0] + uv[2], y + uv[1] + uv[3]};
      const Box band{x + uv[0], y + uv[1], x - uv[2], y + uv[3]};
      for (const Box& b : boxes) {
        Draw d{.outer = b, .weight = 0.33333334f, .color = fill};
        // The sign of uv[2] picks the shape: positive cuts `hole` out, negative keeps only what
        // lies inside `band`, and zero paints the boxes whole. In a band, -uv[2] is the right edge
        // measured from x: x = 100 with uv[0] = 10 and uv[2] = -60 spans 110 to 160.
        if (uv[2] > 0) {
          d.ring = true;
          d.inner = hole;
        } else if (uv[2] < 0) {
          d.outer = {std::max(b[0], band[0]), std::max(b[1], band[1]), std::min(b[2], band[2]), std::min(b[3], band[3])};
        }
        out.push_back(d);
      }
    }
    return out;
  }

  void paint_draw(const Draw& d, const Box& clip) {
    // The negated comparisons here and below also drop NaN values.
    if (!(d.weight > 0) || !(d.color[3] > 0.0001f)) return;
    const Box x = intersect(d.outer, clip);
    if (!(x[2] > x[0]) || !(x[3] > x[1])) return;
    const size_t c0 = first_cell(x[0]), c1 = end_cell(x[2], cols_);
    const size_t r0 = first_cell(x[1]), r1 = end_cell(x[3], rows_);
    if (c0 >= c1 || r0 >= r1) return;
    // The hole is cut to the visible box first; otherwise the part of it outside the clip would be
    // subtracted from coverage that was never counted.
    Box inner = d.ring ? intersect(d.inner, x) : Box{};
    auto& buffer = scopes_.back().buffer;
    for (size_t row = r0; row < r1; ++row) {
      const float top = float(row) * side_, bottom = float(row + 1) * side_;
      Rgba color = d.color;
      if (d.gradient) {
        // Measured from the cell row's centre against the unclipped box, so clipping does not
        // shift the colours. For a box from 0 to 48 and cells of 12, row 1 has its centre at 18
        // and t = 0.375.
        const float t = std::clamp(((top + bottom) / 2 - d.outer[1]) / std::max(d.outer[3] - d.outer[1], 0.001f), 0.0f, 1.0f);
        for (size_t c = 0; c < 4; ++c) color[c] = d.color[c] + t * (d.end_color[c] - d.color[c]);
      }
      const float row_x = std::max(0.0f, std::min(bottom, x[3]) - std::max(top, x[1]));
      const float row_in = d.ring ? std::max(0.0f, std::min(bottom, inner[3]) - std::max(top, inner[1])) : 0.0f;
      for (size_t col = c0; col < c1; ++col) {
        const float left = float(col) * side_, right = float(col + 1) * side_;
        float coverage = std::max(0.0f, std::min(right, x[2]) - std::max(left, x[0])) * row_x;
        if (d.ring) coverage -= std::max(0.0f, std::min(right, inner[2]) - std::max(left, inner[0])) * row_in;
        // The covered share of the cell times the weight: 6 × 12 pixels of a 12 × 12 cell at
        // weight 0.35 gives 0.175.
        const float p = std::clamp(coverage / area_, 0.0f, 1.0f) * d.weight;
        if (!(p > 0)) continue;
        Rgba s;
        for (size_t c = 0; c < 4; ++c) s[c] = p * color[c];
        over(buffer[row * cols_ + col], s);
      }
    }
  }

  size_t first_cell(float v) const {
    const float q = std::floor(v / side_);
    // Negative and NaN positions start at cell 0; the cap keeps the conversion to size_t in range.
    return q > 0 ? size_t(std::min(q, 1e18f)) : 0;
  }
  static size_t end_cell_of(float q, size_t limit) { return q > 0 ? size_t(std::min(q, float(limit))) : 0; }
  // The integer min is needed as well, because float(limit) can round up past a large limit.
  size_t end_cell(float v, size_t limit) const { return std::min(limit, end_cell_of(std::ceil(v / side_), limit)); }

  size_t cols_, rows_;
  // `area_` is initialised from `side_`, so `side_` must stay declared before it.
  float side_, area_;
  std::vector<Scope> scopes_;
};

// 0.5 becomes 4096; the clamp limits the representable range to just under ±4.
int16_t quantise(float v) { return int16_t(std::clamp(std::round(v * 8192.0f), -32767.0f, 32767.0f)); }

}  // namespace

Grid Grid::make(std::span<const std::array<float, 4>> buffer, size_t cols, size_t rows) {
  Grid g;
  g.cols = cols;
  g.rows = rows;
  g.cells.reserve(buffer.size());
  for (const auto& c : buffer) {
    const auto o = vorn_motion::value::linear_to_oklab(c[0], c[1], c[2]);
    g.cells.push_back({quantise(o.l), quantise(o.a), quantise(o.b)});
  }
  return g;
}

color::Color Grid::color(size_t index) const {
  if (index >= cells.size()) vorn::fatal("raster grid: cell index out of range");
  const auto& c = cells[index];
  const auto rgb = vorn_motion::value::oklab_to_linear(c[0] / 8192.0f, c[1] / 8192.0f, c[2] / 8192.0f);
  // Quantised OKLab can convert back to slightly outside 0 to 1, hence the clamp.
  return {std::clamp(rgb[0], 0.0f, 1.0f), std::clamp(rgb[1], 0.0f, 1.0f), std::clamp(rgb[2], 0.0f, 1.0f), 1.0f};
}

Grid rasterize_with(std::span<const Record> records, std::span<const IconKey> icon_keys, float width, float height,
                    float scale) {
  // The grid size comes from points alone, while the cell side grows with `scale`, so a window has
  // equally many cells at every scale.
  const size_t cols = cell_count(width), rows = cell_count(height);
  Rasterizer r(cols, rows, scale);
  for (const Record& rec : records) {
    const float kind = rec[17];
    if (kind == 8) {
      r.open(rec);
    } else if (kind == 9) {
      r.close();
    } else if (kind == 0 || kind == 1 || kind == 2 || kind == 4 || kind == 5 || kind == 6 || kind == 7 || kind == 10 ||
               kind == 11) {
      r.paint(rec, icon_keys);
    }
  }
  const auto buffer = r.finish();
  return Grid::make(buffer, cols, rows);
}

}  // namespace vorn::motion_gate::check::raster
