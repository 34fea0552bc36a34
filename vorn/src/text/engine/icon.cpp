/*
 * Rasterises a small subset of SVG into an 8-bit coverage mask and places it in the glyph atlas.
 * icon_coverage walks the source tag by tag, turns each shape into path data, flattens that into
 * polylines in pixels, and fills the outline, the stroke or both into a scratch mask that is
 * merged into the result. Strokes are built as many simple overlapping polygons and filled with
 * the non-zero rule, which is why their orientation matters. rasterize_icon adds the border and
 * reports whether the icon was placed, empty or failed.
 */
#include "vorn/src/text/engine/icon.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include "vorn/src/text/engine/path_fill.h"
#include "vorn/src/text/engine/svg_path.h"

namespace vorn::text::icon {

namespace {

using path_fill::Point;

bool ascii_space(char c) { return c == ' ' || (c >= 9 && c <= 13); }

// Whether the bytes before `at` end with a white-space character (ASCII or Unicode).
bool space_before(std::string_view s, size_t at) {
  // A name at the very start of a tag is the element name, not an attribute.
  if (at == 0) return false;
  if (ascii_space(s[at - 1])) return true;
  auto ends_with = [&](std::string_view seq) { return at >= seq.size() && s.substr(at - seq.size(), seq.size()) == seq; };
  if (ends_with("\xC2\x85") || ends_with("\xC2\xA0") || ends_with("\xE1\x9A\x80") || ends_with("\xE2\x80\xA8") ||
      ends_with("\xE2\x80\xA9") || ends_with("\xE2\x80\xAF") || ends_with("\xE2\x81\x9F") || ends_with("\xE3\x80\x80"))
    return true;
  // This range is U+2000 to U+200A, the run of typographic spaces.
  if (at >= 3 && uint8_t(s[at - 3]) == 0xE2 && uint8_t(s[at - 2]) == 0x80 && uint8_t(s[at - 1]) >= 0x80 &&
      uint8_t(s[at - 1]) <= 0x8A)
    return true;
  return false;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

// The whole string must be a finite number. strtof skips leading white space but stops at trailing
// characters, so "5 " gives no value unless the caller trims it first. The copy supplies the
// terminating null that strtof needs.
std::optional<float> parse_float(std::string_view s) {
  std::string text(s);
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  float v = std::strtof(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Numeric attributes: trailing "px" removed, unparsable or missing values read as 0.
float number(std::string_view tag, std::string_view name) {
  auto v = attr(tag, name);
  if (!v) return 0;
  std::string_view s = *v;
  while (s.ends_with("px")) s.remove_suffix(2);
  return parse_float(s).value_or(0);
}

// The shortest text that reads back as the same float, so a value loses nothing on its way through
// path data.
std::string shortest(float v) { return fmt::format("{}", v); }

// Path data of one shape element; none for elements that draw nothing here.
std::optional<std::string> path_data(std::string_view name, std::string_view tag) {
  if (name == "path") {
    auto d = attr(tag, "d");
    // A path without data yields an empty string rather than none.
    return d ? std::string(*d) : std::string();
  }
  if (name == "rect") {
    float x = number(tag, "x"), y = number(tag, "y"), w = number(tag, "width"), h = number(tag, "height");
    // The radius is limited to half of each side so the straight edges cannot become negative:
    // width 10, height 4 and rx 3 give r = 2, with horizontal edges of 6 and vertical edges of 0.
    float r = std::min({number(tag, "rx"), w / 2, h / 2});
    if (r <= 0) return fmt::format("M{} {}h{}v{}h{}Z", shortest(x), shortest(y), shortest(w), shortest(h), shortest(-w));
    std::string r_ = shortest(r);
    return fmt::format("M{} {}h{}a{} {} 0 0 1 {} {}v{}a{} {} 0 0 1 {} {}h{}a{} {} 0 0 1 {} {}v{}a{} {} 0 0 1 {} {}Z",
                       shortest(x + r), shortest(y), shortest(w - 2 * r), r_, r_, r_, r_, shortest(h - 2 * r), r_,
                       r_, shortest(-r), r_, shortest(-(w - 2 * r)), r_, r_, shortest(-r), shortest(-r),
                       shortest(-(h - 2 * r)), r_, r_, r_, shortest(-r));
  }
  if (name == "circle" || name == "ellipse") {
    float cx = number(tag, "cx"), cy = number(tag, "cy");
    float rx = name == "circle" ? number(tag, "r") : number(tag, "rx");
    float ry = name == "circle" ? rx : number(tag, "ry");
    // Two half arcs are needed because an arc that ends where it starts draws nothing. With cx =
    // 12 and rx = 10 the path starts at x = 2, goes 20 right and then 20 back.
    return fmt::format("M{} {}a{} {} 0 1 0 {} 0a{} {} 0 1 0 {} 0Z", shortest(cx - rx), shortest(cy), shortest(rx),
                       shortest(ry), shortest(2 * rx), shortest(rx), shortest(ry), shortest(-2 * rx));
  }
  if (name == "line") {
    return fmt::format("M{} {}L{} {}", shortest(number(tag, "x1")), shortest(number(tag, "y1")),
                       shortest(number(tag, "x2")), shortest(number(tag, "y2")));
  }
  return std::nullopt;
}

// Curves and round pieces become chords that stay within this many pixels of the true outline,
// at every size.
constexpr double kTolerance = 0.01;

// Chords for one curve: over a parameter step h a chord strays at most h^2 / 8 times the largest
// second derivative, which the control points bound (2 |p0 - 2 p1 + p2| for a quadratic,
// 6 max(|p0 - 2 p1 + p2|, |p1 - 2 p2 + p3|) for a cubic).
int curve_segments(Point p0, Point p1, Point p2, Point p3, bool cubic) {
  auto second = [](Point a, Point b, Point c) { return std::hypot(double(a.x) - 2.0 * b.x + c.x, double(a.y) - 2.0 * b.y + c.y); };
  const double bend = cubic ? 6 * std::max(second(p0, p1, p2), second(p1, p2, p3)) : 2 * second(p0, p1, p2);
  // Solves the bound above for the chord count. A quadratic through (0,0), (5,10), (10,0) has a
  // bend of 40, and sqrt(40 / 0.08) = 22.4 rounds up to 23 chords.
  const double n = std::ceil(std::sqrt(bend / (8 * kTolerance)));
  // The limit is tested on the double, since converting one too large for int is undefined. A
  // straight curve has no bend and still gets one chord.
  return n >= 1024 ? 1024 : std::max(1, int(n));
}

// Chords for a full circle of radius r: each chord of half-angle t strays r (1 - cos t).
int circle_segments(float r) {
  // Below the tolerance the acos argument could leave its range; the negated test also catches
  // NaN.
  if (!(r > kTolerance)) return 8;
  // For r = 10 this is pi / acos(0.999) = 70.2, so 71 chords.
  const double n = std::ceil(std::numbers::pi / std::acos(1 - kTolerance / r));
  return n >= 1024 ? 1024 : std::max(8, int(n));
}

// One polyline in pixels. A closed one joins its last point to the first without needing that
// point repeated.
struct Subpath {
  std::vector<Point> points;
  bool closed = false;
};

// Path commands scaled and flattened into polylines.
std::vector<Subpath> flatten(const std::vector<svg_path::Command>& cmds, float scale) {
  std::vector<Subpath> out;
  Point cur{0, 0};
  // Points are scaled before curves are split, so the tolerance is measured in output pixels.
  auto s = [scale](svg_path::Point p) { return Point{p.x * scale, p.y * scale}; };
  auto ensure = [&] {
    // A drawing command with no move before it starts from the current point, initially the
    // origin.
    if (out.empty()) out.push_back({{cur}, false});
  };
  for (const auto& c : cmds) {
    switch (c.kind) {
      case svg_path::Command::MoveTo:
        cur = s(c.p[0]);
        out.push_back({{cur}, false});
        break;
      case svg_path::Command::LineTo:
        ensure();
        cur = s(c.p[0]);
        out.back().points.push_back(cur);
        break;
      case svg_path::Command::QuadTo:
      case svg_path::Command::CubicTo: {
        ensure();
        bool cubic = c.kind == svg_path::Command::CubicTo;
        // A quadratic repeats its end point as p3, so the current point can be taken from p3 in
        // both cases.
        Point p0 = cur, p1 = s(c.p[0]), p2 = s(c.p[1]), p3 = cubic ? s(c.p[2]) : p2;
        const int n = curve_segments(p0, p1, p2, p3, cubic);
        for (int i = 1; i <= n; ++i) {
          float t = float(i) / float(n), u = 1 - t;
          Point p = cubic ? Point{u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                                  u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y}
                          : Point{u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x, u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y};
          out.back().points.push_back(p);
        }
        cur = p3;
        break;
      }
      case svg_path::Command::Close:
        if (!out.empty()) {
          out.back().closed = true;
          cur = out.back().points.front();
          // Commands after a close may continue without a move, from the point where the closed
          // subpath began.
          out.push_back({{cur}, false});
        }
        break;
    }
  }
  // Removes bare moves and the unused starts left by a close. A closed single point stays, because
  // stroke can draw it as a dot.
  std::erase_if(out, [](const Subpath& p) { return p.points.size() < 2 && !p.closed; });
  return out;
}

// Twice the enclosed area by the shoelace sum; add_piece uses only its sign.
double signed_area(const std::vector<Point>& poly) {
  double a = 0;
  for (size_t i = 0; i < poly.size(); ++i) {
    const Point& p = poly[i];
    const Point& q = poly[(i + 1) % poly.size()];
    a += double(p.x) * q.y - double(q.x) * p.y;
  }
  return a;
}

// Every stroke piece is given one orientation so that overlaps add up instead of cancelling.
void add_piece(std::vector<std::vector<Point>>& out, std::vector<Point> poly) {
  if (signed_area(poly) < 0) std::reverse(poly.begin(), poly.end());
  out.push_back(std::move(poly));
}

void add_disc(std::vector<std::vector<Point>>& out, Point c, float r) {
  std::vector<Point> poly;
  const int n = circle_segments(r);
  for (int i = 0; i < n; ++i) {
    double a = 2 * std::numbers::pi * i / n;
    poly.push_back({c.x + float(r * std::cos(a)), c.y + float(r * std::sin(a))});
  }
  add_piece(out, std::move(poly));
}

enum class Cap { Butt, Round, Square };
enum class Join { Miter, Round, Bevel };

// Returns separate polygons for segments, joins and caps, which overlap freely and are meant for a
// non-zero fill. Width is in pixels, and a width that is not positive yields nothing.
std::vector<std::vector<Point>> stroke(const std::vector<Subpath>& paths, float width, Cap cap, Join join) {
  std::vector<std::vector<Point>> out;
  const float hw = width / 2;
  if (!(hw > 0)) return out;
  for (const Subpath& sp : paths) {
    std::vector<Point> pts;
    for (Point p : sp.points) {
      // Repeated points would make a segment of length zero, and dir divides by the length.
      if (pts.empty() || pts.back().x != p.x || pts.back().y != p.y) pts.push_back(p);
    }
    // An explicit return to the start would likewise give the closing segment zero length.
    if (sp.closed && pts.size() > 1 && pts.front().x == pts.back().x && pts.front().y == pts.back().y) pts.pop_back();
    // A path reduced to one point has no direction, so only round and square caps leave a mark,
    // the square being axis-aligned.
    if (pts.size() == 1) {
      if (cap == Cap::Round) add_disc(out, pts[0], hw);
      else if (cap == Cap::Square) add_piece(out, {{pts[0].x - hw, pts[0].y - hw}, {pts[0].x + hw, pts[0].y - hw},
                                                   {pts[0].x + hw, pts[0].y + hw}, {pts[0].x - hw, pts[0].y + hw}});
      continue;
    }
    const size_t n = pts.size();
    // A closed path has one more segment, from the last point back to the first. flatten gives
    // each subpath at least one point, so n - 1 does not wrap.
    const size_t segments = sp.closed ? n : n - 1;
    auto dir = [&](size_t i) {
      Point a = pts[i % n], b = pts[(i + 1) % n];
      float len = std::hypot(b.x - a.x, b.y - a.y);
      return Point{(b.x - a.x) / len, (b.y - a.y) / len};
    };
    for (size_t i = 0; i < segments; ++i) {
      Point a = pts[i % n], b = pts[(i + 1) % n], d = dir(i);
      if (!sp.closed && cap == Cap::Square) {
        // A square cap lengthens the end segments by half the width: (0,0) to (10,0) at width 2
        // covers x from -1 to 11.
        if (i == 0) a = {a.x - d.x * hw, a.y - d.y * hw};
        if (i + 1 == segments) b = {b.x + d.x * hw, b.y + d.y * hw};
      }
      Point nrm{-d.y * hw, d.x * hw};
      add_piece(out, {{a.x + nrm.x, a.y + nrm.y}, {b.x + nrm.x, b.y + nrm.y}, {b.x - nrm.x, b.y - nrm.y},
                      {a.x - nrm.x, a.y - nrm.y}});
    }
    // Joins at interior vertices (every vertex of a closed path).
    for (size_t v = sp.closed ? 0 : 1; v < (sp.closed ? n : n - 1); ++v) {
      Point p = pts[v];
      // d0 arrives at the vertex and d1 leaves it; at vertex 0 of a closed path d0 is the closing
      // segment.
      Point d0 = dir((v + n - 1) % n), d1 = dir(v);
      if (join == Join::Round) {
        add_disc(out, p, hw);
        continue;
      }
      float turn = d0.x * d1.y - d0.y * d1.x;
      // Going straight on or exactly back leaves no wedge to fill.
      if (turn == 0) continue;
      // Picks the outer side of the turn, where the segment quads leave a gap. For d0 = (1,0) and
      // d1 = (0,1) the turn is 1, and the normals become (0,-1) and (1,0).
      float s = turn > 0 ? -1.0f : 1.0f;
      Point n0{-d0.y * s, d0.x * s}, n1{-d1.y * s, d1.x * s};
      Point e0{p.x + n0.x * hw, p.y + n0.y * hw}, e1{p.x + n1.x * hw, p.y + n1.y * hw};
      Point m{n0.x + n1.x, n0.y + n1.y};
      float mlen = std::hypot(m.x, m.y);
      // The sum of two unit normals has length 2 cos(half the turn), so 1 / cos_half is the miter
      // length over the stroke width. Beyond the limit of 4 the join falls back to a bevel. A
      // right-angle turn gives 1.41, and its tip lies hw out along both normals.
      float cos_half = mlen / 2;
      if (join == Join::Miter && cos_half > 0 && 1 / cos_half <= 4) {
        float reach = hw / cos_half / mlen;
        add_piece(out, {p, e0, {p.x + m.x * reach, p.y + m.y * reach}, e1});
      } else {
        add_piece(out, {p, e0, e1});
      }
    }
    if (!sp.closed && cap == Cap::Round) {
      add_disc(out, pts.front(), hw);
      add_disc(out, pts.back(), hw);
    }
  }
  return out;
}

// A missing or unparsable value gives the fallback unclamped; a parsed one is limited to 0..1.
float unit(std::optional<std::string_view> v, float fallback) {
  if (!v) return fallback;
  auto f = parse_float(trim(*v));
  return f ? std::clamp(*f, 0.0f, 1.0f) : fallback;
}

// Combines as a union, so overlapping shapes never exceed full coverage: 128 over 128 gives 128 +
// 128 - 64 = 192. The scratch mask must be at least as long as the coverage.
void merge(std::vector<uint8_t>& coverage, const std::vector<uint8_t>& scratch, float alpha) {
  for (size_t i = 0; i < coverage.size(); ++i) {
    int t = std::clamp(int(std::round(float(scratch[i]) * alpha)), 0, 255);
    int c = coverage[i];
    coverage[i] = uint8_t(std::min(255, t + c - (t * c) / 255));
  }
}

}  // namespace

// Accepts only name="value" with double quotes and no space around the equals sign. The returned
// view points into the tag and lives no longer than its text.
std::optional<std::string_view> attr(std::string_view tag, std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
    size_t after = at + name.size();
    // Rejects partial matches and searches on: "x" inside rx="2" has no space before it, and
    // "stroke" in stroke-width="2" is not followed by the equals sign.
    if (!space_before(tag, at) || after + 1 >= tag.size() + 1 || tag.substr(after, 2) != "=\"") continue;
    size_t open = after + 2;
    size_t close = tag.find('"', open);
    if (close == std::string_view::npos) return std::nullopt;  // unclosed: no value, never past the tag
    return tag.substr(open, close - open);
  }
  return std::nullopt;
}

// The result holds size x size bytes, row by row. A zero size or a view that is not positive gives
// it back blank, which also keeps the scale division valid.
std::vector<uint8_t> icon_coverage(const Icon& icon, uint32_t size) {
  std::vector<uint8_t> coverage(size_t(size) * size, 0);
  if (size == 0 || !(icon.view > 0)) return coverage;
  const float scale = float(size) / icon.view;
  std::vector<uint8_t> scratch;
  std::string_view rest = icon.source;
  while (!rest.empty()) {
    size_t end = rest.find('>');
    std::string_view piece = trim(rest.substr(0, end));
    // Text without a closing bracket is taken as the last piece, which ends the loop.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (piece.empty() || piece.starts_with("</")) continue;
    while (!piece.empty() && piece.front() == '<') piece.remove_prefix(1);
    size_t name_end = 0;
    while (name_end < piece.size() && !ascii_space(piece[name_end])) ++name_end;
    std::string_view name = piece.substr(0, name_end);
    // A tag without attributes, such as <path/>, keeps its slash in the name.
    if (name.ends_with("/")) name.remove_suffix(1);
    auto data = path_data(name, piece);
    if (!data) continue;
    std::vector<Subpath> paths = flatten(svg_path::parse(*data), scale);

    auto stroke_value = attr(piece, "stroke");
    auto fill_value = attr(piece, "fill");
    bool stroked = stroke_value && *stroke_value != "none";
    // An explicit fill decides; without one a shape is filled only if it has no stroke, so an
    // outline icon need not say fill="none".
    bool filled = fill_value ? *fill_value != "none" : !stroked;
    float opacity = 1;
    if (auto o = attr(piece, "opacity")) opacity = parse_float(trim(*o)).transform([](float v) { return std::clamp(v, 0.0f, 1.0f); }).value_or(1);

    if (filled) {
      auto rule_value = attr(piece, "fill-rule");
      auto rule = rule_value && *rule_value == "evenodd" ? path_fill::Rule::EvenOdd : path_fill::Rule::NonZero;
      std::vector<std::vector<Point>> polys;
      // Open subpaths are filled too; the closed flag matters only to stroke.
      for (const Subpath& p : paths) polys.push_back(p.points);
      path_fill::fill_into(polys, rule, size, size, scratch);
      merge(coverage, scratch, opacity * unit(attr(piece, "fill-opacity"), 1));
    }
    if (stroked) {
      float width = 1;
      // The width is in view units and is scaled below: 1.5 in a view of 24 drawn at size 48 is 3
      // pixels.
      if (auto w = attr(piece, "stroke-width")) width = parse_float(*w).value_or(1);
      auto cap_value = attr(piece, "stroke-linecap");
      // A missing attribute compares unequal to each string, so it falls through to the butt cap,
      // and below to the miter join.
      Cap cap = cap_value == "square" ? Cap::Square : cap_value == "round" ? Cap::Round : Cap::Butt;
      auto join_value = attr(piece, "stroke-linejoin");
      Join join = join_value == "round" ? Join::Round : join_value == "bevel" ? Join::Bevel : Join::Miter;
      path_fill::fill_into(stroke(paths, width * scale, cap, join), path_fill::Rule::NonZero, size, size, scratch);
      merge(coverage, scratch, opacity * unit(attr(piece, "stroke-opacity"), 1));
    }
  }
  return coverage;
}

IconRaster rasterize_icon(const Icon& icon, uint32_t size, atlas::Atlas& atlas) {
  if (size == 0) return {IconRaster::Empty, {}};
  if (size >= 2045) return {IconRaster::Failed, {}};
  std::vector<uint8_t> coverage = icon_coverage(icon, size);
  // A blank icon takes no atlas space and is reported as Empty, not Failed.
  if (std::all_of(coverage.begin(), coverage.end(), [](uint8_t b) { return b == 0; })) return {IconRaster::Empty, {}};
  // A transparent border keeps the sampler from bleeding into neighbours.
  const uint32_t side = size + 2;
  // Row r, column c moves to row r + 1, column c + 1. With size 2 the side is 4 and the first
  // pixel lands at index 5.
  std::vector<uint8_t> bordered(size_t(side) * side, 0);
  for (uint32_t r = 0; r < size; ++r)
    std::copy_n(&coverage[size_t(r) * size], size, &bordered[size_t(r + 1) * side + 1]);
  auto placed = atlas.put(side, side, bordered, 0, 0);
  if (!placed) return {IconRaster::Failed, {}};
  return {IconRaster::Placed, *placed};
}

}  // namespace vorn::text::icon
