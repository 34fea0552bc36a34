#pragma once
// What the steps of one flex container's visit read of the container: its style and request,
// its axes, and its content box as far as it is known so far, with the sizes an item takes from
// them before it is flexed.
#include <algorithm>
#include <optional>
#include <vector>

#include "sys/layout_engine/flex_alignment.h"
#include "sys/layout_engine/flex_items.h"

namespace layout_engine::flex {

// What a row's first layout in the run gave its items, where its final layout is at another
// width (see `replay_first_layout` in flexbox.cpp): its line's cross size and each item's
// main and used cross size.
struct FirstLayout {
  struct ItemSizes {
    double main = 0.0, cross = 0.0;
  };
  double line_cross = 0.0;
  std::vector<ItemSizes> items;
};

struct Container {
  LayoutTree& tree;
  const Style& style;
  const LayoutInput& input;
  Axes ax;
  bool single_line = true;
  // The content box; a size found from the content becomes definite here as the steps find it,
  // and the items' percentages resolve against it.
  const Size<std::optional<double>>& inner_size;
  // The cross size of the content box where the request or the style fixes it.
  std::optional<double> inner_cross;
  // The space the items' cross sizes are found in where nothing fixes them.
  AvailableSpace avail_cross;
  // A row measured under a min-content height whose ratio gives a height: no stretch target.
  bool cross_from_measured_ratio = false;
  // In a row's final layout, what its first layout in the run gave its items where that was at
  // another width.
  const FirstLayout* first = nullptr;

  // A size the item's style sets: a length or percentage, or the width a keyword resolved to (a
  // keyword height follows the content, as auto does).
  static std::optional<double> styled(const Dim& d, std::optional<double> basis, std::optional<double> resolved) {
    return d.is_intrinsic() ? resolved : resolve(d, basis);
  }
  std::optional<double> styled_cross(const Item& it) const {
    return styled(ax.row ? it.style().height : it.style().width, ax.cross(inner_size), ax.cross(it.sizes().size));
  }
  std::optional<double> styled_main(const Item& it) const {
    return styled(ax.row ? it.style().width : it.style().height, ax.main(inner_size), ax.main(it.sizes().size));
  }
  // The space an item's cross size is found in when nothing fixes it. Heights follow the
  // content whatever space is offered, so a row's items are asked without a height limit and
  // their caches answer every such request alike.
  // The space a column item fits its width into: the container's, as every box takes its own
  // margins off what it is offered.
  AvailableSpace open_cross(const Item&) const { return ax.row ? AvailableSpace::max_content() : avail_cross; }
  // A stretched item of a single line takes the container's cross size where that is definite
  // (a height the ratio gives counts, though the content may still make the container taller).
  std::optional<double> stretched_cross(const Item& it) const {
    if (!stretches(it, ax) || !single_line || !ax.cross(inner_size) || cross_from_measured_ratio) return std::nullopt;
    double c = *ax.cross(inner_size) - it.outer_cross_margins();
    return std::max(clamp_opt(c, ax.cross(it.sizes().min), ax.cross(it.sizes().max)), item_pb_cross(it, ax));
  }
  // Whether an item's flexed main size is definite: where the container's main size is, or the
  // item's flex basis is (its own size counts where the basis is auto and so takes it).
  bool main_definite_for(const Item& it) const {
    if (ax.main(inner_size)) return true;
    return it.style().flex_basis.is_auto() ? ax.main(it.sizes().size).has_value()
                                           : resolve(it.style().flex_basis, ax.main(inner_size)).has_value();
  }
};

}  // namespace layout_engine::flex
