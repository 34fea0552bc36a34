#pragma once
// What a parent asks of a child (LayoutInput) and what the child answers (LayoutOutput).
#include <cstdint>
#include <optional>
#include <vector>

#include "sys/layout_engine/geometry.h"
#include "sys/layout_engine/style.h"

namespace layout_engine {

enum class RunMode : uint8_t { PerformLayout, ComputeSize, PerformHiddenLayout };
enum class RequestedAxis : uint8_t { Horizontal, Vertical, Both };
// Inherent: the node's own size, min/max and aspect-ratio styles apply. Content: only the
// request's known dimensions count (used to measure content contributions).
enum class SizingMode : uint8_t { Content = 0, Inherent = 1 };

struct LayoutInput {
  Size<std::optional<double>> known;
  Size<std::optional<double>> parent;
  Size<AvailableSpace> available;
  // A known size that is the node's used size but not definite: its children's percentages do
  // not resolve against it (a flex item sized by its content, for example).
  bool width_indefinite = false;
  bool height_indefinite = false;
  uint8_t in_block_context = 0;  // the node sits in an inherited block formatting context
  // Where keyword height limits changed a set height: the height before them, which the content
  // is still laid out in (its percentages, a wrapping column's lines). Derived from the request
  // and the node's style, so the cache need not key it.
  std::optional<double> height_before_keywords;
  // The node answers the height of its content laid out in its known height (what keyword
  // height limits compare against) instead of that height.
  uint8_t measures_content_height = 0;
  // The node is the root of the layout: the containing block of every out-of-flow box below it.
  // Only the root is ever asked so, so the cache need not key it.
  uint8_t is_root = 0;
  SizingMode sizing = SizingMode::Inherent;
  RunMode run_mode = RunMode::PerformLayout;
  RequestedAxis axis = RequestedAxis::Both;
};

// A box whose out-of-flow descendants are placed inside it: offset of the padding box from the
// border box, and the padding box size.
struct ContainingBox {
  Point offset;
  Size<double> size;
};

// An absolutely or fixed positioned descendant not yet placed.
struct OutOfFlowCandidate {
  uint32_t node = 0;
  Position position = Position::Absolute;
  // The candidate's parent border box, relative to the border box of the node holding the list.
  Point parent_offset;
  // Where the candidate would sit in flow: an area relative to its parent's border box and the
  // fraction (0 start, 0.5 centre, 1 end) at which its margin box aligns in it, per axis.
  Point static_position;
  Size<double> static_area;
  Point static_align;
  // Per axis (bit 0 horizontal, bit 1 vertical): a safe alignment, which keeps the box from
  // overflowing the containing block on the side its alignment point faces (see
  // `place_candidate`).
  uint8_t static_safe = 0;
  friend bool operator==(const OutOfFlowCandidate&, const OutOfFlowCandidate&) = default;
};

struct LayoutOutput {
  Size<double> size;
  // Extent of the content, including overflowing descendants, in border-box coordinates.
  double content_x_start = 0.0, content_x_end = 0.0;
  double content_y_start = 0.0, content_y_end = 0.0;
  std::optional<double> first_baseline_y;  // vertical position of the first line's baseline
  std::optional<double> first_baseline_x;
  double top_margin_positive = 0.0, top_margin_negative = 0.0;
  double bottom_margin_positive = 0.0, bottom_margin_negative = 0.0;
  std::vector<OutOfFlowCandidate> candidates;
  std::optional<ContainingBox> containing_box;
  bool margins_collapse_through = false;

  static LayoutOutput from_size(Size<double> s) {
    LayoutOutput out;
    out.size = s;
    out.content_x_end = s.width;
    out.content_y_end = s.height;
    return out;
  }
};

// The unrounded placement of one node, relative to its parent's border box.
struct Layout {
  Edges padding_border;  // padding plus border on each side
  Point location;
  Size<double> size;
};

}  // namespace layout_engine
