// A vector shape as one inline SVG element stretched over the element's box: runs of fills of one
// colour merge into one path; strokes keep their on-screen width.
#include <optional>
#include <variant>

#include "vorn/src/view/el/shape.h"
#include "vorn/src/tooling/web_export/css.h"

namespace vorn::runtime::web_export::css {

namespace {

std::string svg_point(const shape::Point& p) { return number(p.x) + "," + number(p.y); }

// Holds one closed subpath for each fill gathered so far, so a run of one colour needs a single
// path element.
struct PendingFill {
  color::Color color;
  std::string data;
};

// Does nothing when no run is open, so callers need not test first; the reset lets the next fill
// start a new run.
void flush_fill(std::optional<PendingFill>& pending, std::string& out) {
  if (!pending) return;
  out += "<path fill=\"" + color(pending->color) + "\" d=\"" + pending->data + "\"/>";
  pending.reset();
}

}  // namespace

std::string svg(const shape::Shape& shape, float width, float height) {
  // Without a view size the points count in the element's own units. With one, each axis scales by
  // itself: a 10 by 10 view in a 40 by 20 box grows 4 times across and 2 times down.
  const auto [view_w, view_h] = shape.view_size.value_or(std::array<float, 2>{width, height});
  std::string out = "<svg viewBox=\"0 0 " + number(view_w) + " " + number(view_h) +
                    "\" preserveAspectRatio=\"none\" width=\"100%\" height=\"100%\" aria-hidden=\"true\" "
                    "focusable=\"false\" shape-rendering=\"crispEdges\">";
  std::optional<PendingFill> pending;
  for (const shape::Op& op : shape.ops) {
    if (const auto* fill = std::get_if<shape::Fill>(&op)) {
      // Red, red, blue gives two paths: the blue fill closes the red run.
      if (pending && !(pending->color == fill->color)) flush_fill(pending, out);
      if (!pending) pending = PendingFill{fill->color, {}};
      std::string& d = pending->data;
      d += 'M';
      // Points a, b, c are written as MaLbLcZ.
      for (size_t i = 0; i < fill->points.size(); ++i) d += (i ? "L" : "") + svg_point(fill->points[i]);
      d += 'Z';
      continue;
    }
    const auto& stroke = std::get<shape::Stroke>(op);
    // SVG paints in document order, so earlier fills must be written before the stroke that covers
    // them.
    flush_fill(pending, out);
    std::string points;
    for (size_t i = 0; i < stroke.points.size(); ++i) points += (i ? " " : "") + svg_point(stroke.points[i]);
    out += std::string("<") + (stroke.closed ? "polygon" : "polyline") + " fill=\"none\" stroke=\"" +
           color(stroke.color) + "\" stroke-width=\"" + number(stroke.width) + "\" stroke-linecap=\"" +
           (stroke.round ? "round" : "butt") +
           "\" stroke-linejoin=\"round\" vector-effect=\"non-scaling-stroke\" points=\"" + points + "\"/>";
  }
  // The last run has no later operation to write it out.
  flush_fill(pending, out);
  out += "</svg>";
  return out;
}

}  // namespace vorn::runtime::web_export::css
