#pragma once
// ChildQuestions: what a wide flex container asked its children in its last full final layout,
// what they answered, and the container's own request and answer. A container's final layout is
// decided by its own style and request and by its children's styles and answers alone, so when
// it is asked the same again with none of those changed, the layout it gave stands: its
// children's boxes are still where it put them. A child whose cache was cleared since (something
// below it changed) is asked its questions again; only where one answer differs is the container
// laid out anew.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "sys/layout_engine/request.h"

namespace vorn_layout::questions {

using layout_engine::LayoutInput;
using layout_engine::LayoutOutput;

// Containers with fewer children are laid out anew: keeping their questions costs more than
// asking them again.
inline constexpr uint32_t kMinChildren = 16;

struct Asked {
  uint32_t child = 0;
  LayoutInput question;
  LayoutOutput answer;
};

struct ChildQuestions {
  LayoutInput request;
  LayoutOutput answer;
  // In the order asked.
  std::vector<Asked> asked;
  // Each question's child and place in `asked` (child in the high half), ordered: a child's
  // questions lie together, in the order they were asked.
  std::vector<uint64_t> by_child;
  // Each child's cache clear count when the answers were last known to hold, in child order.
  std::vector<uint16_t> clears;

  // The entries of `by_child` for the questions asked of `child`.
  std::pair<const uint64_t*, const uint64_t*> of(uint32_t child) const {
    const uint64_t* begin = by_child.data();
    const uint64_t* end = begin + by_child.size();
    const uint64_t first = uint64_t{child} << 32;
    return {std::lower_bound(begin, end, first), std::lower_bound(begin, end, first + (uint64_t{1} << 32))};
  }
  const Asked& at(uint64_t entry) const { return asked[static_cast<uint32_t>(entry)]; }
  void order_by_child() {
    by_child.clear();
    by_child.reserve(asked.size());
    for (size_t i = 0; i < asked.size(); ++i) by_child.push_back(uint64_t{asked[i].child} << 32 | i);
    std::sort(by_child.begin(), by_child.end());
  }
};

// Bit for bit, so that an answer of -0 or NaN is told from 0 or another NaN.
inline bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }
inline bool same_bits(const std::optional<double>& a, const std::optional<double>& b) {
  return a.has_value() == b.has_value() && (!a || same_bits(*a, *b));
}
inline bool same_space(const layout_engine::AvailableSpace& a, const layout_engine::AvailableSpace& b) {
  return a.kind == b.kind && same_bits(a.value, b.value);
}

inline bool same_question(const LayoutInput& a, const LayoutInput& b) {
  return same_bits(a.known.width, b.known.width) && same_bits(a.known.height, b.known.height) &&
         same_bits(a.parent.width, b.parent.width) && same_bits(a.parent.height, b.parent.height) &&
         same_space(a.available.width, b.available.width) && same_space(a.available.height, b.available.height) &&
         a.width_indefinite == b.width_indefinite && a.height_indefinite == b.height_indefinite &&
         a.in_block_context == b.in_block_context && same_bits(a.height_before_keywords, b.height_before_keywords) &&
         a.measures_content_height == b.measures_content_height && a.is_root == b.is_root && a.sizing == b.sizing &&
         a.run_mode == b.run_mode && a.axis == b.axis;
}

inline bool same_answer(const LayoutOutput& a, const LayoutOutput& b) {
  const auto same_box = [](const std::optional<layout_engine::ContainingBox>& x,
                           const std::optional<layout_engine::ContainingBox>& y) {
    return x.has_value() == y.has_value() &&
           (!x || (same_bits(x->offset.x, y->offset.x) && same_bits(x->offset.y, y->offset.y) &&
                   same_bits(x->size.width, y->size.width) && same_bits(x->size.height, y->size.height)));
  };
  return same_bits(a.size.width, b.size.width) && same_bits(a.size.height, b.size.height) &&
         same_bits(a.content_x_start, b.content_x_start) && same_bits(a.content_x_end, b.content_x_end) &&
         same_bits(a.content_y_start, b.content_y_start) && same_bits(a.content_y_end, b.content_y_end) &&
         same_bits(a.first_baseline_y, b.first_baseline_y) && same_bits(a.first_baseline_x, b.first_baseline_x) &&
         same_bits(a.top_margin_positive, b.top_margin_positive) &&
         same_bits(a.top_margin_negative, b.top_margin_negative) &&
         same_bits(a.bottom_margin_positive, b.bottom_margin_positive) &&
         same_bits(a.bottom_margin_negative, b.bottom_margin_negative) && a.candidates == b.candidates &&
         same_box(a.containing_box, b.containing_box) && a.margins_collapse_through == b.margins_collapse_through;
}

}  // namespace vorn_layout::questions
