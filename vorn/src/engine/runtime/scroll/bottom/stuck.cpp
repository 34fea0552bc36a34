// Where a stuck viewport is painted: the offset that pins its content's end to its bottom in the
// presented frame. The content may lag its layout (a stack whose rows still grow in), and the
// viewport's own bottom may be animating; both move the pinned offset with them.
#include <cmath>
#include <limits>

#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/engine/runtime/scroll/bottom/content.h"

namespace vorn::runtime::scroll_bottom {

std::optional<double> stuck_lag(const Runtime& rt, size_t viewport, size_t content, float painted_bottom) {
  const auto shown = rt.motion.scene.presented(rt.tree.nodes[content].id);
  if (!shown) return std::nullopt;
  return double(shown->rect.y - rt.tree.nodes[content].layout_result[1]) -
         double(painted_bottom - rt.tree.nodes[viewport].layout_result[3]);
}

std::optional<double> stuck_offset(const Runtime& rt, size_t viewport, float painted_bottom) {
  const types::Node& v = rt.tree.nodes[viewport];
  if (!v.cold.present() || v.cold->scroll.value_or(0) == 0) return std::nullopt;
  const auto st = rt.scrolling.states.find(v.id);
  if (st == rt.scrolling.states.end() || !st->second.stuck) return std::nullopt;
  const types::ScrollState& s = st->second;
  const auto content = scroll_content(rt, viewport);
  if (!content) return std::nullopt;
  const auto lag = stuck_lag(rt, viewport, *content, painted_bottom);
  if (!lag) return std::nullopt;
  const auto first = next_scroll_child(rt, viewport, viewport);
  if (!first) return std::nullopt;

  // The content's end: the lowest child bottom, less the trailing space a stack keeps beyond its
  // laid-out padding.
  double end = std::nan("");
  for (auto k = first; k; k = next_scroll_child(rt, viewport, *k)) {
    const types::Node& n = rt.tree.nodes[*k];
    float extra = 0;
    if (const auto stack = rt.motion.stacks.find(n.id); stack != rt.motion.stacks.end())
      extra = std::max(stack->second.tail - n.layout_result[11], 0.0f);
    const double b = double(n.layout_result[3] - extra);
    if (std::isnan(b)) continue;
    end = std::isnan(end) ? b : std::max(end, b);
  }
  const double limit = s.growth_end && s.offset_y <= *s.growth_end + 1e-6 ? *s.growth_end
                                                                          : std::numeric_limits<double>::infinity();
  if (s.following_growth) {
    const double d = double(v.layout_result[3]) - end;
    if (d <= 0.5 || *lag - d >= -0.5) return *lag + std::min(rt.scroll_overflow(viewport), limit);
  }
  if (s.max_y > 0) return std::max(*lag + std::min(s.max_y, limit), 0.0);
  const double at = *lag + std::min(rt.scroll_overflow(viewport), limit);
  if (at > 0) return at;
  return std::nullopt;
}

}  // namespace vorn::runtime::scroll_bottom
