/*
 * Turns the container's template and the items' line requests into half-open ranges on one integer
 * scale per axis, where 0 is the explicit grid's first line and earlier lines are negative. The
 * line names are gathered first, since named lines are looked up in them; each item then comes
 * down, per axis, to a fixed start with a span or to a span alone. Placement runs from the most
 * constrained items to the least, as each later pass has to avoid the cells already filled. The
 * bounds widen along the way and give the implicit grid's size at the end.
 */
#include "sys/layout_engine/grid_placement.h"

#include <algorithm>
#include <sstream>
#include <unordered_map>

#include "sys/layout_engine/grid_occupancy.h"

namespace layout_engine::detail {

namespace {

// Template areas as rectangles: name, column lines and row lines.
struct NamedArea {
  std::string name;
  // Zero-based and half-open: a single cell in column 2 has col_start 2 and col_end 3.
  int col_start, col_end, row_start, row_end;
};

// Each name yields one entry that grows to the bounding box of its cells, in order of first
// appearance; cells that form no rectangle still end up as their bounding box.
std::vector<NamedArea> named_areas(const Style& s) {
  std::vector<NamedArea> out;
  for (size_t row = 0; row < s.grid_template_areas.size(); ++row) {
    std::istringstream words(s.grid_template_areas[row]);
    std::string word;
    int col = 0;
    for (; words >> word; ++col) {
      // A word of dots is an unnamed cell; the loop's step still advances `col`, so the names
      // after it keep their columns.
      if (word.find_first_not_of('.') == std::string::npos) continue;
      auto it = std::find_if(out.begin(), out.end(), [&](const NamedArea& a) { return a.name == word; });
      int r = static_cast<int>(row);
      if (it == out.end()) {
        out.push_back({word, col, col + 1, r, r + 1});
      } else {
        it->col_start = std::min(it->col_start, col);
        it->col_end = std::max(it->col_end, col + 1);
        it->row_start = std::min(it->row_start, r);
        it->row_end = std::max(it->row_end, r + 1);
      }
    }
  }
  return out;
}

int area_columns(const Style& s) {
  int most = 0;
  for (const std::string& row : s.grid_template_areas) {
    std::istringstream words(row);
    std::string word;
    int n = 0;
    while (words >> word) ++n;
    most = std::max(most, n);
  }
  return most;
}

bool has_name(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

GridAxisLines grid_axis_lines(const Style& s, int axis) {
  GridAxisLines out;
  const auto& templ = axis == kColumns ? s.grid_template_columns : s.grid_template_rows;
  const auto& names = axis == kColumns ? s.grid_column_names : s.grid_row_names;
  int from_areas = axis == kColumns ? area_columns(s) : static_cast<int>(s.grid_template_areas.size());
  // Names belong to lines, one more than tracks, hence the minus one; with no names that gives -1,
  // which loses to the 0 of an empty template. The maximum also guarantees that every index
  // written into `out.names` below is in range.
  out.explicit_tracks = std::max({static_cast<int>(templ.size()), from_areas, static_cast<int>(names.size()) - 1});
  out.names.resize(static_cast<size_t>(out.explicit_tracks) + 1);
  for (size_t i = 0; i < names.size(); ++i) out.names[i] = names[i];
  for (const NamedArea& a : named_areas(s)) {
    int start = axis == kColumns ? a.col_start : a.row_start;
    int end = axis == kColumns ? a.col_end : a.row_end;
    out.names[static_cast<size_t>(start)].push_back(a.name + "-start");
    out.names[static_cast<size_t>(end)].push_back(a.name + "-end");
  }
  return out;
}

std::optional<int> GridAxisLines::resolve(const GridLine& line, bool is_start) const {
  if (line.kind != GridLineKind::Line) return std::nullopt;
  int last = explicit_tracks;  // the explicit grid's last line
  if (line.name.empty()) {
    // Positive numbers count from the first line and negative ones back from the last: with 3
    // tracks, 1 gives 0, -1 gives 3 and -5 gives -1, one line before the explicit grid.
    if (line.value > 0) return line.value - 1;
    if (line.value < 0) return last + 1 + line.value;
    return std::nullopt;
  }
  // A bare name first means the area's edge line ("name-start" or "name-end") where one exists.
  std::string name = line.name;
  // A value of 0 marks a name written without a number; with no such edge line it falls through
  // and means the first line of that name.
  if (line.value == 0) {
    std::string edge = name + (is_start ? "-start" : "-end");
    for (int i = 0; i <= last; ++i)
      if (has_name(names[static_cast<size_t>(i)], edge)) return i;
  }
  int n = line.value == 0 ? 1 : line.value;
  // The nth line with the name; lines beyond the explicit grid all count as named.
  if (n > 0) {
    for (int i = 0; i <= last; ++i)
      if (has_name(names[static_cast<size_t>(i)], name) && --n == 0) return i;
    // `n` now holds the matches still missing, each taken from a line past the end: with `last` 3
    // and one match found, a request for the third gives 3 + 2 = 5.
    return last + n;
  }
  n = -n;
  for (int i = last; i >= 0; --i)
    if (has_name(names[static_cast<size_t>(i)], name) && --n == 0) return i;
  return -n;
}

// The result lies strictly beyond `from` in the chosen direction, as a span below 1 counts as 1;
// callers rely on this for spans of at least one track.
int GridAxisLines::span_from(const GridLine& span, int from, bool forward) const {
  int n = std::max<int>(span.value, 1);
  if (span.kind != GridLineKind::Span || span.name.empty()) return forward ? from + n : from - n;
  int last = explicit_tracks;
  if (forward) {
    for (int i = std::max(from + 1, 0); i <= last; ++i)
      if (has_name(names[static_cast<size_t>(i)], span.name) && --n == 0) return i;
    return std::max(from, last) + n;
  }
  for (int i = std::min(from - 1, last); i >= 0; --i)
    if (has_name(names[static_cast<size_t>(i)], span.name) && --n == 0) return i;
  return std::min(from, 0) - n;
}

namespace {

// One axis of an item's placement: a definite range, or only a span.
struct AxisPlacement {
  std::optional<int> start;
  int span = 1;
};

AxisPlacement resolve_axis(const GridAxisLines& lines, const GridPlacement& p) {
  std::optional<int> a = lines.resolve(p.start, true);
  std::optional<int> b = lines.resolve(p.end, false);
  if (a && b) {
    if (*a == *b) b = *a + 1;
    if (*b < *a) std::swap(a, b);
    return {a, *b - *a};
  }
  if (a) {
    int end = p.end.kind == GridLineKind::Span ? lines.span_from(p.end, *a, true) : *a + 1;
    return {a, end - *a};
  }
  if (b) {
    int start = p.start.kind == GridLineKind::Span ? lines.span_from(p.start, *b, false) : *b - 1;
    return {start, *b - start};
  }
  // Auto placement: a named span counts as one track.
  const GridLine& span = p.start.kind == GridLineKind::Span ? p.start : p.end;
  if (span.kind == GridLineKind::Span && span.name.empty()) return {std::nullopt, std::max<int>(span.value, 1)};
  return {std::nullopt, 1};
}

}  // namespace

// Follows the same rules as `resolve_axis`, but an auto side stays empty instead of becoming a
// one-track span, so the caller can tell it from a definite one.
std::array<std::optional<int>, 2> definite_lines(const GridAxisLines& lines, const GridPlacement& p) {
  std::optional<int> a = lines.resolve(p.start, true);
  std::optional<int> b = lines.resolve(p.end, false);
  if (a && b) {
    if (*a == *b) b = *a + 1;
    if (*b < *a) std::swap(a, b);
  } else if (a && p.end.kind == GridLineKind::Span) {
    b = lines.span_from(p.end, *a, true);
  } else if (b && p.start.kind == GridLineKind::Span) {
    a = lines.span_from(p.start, *b, false);
  }
  return {a, b};
}

GridPlacementResult place_grid_items(const Style& container, const std::vector<const Style*>& items) {
  std::array<GridAxisLines, 2> lines{grid_axis_lines(container, kColumns), grid_axis_lines(container, kRows)};
  GridAutoFlow flow = container.grid_auto_flow;
  bool dense = flow == GridAutoFlow::RowDense || flow == GridAutoFlow::ColumnDense;
  // The auto-placement cursor moves along the inner axis and wraps onto the next line of the
  // outer one.
  int inner = flow == GridAutoFlow::Row || flow == GridAutoFlow::RowDense ? kColumns : kRows;
  int outer = 1 - inner;

  size_t n = items.size();
  std::vector<std::array<AxisPlacement, 2>> want(n);
  GridPlacementResult out;
  out.areas.resize(n);
  std::vector<bool> placed(n, false);
  // `lo` never rises above 0 and `hi` begins at the explicit grid's end. The loop below takes in
  // every definite start before anything is placed, so `lo` is final when the searches begin from
  // it.
  std::array<int, 2> lo{0, 0};
  std::array<int, 2> hi{lines[0].explicit_tracks, lines[1].explicit_tracks};
  for (size_t i = 0; i < n; ++i) {
    want[i] = {resolve_axis(lines[kColumns], items[i]->grid_column), resolve_axis(lines[kRows], items[i]->grid_row)};
    for (int ax = 0; ax < 2; ++ax) {
      if (want[i][ax].start) {
        lo[ax] = std::min(lo[ax], *want[i][ax].start);
        hi[ax] = std::max(hi[ax], *want[i][ax].start + want[i][ax].span);
      }
    }
  }

  GridOccupancy occupied(outer);
  auto overlaps = [&](const GridArea& a) { return occupied.overlaps(a); };
  // Does no overlap check of its own: items fixed in both axes may share cells, while the later
  // passes probe before calling this.
  auto place = [&](size_t i, int inner_start, int outer_start) {
    GridArea& a = out.areas[i];
    a.start[inner] = inner_start;
    a.end[inner] = inner_start + want[i][inner].span;
    a.start[outer] = outer_start;
    a.end[outer] = outer_start + want[i][outer].span;
    for (int ax = 0; ax < 2; ++ax) {
      lo[ax] = std::min(lo[ax], a.start[ax]);
      hi[ax] = std::max(hi[ax], a.end[ax]);
    }
    placed[i] = true;
    occupied.add(a);
  };

  // 1. Items placed in both axes.
  for (size_t i = 0; i < n; ++i)
    if (want[i][0].start && want[i][1].start) place(i, *want[i][inner].start, *want[i][outer].start);

  // 2. Items locked to a line of the outer axis.
  std::unordered_map<int, int> line_cursor;  // sparse packing: per outer line, the next inner position
  for (size_t i = 0; i < n; ++i) {
    if (placed[i] || !want[i][outer].start) continue;
    int o = *want[i][outer].start;
    // The search has no upper bound on the inner axis; past the last filled cell a probe is free,
    // and `place` then widens `hi` to match. Dense packing restarts from `lo` for each item and so
    // can fill gaps that sparse packing leaves behind its cursor.
    int start = lo[inner];
    if (!dense) {
      if (const auto cursor = line_cursor.find(o); cursor != line_cursor.end()) start = std::max(start, cursor->second);
    }
    GridArea probe;
    probe.start[outer] = o;
    probe.end[outer] = o + want[i][outer].span;
    for (;; ++start) {
      probe.start[inner] = start;
      probe.end[inner] = start + want[i][inner].span;
      if (!overlaps(probe)) break;
    }
    place(i, start, o);
    if (!dense) {
      const auto [cursor, fresh] = line_cursor.try_emplace(o, start + want[i][inner].span);
      if (!fresh) cursor->second = std::max(cursor->second, start + want[i][inner].span);
    }
  }

  // 3. The inner axis spans what is placed so far and the widest auto span.
  for (size_t i = 0; i < n; ++i)
    if (!placed[i] && !want[i][inner].start) hi[inner] = std::max(hi[inner], lo[inner] + want[i][inner].span);

  // 4. Everything else, in order.
  int cur_inner = lo[inner], cur_outer = lo[outer];
  for (size_t i = 0; i < n; ++i) {
    if (placed[i]) continue;
    int span_i = want[i][inner].span, span_o = want[i][outer].span;
    GridArea probe;
    if (want[i][inner].start) {
      int s = *want[i][inner].start;
      if (dense) {
        cur_outer = lo[outer];
      } else if (s < cur_inner) {
        ++cur_outer;
      }
      // The cursor stays at this item's start rather than after it; the overlap test moves a
      // following auto item past it.
      cur_inner = s;
      probe.start[inner] = s;
      probe.end[inner] = s + span_i;
      for (;; ++cur_outer) {
        probe.start[outer] = cur_outer;
        probe.end[outer] = cur_outer + span_o;
        if (!overlaps(probe)) break;
      }
    } else {
      if (dense) {
        cur_inner = lo[inner];
        cur_outer = lo[outer];
      }
      for (;;) {
        // Step 3 made `hi[inner]` at least `lo[inner]` plus each such span, so after a wrap the
        // item fits; without that, this branch would repeat forever. With `lo` 0, `hi` 3 and span
        // 2, a cursor at 2 would end at 4 and wraps to 0.
        if (cur_inner + span_i > hi[inner]) {
          cur_inner = lo[inner];
          ++cur_outer;
          continue;
        }
        probe.start[inner] = cur_inner;
        probe.end[inner] = cur_inner + span_i;
        probe.start[outer] = cur_outer;
        probe.end[outer] = cur_outer + span_o;
        if (!overlaps(probe)) break;
        ++cur_inner;
      }
    }
    place(i, probe.start[inner], probe.start[outer]);
    if (!dense && !want[i][inner].start) cur_inner = probe.start[inner];
  }

  for (int ax = 0; ax < 2; ++ax) {
    // Without explicit tracks, the grid's one line bounds it only where items reach it: tracks
    // after every item and before that line are dropped (as browsers do), though auto placement
    // above could still use them.
    if (lines[ax].explicit_tracks == 0 && n > 0) {
      // For example, a sole item on lines -3 to -2 leaves one track here, where a bound of 0 would
      // count three.
      int end = lo[ax];
      for (const GridArea& a : out.areas) end = std::max(end, a.end[ax]);
      hi[ax] = end;
    }
    out.first_line[ax] = lo[ax];
    out.track_count[ax] = hi[ax] - lo[ax];
  }
  return out;
}

}  // namespace layout_engine::detail
