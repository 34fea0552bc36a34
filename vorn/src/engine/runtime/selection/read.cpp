/*
 * Turns the held anchor and focus into byte ranges of mounted texts, reads those ranges back as
 * text, and maps points on screen to bytes. selection_ranges resolves both ends, puts them in tree
 * order and yields half-open ranges in ascending node order, which joined and selected_piece then
 * turn into copied text. For the pointer, group_point chooses a text of the group, text_index_at
 * finds the byte in it and unit_in widens that byte to a word or line. The runtime is only read
 * here, and boxes come from the last drawing while it is current, else from the layout.
 */
#include "vorn/src/engine/runtime/selection/read.h"

#include <algorithm>
#include <cmath>

#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/engine/runtime/selection/selectable/links.h"
#include "vorn/src/engine/runtime/selection/units.h"
#include "vorn/src/engine/runtime/turn/geometry/turn_geometry.h"
#include "vorn/src/engine/runtime/virtual/selection.h"
#include "vorn/src/text/engine/cursor.h"

namespace vorn::runtime {

using selectable::Range;
namespace vs = selectable::virtual_selection;

namespace selectable {
namespace {

std::vector<std::pair<uint32_t, uint32_t>> uncopied(const types::Node& n) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  if (n.text)
    for (const auto& r : n.text->rare->no_copy) out.push_back({r.start, r.end});
  return out;
}

}  // namespace

// Drawn boxes hold a position and a size, layout results hold corners, and callers get corners
// either way: a drawn box of 10, 20, 30, 5 becomes 10, 20, 40, 25. A drawn box with no extent
// falls back to the layout.
std::array<float, 4> corner_box(const Runtime& rt, size_t node) {
  if (rt.drawn.current && node < rt.drawn.boxes.size()) {
    const auto& d = rt.drawn.boxes[node];
    if (d[2] > 0 || d[3] > 0) return {d[0], d[1], d[0] + d[2], d[1] + d[3]};
  }
  const auto& r = rt.tree.nodes[node].layout_result;
  return {r[0], r[1], r[2], r[3]};
}

// Half a unit of slack absorbs rounding. After a box with its right edge at 50 and bottom at 20,
// one at left 49.6 and top 12 continues the line, while one at top 19.8 does not.
bool continues_line(const std::array<float, 4>& previous, const std::array<float, 4>& box) {
  return box[1] < previous[3] - 0.5f && box[0] >= previous[2] - 0.5f;
}

// The view points into the node's own string, so whoever keeps the text beyond a change of the
// tree has to copy it.
std::string_view content_of(const Runtime& rt, size_t node) {
  const types::Node& n = rt.tree.nodes[node];
  return n.text ? std::string_view(n.text->content) : std::string_view();
}

// A subtree is one unbroken run of nodes after its root, so the scan ends at the first node
// outside it. The result ascends, and its front and back are the group's first and last texts.
std::vector<size_t> group_texts(const Runtime& rt, size_t g) {
  std::vector<size_t> out;
  for (size_t j = g + 1; j < rt.tree.nodes.size() && vs::in_subtree(rt, j, g); ++j)
    if (vs::member(rt, j, g)) out.push_back(j);
  return out;
}

std::optional<std::array<float, 4>> shown_box(const Runtime& rt, size_t node) {
  bool drawn = false;
  std::array<float, 4> box = corner_box(rt, node);
  if (rt.drawn.current && node < rt.drawn.boxes.size()) drawn = rt.drawn.boxes[node][2] > 0 || rt.drawn.boxes[node][3] > 0;
  if (drawn && node < rt.paint.inherited.size()) {
    // The clip is in device pixels and the box is not, hence the division. A NaN edge means no
    // clip on that side.
    std::array<float, 4> clip = turn::screen_clip_of(node, rt.paint.inherited, rt.paint.turns);
    for (float& c : clip) c /= rt.window.pixel_scale;
    const auto lo = [](float b, float c) { return std::isnan(c) ? b : std::max(b, c); };
    const auto hi = [](float b, float c) { return std::isnan(c) ? b : std::min(b, c); };
    box = {lo(box[0], clip[0]), lo(box[1], clip[1]), hi(box[2], clip[2]), hi(box[3], clip[3])};
    // A text clipped away entirely gives no box, so group_point cannot choose it.
    if (!(box[0] < box[2]) || !(box[1] < box[3])) return std::nullopt;
  }
  return box;
}

std::optional<std::pair<size_t, size_t>> group_point(const Runtime& rt, size_t g, std::array<float, 2> p, size_t anchor) {
  struct Boxed {
    size_t node;
    std::array<float, 4> box;
  };
  std::vector<Boxed> boxes;
  for (size_t j : group_texts(rt, g))
    if (const auto b = shown_box(rt, j)) boxes.push_back({j, *b});
  // A total order on floats, so a NaN edge cannot break the sort.
  std::stable_sort(boxes.begin(), boxes.end(), [](const Boxed& a, const Boxed& b) {
    return std::strong_order(a.box[1], b.box[1]) < 0;
  });
  struct Row {
    float top, bottom;
    size_t from, to;  // sorted boxes [from, to)
  };
  // Boxes that overlap vertically merge into one row, whose bottom grows with them. Spans 0 to 10,
  // 8 to 20 and 20 to 30 make two rows, 0 to 20 and 20 to 30, since touching edges do not overlap.
  std::vector<Row> rows;
  for (size_t k = 0; k < boxes.size(); ++k) {
    const auto& b = boxes[k].box;
    if (!rows.empty() && rows.back().bottom > b[1]) {
      if (!std::isnan(b[3])) rows.back().bottom = std::max(rows.back().bottom, b[3]);
      rows.back().to = k + 1;
    } else {
      rows.push_back({b[1], b[3], k, k + 1});
    }
  }
  const auto text_index = [&](size_t n) -> std::optional<std::pair<size_t, size_t>> {
    const auto i = rt.text_index_at(n, p);
    if (!i) return std::nullopt;
    return std::pair{n, size_t(*i)};
  };
  // Boxes are sorted by their top edge, so a row's first text in tree order has to be searched for
  // by node index.
  const auto least = [&](const Row& r) {
    size_t m = SIZE_MAX;
    for (size_t k = r.from; k < r.to; ++k) m = std::min(m, boxes[k].node);
    return m;
  };
  const auto most = [&](const Row& r) {
    size_t m = 0;
    for (size_t k = r.from; k < r.to; ++k) m = std::max(m, boxes[k].node);
    return m;
  };
  for (const Row& r : rows) {
    if (!(r.top <= p[1] && p[1] < r.bottom)) continue;
    size_t best = r.from;
    float nearest = INFINITY;
    for (size_t k = r.from; k < r.to; ++k) {
      const auto& b = boxes[k].box;
      // The distance is zero inside a box. Between boxes spanning 10 to 50 and 70 to 90, a point
      // at 64 is 14 from the first and 6 from the second, so the second wins; a tie keeps the
      // earlier box.
      const float d = std::max({0.0f, b[0] - p[0], p[0] - b[2]});
      if (d < nearest) {
        nearest = d;
        best = k;
      }
    }
    return text_index(boxes[best].node);
  }
  const Row* above = nullptr;
  const Row* below = nullptr;
  for (const Row& r : rows) {
    if (r.top <= p[1]) above = &r;
    else if (!below) below = &r;
  }
  // In a gap between rows the side depends on the anchor. Dragging down from above, the focus
  // stops at the end of the text above the gap; with the anchor at or after the text below, it
  // goes to that text's start, so neither direction takes in a text the pointer has not reached.
  if (above && below) {
    const size_t m = least(*below);
    if (vs::tree_order(rt, {m}) <= vs::tree_order(rt, {anchor})) return std::pair{m, size_t(0)};
    const size_t last = most(*above);
    return std::pair{last, content_of(rt, last).size()};
  }
  if (below) return std::pair{least(*below), size_t(0)};
  if (above) return std::pair{most(*above), content_of(rt, most(*above)).size()};
  return std::nullopt;
}

// Texts on one line are parted by a tab and others by a newline, unless the output already ends in
// one: two cells above a third give "a\tb\nc". A range with nothing to copy adds no separator.
std::string joined(const Runtime& rt, std::span<const Range> ranges) {
  std::string out;
  std::optional<std::array<float, 4>> previous;
  for (const auto& [node, start, end] : ranges) {
    const types::Node& n = rt.tree.nodes[node];
    if (!n.text) continue;
    const std::optional<std::string> piece = n.text->copy_slice(start, end);
    if (!piece) continue;
    const std::array<float, 4> box = corner_box(rt, node);
    if (previous) {
      // A piece that starts on the previous piece's line, to its right, continues the line.
      if (continues_line(*previous, box)) out += '\t';
      else if (!out.ends_with('\n')) out += '\n';
    }
    out += *piece;
    previous = box;
  }
  return out;
}

text_selection::SelectedText selected_piece(const Runtime& rt, size_t node, size_t start, size_t end, bool relative,
                                            size_t group) {
  const types::Node& n = rt.tree.nodes[node];
  text_selection::SelectedText piece;
  piece.path = n.path;
  if (relative) {
    const std::string& g = rt.tree.nodes[group].path;
    // Under a group at "a/b", the node "a/b/c/d" gets "c/d" and the group itself an empty path.
    // The slash test keeps "a/bc" from passing as a child.
    if (node == group) piece.path.clear();
    else if (n.path.size() > g.size() && n.path.starts_with(g) && n.path[g.size()] == '/') piece.path = n.path.substr(g.size() + 1);
  }
  if (n.text) piece.text = n.text->copy_slice(uint32_t(start), uint32_t(end)).value_or("");
  piece.key = n.key;
  piece.start = start;
  piece.end = end;
  piece.len = content_of(rt, node).size();
  const auto skip = uncopied(n);
  const auto [c0, c1] = skip.empty() ? std::pair<size_t, size_t>{0, piece.len} : trim_uncopied(skip, 0, piece.len);
  // Whole is judged against the part that remains after trimming uncopied text: if that is 2 to
  // 10, a selection of 2 to 10 counts although it misses the first two bytes.
  piece.whole = piece.len > 0 && start < end && start <= c0 && end >= c1;
  return piece;
}

std::optional<std::pair<size_t, size_t>> range_in(std::span<const Range> ranges, size_t node) {
  for (const auto& [n, s, e] : ranges)
    if (n == node) return std::pair<size_t, size_t>{s, e};
  return std::nullopt;
}

}  // namespace selectable

