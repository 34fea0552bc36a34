/*
 * Turns a glyph request into a coverage mask and places it in the atlas. render takes a cached
 * face, reads its outline in pixels, then skews, shifts, dilates, hints, flattens and fills it;
 * rasterize calls render and sorts the outcome into a Rasterized kind. The order matters: orient
 * has to run before dilate, and the hint map is built for an outline that is already dilated.
 * Faces and hint metrics are cached in the object, so a render changes shared state.
 */
#include "vorn/src/text/engine/smoothing/smoothing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "vorn/src/text/engine/path_fill.h"

namespace vorn::text::macos::smoothing {

namespace {

// Drops a point to float precision while keeping it in doubles, so that later steps start from the
// rounded value.
Point f32(Point p) { return {double(float(p.x)), double(float(p.y))}; }
Point add(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point lerp(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }

int point_count(Cmd::Kind k) { return k == Cmd::Close ? 0 : k == Cmd::Quad ? 2 : k == Cmd::Cubic ? 3 : 1; }

template <class F>
void for_each_point(std::vector<Cmd>& cmds, F&& f) {
  for (Cmd& c : cmds) {
    for (int i = 0; i < point_count(c.kind); ++i) f(c.p[i]);
  }
}

// Twice the signed area a cubic from p0 sweeps against the origin (exact).
double cubic_area2(Point p0, Point p1, Point p2, Point p3) {
  return (6 * cross(p0, p1) + 3 * cross(p0, p2) + cross(p0, p3) + 3 * cross(p1, p2) + 3 * cross(p1, p3) +
          6 * cross(p2, p3)) /
         10;
}

struct Cubic {
  Point p0, p1, p2, p3;
};

// De Casteljau's construction: both halves share the point m, so the curve stays joined and keeps
// its shape.
std::pair<Cubic, Cubic> split(const Cubic& c, double t) {
  Point a = lerp(c.p0, c.p1, t), b = lerp(c.p1, c.p2, t), d = lerp(c.p2, c.p3, t);
  Point ab = lerp(a, b, t), bd = lerp(b, d, t);
  Point m = lerp(ab, bd, t);
  return {{c.p0, a, ab, m}, {m, bd, d, c.p3}};
}

// The cubic cut into pieces monotonic along one coordinate (0: x, 1: y).
void split_monotonic(const Cubic& c, int axis, std::vector<Cubic>& out) {
  auto at = [axis](Point p) { return axis == 0 ? p.x : p.y; };
  double a = at(c.p0), b = at(c.p1), cc = at(c.p2), e = at(c.p3);
  // The derivative along the axis, divided by 3, is alpha * t^2 + 2 * beta * t + gamma; its roots
  // are the turning points.
  double alpha = e - a + 3 * (b - cc), beta = a - 2 * b + cc, gamma = b - a;
  double l = beta * beta - alpha * gamma;
  std::vector<double> roots;
  if (l >= 0) {
    if (alpha == 0) {
      if (beta != 0) roots.push_back(-gamma / (2 * beta));
    } else if (beta != 0 || l != 0) {
      // Giving the square root the sign of beta avoids subtracting nearly equal numbers; the
      // second root then comes from gamma / q. The condition above keeps q from being zero.
      double q = -(beta + (beta < 0 ? -1.0 : 1.0) * std::sqrt(l));
      roots.push_back(q / alpha);
      roots.push_back(gamma / q);
    }
  }
  // Roots at the very ends would make empty pieces, and non-finite ones come from a division by a
  // tiny or zero value.
  std::erase_if(roots, [](double t) { return !std::isfinite(t) || t < 1e-10 || t > 0.9999999999; });
  std::sort(roots.begin(), roots.end());
  Cubic rest = c;
  double previous = 0;
  bool any = false;
  for (double t : roots) {
    if (any && t - previous < 1e-12) continue;
    // The root refers to the whole curve but rest starts at previous, so it is rescaled: with
    // roots 0.25 and 0.5 the second cut falls at 0.25 / 0.75, a third of the rest.
    auto [left, right] = split(rest, (t - previous) / (1 - previous));
    out.push_back(left);
    rest = right;
    previous = t;
    any = true;
  }
  out.push_back(rest);
}

void flatten_quad(Point p0, Point c, Point p1, int depth, std::vector<Cmd>& out) {
  double ex = p0.x + p1.x - 2 * c.x, ey = p0.y + p1.y - 2 * c.y;
  // A quadratic strays from its chord by at most a quarter of this second difference, so the limit
  // of 0.8 per axis means 0.2 pixel. The depth test bounds the recursion.
  if ((ex * ex <= 0.6400000000000001 && ey * ey <= 0.6400000000000001) || depth > 22) {
    out.push_back({Cmd::Line, {p1}});
    return;
  }
  Point a = lerp(p0, c, 0.5), b = lerp(c, p1, 0.5), m = lerp(a, b, 0.5);
  flatten_quad(p0, a, m, depth + 1, out);
  flatten_quad(m, b, p1, depth + 1, out);
}

void flatten_cubic(const Cubic& c, int depth, std::vector<Cmd>& out) {
  double ax = c.p0.x + c.p2.x - 2 * c.p1.x, ay = c.p0.y + c.p2.y - 2 * c.p1.y;
  double bx = c.p1.x + c.p3.x - 2 * c.p2.x, by = c.p1.y + c.p3.y - 2 * c.p2.y;
  // The square of 4/15. For a cubic the distance from the chord is at most 3/4 of the larger
  // second difference, which again gives 0.2 pixel per axis.
  constexpr double kLimit = 0.07111111111111111;
  if ((ax * ax <= kLimit && ay * ay <= kLimit && bx * bx <= kLimit && by * by <= kLimit) || depth > 22) {
    out.push_back({Cmd::Line, {c.p3}});
    return;
  }
  auto [l, r] = split(c, 0.5);
  flatten_cubic(l, depth + 1, out);
  flatten_cubic(r, depth + 1, out);
}

}  // namespace

uint8_t ink_of(const vorn::color::Color& c) {
  double l = 0.2126 * double(c.r) + 0.7152 * double(c.g) + 0.0722 * double(c.b);
  double ink = std::round(4 * l);
  // Catches zero, negative and NaN results before the conversion to an integer. As examples, a
  // grey of 0.5 gives 2, and 0.1 gives 0.4, which rounds to 0.
  if (!(ink > 0)) return 0;
  return uint8_t(std::min(ink, 4.0));
}

// Makes the total signed area non-negative, counter-clockwise with y up, which is the direction
// dilate takes as outward. The sum covers the whole glyph and all contours are reversed together,
// so holes keep running against their outer shapes.
void orient(std::vector<Cmd>& cmds) {
  double area = 0;
  Point cur, start;
  bool open = false;
  auto close = [&] {
    // A contour counts as closed even without a Close, so the edge back to its start is added
    // here.
    if (open) area += cross(cur, start);
    open = false;
  };
  for (const Cmd& c : cmds) {
    switch (c.kind) {
      case Cmd::Move: close(); cur = start = c.p[0]; open = true; break;
      case Cmd::Line: area += cross(cur, c.p[0]); cur = c.p[0]; break;
      case Cmd::Quad: {
        // Raises the quadratic to the equivalent cubic, whose control points lie two thirds of the
        // way to the quadratic's.
        Point c1 = lerp(cur, c.p[0], 2.0 / 3), c2 = lerp(c.p[1], c.p[0], 2.0 / 3);
        area += cubic_area2(cur, c1, c2, c.p[1]);
        cur = c.p[1];
        break;
      }
      case Cmd::Cubic: area += cubic_area2(cur, c.p[0], c.p[1], c.p[2]); cur = c.p[2]; break;
      case Cmd::Close: close(); cur = start; break;
    }
  }
  close();
  if (!(area < 0)) return;

  // Reverse every contour: start at its last point and run through its segments backwards.
  std::vector<Cmd> out;
  out.reserve(cmds.size() + 4);
  std::vector<std::pair<Point, Cmd>> segments;  // (start point, segment)
  auto flush = [&] {
    if (segments.empty()) return;
    // The segments A to B to C come out as a move to C, then lines to B and A. A contour with a
    // move and no segments is dropped.
    out.push_back({Cmd::Move, {segments.back().second.end()}});
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
      const auto& [from, s] = *it;
      if (s.kind == Cmd::Line) out.push_back({Cmd::Line, {from}});
      else if (s.kind == Cmd::Quad) out.push_back({Cmd::Quad, {s.p[0], from}});
      else out.push_back({Cmd::Cubic, {s.p[1], s.p[0], from}});
    }
    out.push_back({Cmd::Close, {}});
    segments.clear();
  };
  for (const Cmd& c : cmds) {
    switch (c.kind) {
      case Cmd::Move: flush(); cur = start = c.p[0]; break;
      case Cmd::Close: flush(); cur = start; break;
      default: segments.push_back({cur, c}); cur = c.end(); break;
    }
  }
  flush();
  cmds = std::move(out);
}

// Shifts each segment by an offset chosen from its direction and joins the shifted segments with
// lines. With d = 0.2, a counter-clockwise square from 0 to 10 ends up spanning -0.2 to 10.2 in x
// and 0 to 10.4 in y: sides move out by d, the top rises by 2d and the bottom stays on the
// baseline.
std::vector<Cmd> dilate(const std::vector<Cmd>& cmds, float amount) {
  const double d = amount;
  std::vector<Cmd> out;
  out.reserve(cmds.size() * 2 + 4);
  Point cur, start;
  bool open = false, first = true;
  auto segment = [&](Cmd c) {
    Point e = c.end();
    // The direction is judged in float, so a difference too small for a float counts as none.
    float dx = float(e.x - cur.x), dy = float(e.y - cur.y);
    double sx = dx > 0 ? -1 : dx < 0 ? 1 : 0;
    double sy = dy > 0 ? 1 : dy < 0 ? -1 : 0;
    Point o{d * sy, d * sx + d};
    out.push_back({first ? Cmd::Move : Cmd::Line, {add(cur, o)}});
    first = false;
    for (int i = 0; i < point_count(c.kind); ++i) c.p[i] = add(c.p[i], o);
    out.push_back(c);
    // The unshifted end is kept, since the next segment gets an offset of its own.
    cur = f32(e);
  };
  auto cubic = [&](Cubic whole) {
    std::vector<Cubic> by_x, pieces;
    // Cutting in x and then in y leaves pieces that do not turn back on either axis, so one offset
    // suits a whole piece.
    split_monotonic(whole, 0, by_x);
    for (const Cubic& piece : by_x) split_monotonic(piece, 1, pieces);
    for (const Cubic& piece : pieces) segment({Cmd::Cubic, {piece.p1, piece.p2, piece.p3}});
  };
  auto close = [&] {
    if (!open) return;
    // The closing edge is written out because it needs shifting like the others.
    segment({Cmd::Line, {start}});
    out.push_back({Cmd::Close, {}});
    open = false;
  };
  for (const Cmd& c : cmds) {
    switch (c.kind) {
      case Cmd::Move:
        close();
        cur = start = f32(c.p[0]);
        open = true;
        first = true;
        break;
      case Cmd::Line: segment(c); break;
      case Cmd::Quad: {
        Point q = c.p[0], e = c.p[1];
        cubic({cur, {cur.x / 3 + 2 * q.x / 3, cur.y / 3 + 2 * q.y / 3}, {2 * q.x / 3 + e.x / 3, 2 * q.y / 3 + e.y / 3}, e});
        break;
      }
      case Cmd::Cubic: cubic({cur, c.p[0], c.p[1], c.p[2]}); break;
      case Cmd::Close: close(); break;
    }
  }
  close();
  return out;
}

std::vector<Cmd> flatten(const std::vector<Cmd>& cmds) {
  std::vector<Cmd> out;
  out.reserve(cmds.size() * 4);
  Point cur;
  for (Cmd c : cmds) {
    // Rounding comes before the flatness tests, so subdivision works on the same points that are
    // stored in cur.
    for (int i = 0; i < point_count(c.kind); ++i) c.p[i] = f32(c.p[i]);
    switch (c.kind) {
      case Cmd::Quad: flatten_quad(cur, c.p[0], c.p[1], 0, out); break;
      case Cmd::Cubic: flatten_cubic({cur, c.p[0], c.p[1], c.p[2]}, 0, out); break;
      default: out.push_back(c); break;
    }
    if (c.kind != Cmd::Close) cur = c.end();
  }
  return out;
}

Smoothing::Smoothing() = default;
Smoothing::~Smoothing() = default;

void Smoothing::set_inks(const vorn::color::Color& default_color,
                         std::span<const std::optional<vorn::color::Color>> spans) {
  uint8_t base = ink_of(default_color);
  // Replaces the old list, so the spans given next start again at index 1.
  inks.assign(1, base);
  for (const auto& s : spans) inks.push_back(s ? ink_of(*s) : base);
}

FontFace* Smoothing::face(const sys::font_collection::FontBytes& data, uint64_t font, uint32_t index) {
  FaceKey key{font, index};
  auto it = faces_.find(key);
  // A failed open is cached as null and not tried again. On a hit the data argument is ignored, so
  // font and index must identify the bytes. The returned pointer is owned by the map but stays
  // valid when the map grows, as the face sits behind a unique_ptr.
  if (it == faces_.end()) it = faces_.emplace(key, FontFace::open(data, index)).first;
  return it->second.get();
}

std::optional<MaskOut> Smoothing::render(const GlyphRequest& r) {
  FontFace* font = face(r.data, r.font, r.index);
  if (!font) return std::nullopt;
  // One cached face serves all coordinates of a font, so they have to be set again before each
  // outline is read.
  font->set_coords(r.coords);
  double upem = font->units_per_em();
  // An empty MaskOut means nothing to draw, while nullopt means the face could not be opened;
  // rasterize reports the two differently.
  if (upem <= 0) return MaskOut{};
  auto outline = font->outline(r.glyph, double(r.size) / upem);
  if (!outline || outline->empty()) return MaskOut{};
  std::vector<Cmd> cmds = std::move(*outline);

  if (r.skew != 0) {
    double t = std::tan(double(r.skew) * std::numbers::pi / 180);
    // Shear grows with height above the baseline: at 14 degrees a point at y = 10 moves right by
    // about 2.5 pixels.
    for_each_point(cmds, [&](Point& p) { p.x += p.y * t; });
  }
  std::optional<hint::HintMetrics> metrics;
  if (hint && r.skew == 0 && r.size >= 7 && r.size <= 18 && r.size == std::floor(r.size)) {
    HintKey key{r.font, r.index, r.coords_key};
    auto it = hint_metrics_.find(key);
    if (it == hint_metrics_.end()) {
      // Caps the cache by emptying it whole at 256 entries. Fonts without metrics are stored as
      // nullopt, so they are not measured again each time.
      if (hint_metrics_.size() >= 256) hint_metrics_.clear();
      it = hint_metrics_.emplace(key, hint::truetype_metrics(*font, r.coords)).first;
    }
    metrics = it->second;
  }
  if (r.x_offset != 0) for_each_point(cmds, [&](Point& p) { p.x += r.x_offset; });
  if (dilate) {
    orient(cmds);
    // The namespace has to be spelled out, because inside the class the plain name means the bool
    // member.
    cmds = smoothing::dilate(cmds, float(r.dilation));
  }
  if (metrics) {
    // The map gets the same dilation that was applied to the outline, or 0 when dilating is off,
    // since its breakpoints depend on it.
    if (auto map = hint::autohint(*metrics, r.size, dilate ? r.dilation : 0))
      for_each_point(cmds, [&](Point& p) { p.y = map->apply(p.y); });
  }
  // The filler takes straight edges; flattening also rounds points to f32 first.
  cmds = smoothing::flatten(cmds);
  // Applied after hinting, which measures from the unshifted baseline. With y up, subtracting
  // moves the glyph down.
  if (r.y_offset != 0) for_each_point(cmds, [&](Point& p) { p.y -= r.y_offset; });

  std::vector<std::vector<path_fill::Point>> polygons;
  for (const Cmd& c : cmds) {
    if (c.kind == Cmd::Move) polygons.emplace_back();
    if ((c.kind == Cmd::Move || c.kind == Cmd::Line) && !polygons.empty())
      polygons.back().push_back({float(c.p[0].x), float(c.p[0].y)});
  }
  path_fill::Mask m = path_fill::fill(polygons);
  return MaskOut{m.left, m.top, m.width, m.height, std::move(m.coverage)};
}

Rasterized Smoothing::rasterize(const GlyphRequest& request, atlas::Atlas& atlas) {
  calls_ += 1;
  std::optional<MaskOut> mask = render(request);
  if (!mask) return {Rasterized::Failed, {}};
  // Also true for an empty coverage vector, so a blank glyph never takes atlas space.
  bool blank = std::all_of(mask->coverage.begin(), mask->coverage.end(), [](uint8_t b) { return b == 0; });
  if (mask->width == 0 || mask->height == 0 || blank) return {Rasterized::Empty, {}};
  auto placed = atlas.put(mask->width, mask->height, mask->coverage, mask->left, mask->top);
  if (!placed) return {Rasterized::NotPlaced, {}};
  return {Rasterized::Placed, *placed};
}

}  // namespace vorn::text::macos::smoothing
