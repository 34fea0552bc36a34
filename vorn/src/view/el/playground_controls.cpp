/*
 * Keeps the playground's two column widths within bounds while their edges are dragged, reset or
 * set directly. A press stores the clamped starting width in drag.value, each move works out the
 * width afresh from that start plus the whole delta, and the release saves it or, when cancelled,
 * puts the start back. Stored widths have fixed ranges; the limit set by the window is worked out
 * again on every press and move.
 */
#include "vorn/src/view/el/playground_controls.h"

#include <algorithm>
#include <cmath>

#include "vorn/src/view/el/handler_set.h"
#include "vorn/src/view/el/tx.h"

namespace vorn::playground {

// The minimums win over the window. At 500 points side_max would be 148 and is raised to 180, then
// list_max would be 118 and is raised to 150, so the columns plus the reserved 202 exceed the
// window.
std::pair<float, float> widths::clamp_pair(float list, float side, float window) {
  const float side_max = std::clamp(window - 150 - 202, 180.0f, 560.0f);
  const float s = std::clamp(side, 180.0f, side_max);
  const float list_max = std::clamp(window - s - 202, 150.0f, 520.0f);
  return {std::clamp(list, 150.0f, list_max), s};
}

namespace {

void store_width(float& width, float wanted, float min, float max) {
  if (std::isfinite(wanted) && wanted > 0) width = std::round(std::clamp(wanted, min, max));
}

}  // namespace

void Controls::set_widths(float list, float side) {
  store_width(list_width, list, widths::MIN_LIST, widths::MAX_LIST);
  store_width(side_width, side, widths::MIN_SIDE, widths::MAX_SIDE);
}

namespace {

enum class Edge { List, Side };

void drag_edge(Edge edge, Controls& controls, el::Drag& drag, el::tx::Tx& tx, float window) {
  tx.changed = true;
  float& width = edge == Edge::List ? controls.list_width : controls.side_width;
  switch (drag.phase) {
    case el::Phase::Down: {
      const auto [list, side] = widths::clamp_pair(controls.list_width, controls.side_width, window);
      drag.value = edge == Edge::List ? list : side;
      break;
    }
    case el::Phase::Move: {
      const auto [list, side] = widths::clamp_pair(controls.list_width, controls.side_width, window);
      if (edge == Edge::List) {
        const float bound = std::clamp(window - side - 200 - 2, 150.0f, 520.0f);
        width = std::round(std::min(bound, std::max(150.0f, drag.value + drag.delta[0])));
      } else {
        // Moving left widens this column, hence the minus: a start of 264 with a delta of -20 asks
        // for 284. The list column is not pushed aside; its clamped width limits the growth.
        const float bound = std::clamp(window - list - 200 - 2, 180.0f, 560.0f);
        width = std::round(std::min(bound, std::max(180.0f, drag.value - drag.delta[0])));
      }
      break;
    }
    case el::Phase::Up:
      if (drag.cancelled) width = drag.value;
      else controls.save_widths();
      break;
  }
}

}  // namespace

void drag_list_edge(Controls& controls, el::Drag& drag, el::tx::Tx& tx, float window) {
  drag_edge(Edge::List, controls, drag, tx, window);
}

void drag_side_edge(Controls& controls, el::Drag& drag, el::tx::Tx& tx, float window) {
  drag_edge(Edge::Side, controls, drag, tx, window);
}

void reset_list_width(Controls& controls, el::tx::Tx& tx) {
  tx.changed = true;
  controls.list_width = widths::DEFAULT_LIST;
  controls.save_widths();
}

void reset_side_width(Controls& controls, el::tx::Tx& tx) {
  tx.changed = true;
  controls.side_width = widths::DEFAULT_SIDE;
  controls.save_widths();
}

edit::TextEdit& filter_document(Controls& controls) { return controls.filter; }

}  // namespace vorn::playground
