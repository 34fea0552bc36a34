#pragma once
// What a single-line row found when it was sized at a width: its line and each item's flexed
// and stretched sizes. Its final layout at that width and the height that run gave is the same
// run up to placing the items (see `keeps_sizing_outcome` below), so where the host keeps this
// record beside the row for the layout run, the final layout places the items from it instead
// of finding their bases, flexing them and asking their heights again.
#include <optional>
#include <vector>

#include "sys/layout_engine/flex_container.h"
#include "sys/layout_engine/flex_items.h"

namespace layout_engine::flex {

struct ItemOutcome {
  double main = 0.0;   // flexed main size (border box)
  double cross = 0.0;  // used cross size
};

// An item's content widths under the min-content and max-content constraints, as far as found.
struct ContentWidths {
  std::optional<double> min, max;
};

struct RunRecord {
  // Per item (in the row's order), for the items whose content widths are their own alone: an
  // item without percentages, a ratio or keyword sizes, asked while its height is still open, is
  // asked the same whatever the row's request, so one answer serves every run of the layout.
  std::vector<ContentWidths> content;

  // The last sizing run's outcome, once one is kept.
  bool valid = false;
  // The sizing run it holds: the row's border-box width and the height it found, and what else
  // of the request the row's own sizes and its items' percentages read.
  double width = 0.0;
  double height = 0.0;
  std::optional<double> parent_width;
  SizingMode sizing = SizingMode::Inherent;
  uint8_t in_block_context = 0;
  bool width_indefinite = false;
  Line line;
  std::vector<ItemOutcome> items;
};

// Whether an item's content widths, asked without a cross size, depend on the item alone (see
// `RunRecord::content`).
bool content_widths_are_the_items_own(const Style& item);
// Whether the container's runs keep and take sizing outcomes: a single-line row without a ratio,
// whose own height and height limits are auto and whose sizes are no keywords. Given its height,
// such a row takes exactly that height as its line's, and nothing else of its own changes.
bool keeps_sizing_outcome(const Container& fc);
// Whether what a sizing run found holds for the final layout at the width and height it found:
// every item stretches to the line without a ratio, keyword sizes or percentages of the row's
// height, and its width ignores a given height. With the height given, the final layout measures
// each item's content at the stretched height instead of without one (the same widths, so the
// same bases and flexed sizes), and takes the line's height from the row's instead of from the
// items' heights (the same height, so the same stretched sizes).
bool items_keep_sizing_outcome(const Container& fc, std::span<const Item> items);
// Keeps a sizing run's outcome: the run is asked for the row's height at its border-box width
// `width` and found `height`.
void keep_sizing_outcome(RunRecord& record, const LayoutInput& input, double width, double height, const Line& line,
                         std::span<const Item> items);
// Whether a final layout at border-box `known` size, whose line takes `inner_cross`, is the run
// the record holds up to placing the items; if so, the items take their sizes from it.
bool take_sizing_outcome(const RunRecord& record, const LayoutInput& input, Size<std::optional<double>> known,
                         double inner_cross, std::span<Item> items);

}  // namespace layout_engine::flex
