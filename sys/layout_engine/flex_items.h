#pragma once
// What the steps of one flex container's visit share: the axes its items are measured along,
// the items with their resolved styles, and the lines they break into.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "sys/layout_engine/common.h"
#include "sys/layout_engine/large_block.h"
#include "sys/layout_engine/tree.h"

namespace layout_engine::flex {

using namespace detail;

struct Axes {
  bool row = true;           // main axis horizontal
  bool main_reversed = false;
  bool cross_reversed = false;  // wrap-reverse

  template <class T> T main(const Size<T>& s) const { return row ? s.width : s.height; }
  template <class T> T cross(const Size<T>& s) const { return row ? s.height : s.width; }
  template <class T> Size<T> size(T main, T cross) const { return row ? Size<T>{main, cross} : Size<T>{cross, main}; }
  // Padding-plus-border or margin on the logical start and end sides.
  double main_start(const Edges& e) const { return row ? (main_reversed ? e.right : e.left) : (main_reversed ? e.bottom : e.top); }
  double main_end(const Edges& e) const { return row ? (main_reversed ? e.left : e.right) : (main_reversed ? e.top : e.bottom); }
  double cross_start(const Edges& e) const { return row ? (cross_reversed ? e.bottom : e.top) : (cross_reversed ? e.right : e.left); }
  double cross_end(const Edges& e) const { return row ? (cross_reversed ? e.top : e.bottom) : (cross_reversed ? e.left : e.right); }
  std::optional<double> main_start(const AutoEdges& e) const { return row ? (main_reversed ? e.right : e.left) : (main_reversed ? e.bottom : e.top); }
  std::optional<double> main_end(const AutoEdges& e) const { return row ? (main_reversed ? e.left : e.right) : (main_reversed ? e.top : e.bottom); }
  std::optional<double> cross_start(const AutoEdges& e) const { return row ? (cross_reversed ? e.bottom : e.top) : (cross_reversed ? e.right : e.left); }
  std::optional<double> cross_end(const AutoEdges& e) const { return row ? (cross_reversed ? e.top : e.bottom) : (cross_reversed ? e.left : e.right); }
};

// What an item's style resolves to against the container's content box. Alike items (one
// shared style expansion, no keyword sizes that measure each one's own content) share one
// record, so the item records every pass sweeps stay small however many children there are.
struct Resolved {
  const Style* style = nullptr;
  AutoEdges margin;
  Edges pb;
  StyleSizes sizes;
  ItemAlign align;
  bool baseline_aligned = false;  // aligned by its first baseline within its line
};

struct Item {
  // Fields the flexible-length loop reads come first.
  double base = 0.0;                 // flex base size (border box)
  double hypo_main = 0.0;            // hypothetical main size
  double target_main = 0.0;
  double violation = 0.0;
  double margin_main_start = 0.0, margin_main_end = 0.0;
  std::optional<double> min_main, max_main;
  Resolved* resolved = nullptr;
  NodeId node = 0;
  bool frozen = false;
  bool widths_kept = false;  // its content widths are kept for the row's later runs
  // Its automatic minimum is not asked yet: its hypothetical size does not depend on it, so it
  // is asked only where flexing reads it (see `settle_minimums` in flexbox.cpp).
  bool min_pending = false;

  // Content main sizes under min- and max-content constraints, asked once per basis of the
  // item's percentages (see `content_main`).
  mutable std::optional<double> content_min, content_max;

  double hypo_cross = 0.0;
  double target_cross = 0.0;
  // A row item's height before keyword limits changed it: what its content is laid out in.
  std::optional<double> cross_before_keywords;
  double baseline = 0.0;             // from the outer cross-start edge
  double margin_cross_start = 0.0, margin_cross_end = 0.0;

  // The style stays put for the container's visit (see where the items are gathered).
  const Style& style() const { return *resolved->style; }
  const AutoEdges& margin() const { return resolved->margin; }
  const Edges& pb() const { return resolved->pb; }
  // Written only where the record is the item's own (keyword sizes).
  StyleSizes& sizes() const { return resolved->sizes; }
  ItemAlign align() const { return resolved->align; }
  bool baseline_aligned() const { return resolved->baseline_aligned; }
  double outer_main_margins() const { return margin_main_start + margin_main_end; }
  double outer_cross_margins() const { return margin_cross_start + margin_cross_end; }
};

struct Line {
  size_t begin = 0, end = 0;
  double hypo_sum = 0.0;  // the items' outer hypothetical main sizes, without the gaps
  double cross = 0.0;
  double offset_cross = 0.0;  // logical, from the content box's cross start
  double max_baseline = 0.0;
  double used_main = 0.0;  // the items' outer main sizes and the gaps between them
  int auto_margins = 0;    // auto margins in the main axis
};


// A table of one entry per item, for wide containers a block of many megabytes.
using Items = std::vector<Item, LargeBlockAllocator<Item>>;

// An item's padding plus border along the main and the cross axis.
inline double item_pb_main(const Item& it, const Axes& ax) { return ax.main(Size<double>{it.pb().horizontal(), it.pb().vertical()}); }
inline double item_pb_cross(const Item& it, const Axes& ax) { return ax.cross(Size<double>{it.pb().horizontal(), it.pb().vertical()}); }

}  // namespace layout_engine::flex