std::optional<uint32_t> Runtime::text_index_at(size_t node, Point p) const {
  const types::Node& n = tree.nodes[node];
  if (!n.text || !n.text_layout) return std::nullopt;
  // The floor keeps the divisions by zoom below from dividing by zero.
  const float z = node < paint.node_zooms.size() ? std::max(paint.node_zooms[node], 0.0001f) : 1.0f;
  const auto [box, q] = unturned_box_and_point(node, p);
  const auto [ox, oy] = links::origin(n, *n.text, *n.text_layout, box, window.pixel_scale, z);
  uint64_t c = text::cursor::cursor_from_point(*n.text_layout, (q[0] - ox) * window.pixel_scale / z, (q[1] - oy) * window.pixel_scale / z).index;
  if (n.elided_range && c > n.elided_range->first) {
    // A point on the ellipsis lands on the first byte after the elided part.
    const auto [cut, resume] = *n.elided_range;
    // The ellipsis takes three bytes in the laid-out text. With a cut at 10 and a resume at 40,
    // positions 11 and 12 give 40, 13 gives 40 and 15 gives 42; position 10 stays as it is.
    c = c < cut + 3 ? resume : c - cut - 3 + resume;
  }
  return uint32_t(std::min<uint64_t>(c, n.text->content.size()));
}

std::pair<uint32_t, uint32_t> Runtime::unit_in(size_t node, uint32_t index, uint8_t unit) const {
  const types::Node& n = tree.nodes[node];
  const std::string_view text = selectable::content_of(*this, node);
  auto [a, b] = selectable::unit_at(text, index, unit);
  // Only words are trimmed; a line keeps its uncopied parts in the range, and copy_slice deals
  // with them when the text is read.
  if (unit == selectable::kWordUnit && n.text && !n.text->rare->no_copy.empty()) {
    std::vector<std::pair<uint32_t, uint32_t>> skip;
    for (const auto& r : n.text->rare->no_copy) skip.push_back({r.start, r.end});
    std::tie(a, b) = selectable::trim_uncopied(skip, a, b);
  }
  return {uint32_t(a), uint32_t(b)};
}

std::vector<Runtime::TextRange> Runtime::selection_ranges() const {
  const auto a = vs::selection_holder_end(*this);
  if (!a) return {};
  const auto f = vs::focus_holder_end(*this, *a);
  if (!f) return {};
  if (*a == *f) {
    if (a->offscreen) return {};  // nothing of it is mounted
    const size_t lo = std::min(selection.held.anchor_index, selection.held.focus_index), hi = std::max(selection.held.anchor_index, selection.held.focus_index);
    // Indices past the end of the present content yield no range here, whereas a selection across
    // texts clamps them.
    if (lo < hi && hi <= selectable::content_of(*this, a->node).size()) return {{a->node, uint32_t(lo), uint32_t(hi)}};
    return {};
  }
  const vs::TreeOrder ka = vs::tree_order(*this, *a), kf = vs::tree_order(*this, *f);
  const bool anchor_first = ka < kf;
  const auto [first, first_index] = anchor_first ? std::pair{*a, selection.held.anchor_index} : std::pair{*f, selection.held.focus_index};
  const auto [last, last_index] = anchor_first ? std::pair{*f, selection.held.focus_index} : std::pair{*a, selection.held.anchor_index};
  const auto group = vs::end_group_path(*this, *a);
  const auto g = group ? vs::live(*this, *group) : std::nullopt;
  // Ends in two different texts select nothing unless the anchor's group is still live.
  if (!g) return {};
  // Mounted ends bound the run in node order; an end in an unmounted row bounds it by tree order,
  // which counts a list's rows by row index.
  const bool mounted = !first.offscreen && !last.offscreen;
  const vs::TreeOrder lo_key = anchor_first ? ka : kf, hi_key = anchor_first ? kf : ka;
  const size_t from = mounted ? first.node : *g + 1;
  const size_t to = mounted ? last.node + 1 : tree.nodes.size();
  std::vector<TextRange> out;
  for (size_t j = from; j < to; ++j) {
    if (!mounted && !vs::in_subtree(*this, j, *g)) break;
    if (!vs::member(*this, j, *g)) continue;
    if (!mounted) {
      const vs::TreeOrder kj = vs::tree_order(*this, vs::EndAt{j});
      if (kj < lo_key || hi_key < kj) continue;
    }
    const size_t len = selectable::content_of(*this, j).size();
    // Only the end texts are cut; those between are taken whole. From byte 5 of a 12-byte text,
    // over an 8-byte one, to byte 3 of the last gives 5 to 12, 0 to 8 and 0 to 3.
    const size_t start = !first.offscreen && j == first.node ? std::min(len, first_index) : 0;
    const size_t end = !last.offscreen && j == last.node ? std::min(len, last_index) : len;
    if (start < end) out.push_back({j, uint32_t(start), uint32_t(end)});
  }
  return out;
}

// Within one text the indices decide, across texts the tree order does; a selection with an end
// that does not resolve counts as forward.
bool Runtime::selection_backward() const {
  const auto a = vs::selection_holder_end(*this);
  const auto f = a ? vs::focus_holder_end(*this, *a) : std::nullopt;
  if (!a || !f) return false;
  if (*a == *f) return selection.held.focus_index < selection.held.anchor_index;
  return vs::tree_order(*this, *f) < vs::tree_order(*this, *a);
}

}  // namespace vorn::runtime
