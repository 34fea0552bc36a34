/*
 * Carries out the scrolling a transaction asked for, in a fixed order: reveals, the caret, jumps
 * to the bottom, pages, then explicit offsets. The last three look up a viewport by key and write
 * its scroll state directly, so a later group overrides or builds on what an earlier one left
 * there. After each of those groups a window pass commits again if a virtual list needs other
 * rows, and the next group then reads the updated tree.
 */
#include "vorn/src/runtime/frame/scroll_requests.h"

#include <algorithm>
#include <cmath>

#include "vorn/src/runtime/frame/caret.h"
#include "vorn/src/runtime/runtime.h"

namespace vorn::runtime::frame {

namespace {

constexpr double kAtBottomSlack = 0.5;
constexpr uint8_t kNotScrolling = 2, kSticksToEnd = 1;

// The first node that answers to `key` and is not leaving.
std::optional<size_t> live_node(const Runtime& rt, std::string_view key) {
  for (size_t i = 0; i < rt.nodes.size(); ++i)
    if (rt.nodes[i].named(key) && !rt.subtree_exiting(i)) return i;
  return std::nullopt;
}

bool vertical_viewport(const types::Node& node) {
  const auto& scroll = node.cold->scroll;
  return scroll && *scroll != kNotScrolling && node.cold->scroll_x == 0;
}

// The vertical scroll viewport at or above node `i`.
std::optional<size_t> viewport_above(const Runtime& rt, size_t i) {
  // The walk starts at the node itself, so a key may name the viewport or anything inside it; the
  // nearest vertical viewport wins.
  for (std::optional<size_t> at = i; at; at = rt.nodes[*at].parent)
    if (vertical_viewport(rt.nodes[*at])) return at;
  return std::nullopt;
}

float height_of(const types::Node& node) { return node.layout_result[3] - node.layout_result[1]; }
bool sticks(const types::Node& node) { return node.cold->scroll == kSticksToEnd; }

// Ends any running glide along with the move. Only a viewport that sticks to its end can become
// stuck, and only within the slack: with a range of 300, 299.6 sticks and 299 does not.
void settle_at(types::ScrollState& s, double offset, bool stick) {
  s.offset_y = clamp_offset(offset, s.range);
  s.glide = false;
  s.speed = 0;
  s.stuck = stick && s.offset_y >= s.range - kAtBottomSlack;
}

// Commits at most once, with an empty transaction, for the first list that wants other rows.
// Returning right after also avoids iterating on over a map the commit may have changed.
void window_pass(Runtime& rt) {
  for (auto& [path, list] : rt.virtual_lists) {
    if (!rt.wants_window(path, list)) continue;
    el::tx::Tx empty = rt.transaction();
    ++rt.turn.commits;
    rt.turn.commit(rt, empty);
    rt.step_scroll(0);
    return;
  }
}

// Each request's viewport with its scroll state, or none.
struct Target {
  // Both members refer into the runtime's current nodes and scroll states, so look the target up
  // afresh for each request and do not keep one across a window pass.
  size_t node;
  types::ScrollState* state;
};
std::optional<Target> target_of(Runtime& rt, std::string_view key) {
  const auto node = live_node(rt, key);
  if (!node) return std::nullopt;
  const auto viewport = viewport_above(rt, *node);
  if (!viewport) return std::nullopt;
  const auto state = rt.scroll_states.find(rt.nodes[*viewport].id);
  if (state == rt.scroll_states.end()) return std::nullopt;
  return Target{*viewport, &state->second};
}

}  // namespace

// Drops every segment that starts with "#", digits or not: "page/#2/list" with row "r7" gives
// "page/list/r7". If nothing is left of the path, the row stands alone.
std::string reveal_key(std::string_view list_path, std::string_view row) {
  std::string prefix;
  bool first = true;
  size_t from = 0;
  while (from <= list_path.size()) {
    const size_t cut = std::min(list_path.find('/', from), list_path.size());
    const std::string_view segment = list_path.substr(from, cut - from);
    if (!segment.starts_with('#')) {
      if (!first) prefix += '/';
      prefix += segment;
      first = false;
    }
    from = cut + 1;
  }
  return prefix.empty() ? std::string(row) : prefix + "/" + std::string(row);
}

double clamp_offset(double offset, double largest) {
  const double top = largest > 0 ? largest : 0;  // NaN and negative bounds give 0
  // `std::clamp` would hand a NaN straight back.
  if (std::isnan(offset)) return 0;
  return std::clamp(offset, 0.0, top);
}

// A page is nine tenths of the viewport, so some content stays in sight; negative counts go up. A
// height of 500 and -2 pages give about -900.
double page_distance(float viewport_height, int32_t pages) {
  const float page = viewport_height * 0.9f;
  return double(page) * double(pages);
}

// Limits the glide to the last two viewport heights. With target 5000 and extent 600, a start from
// 0 jumps to 3800, while 4500 is kept.
double bottom_glide_start(double before, double target, double extent) {
  const double start = std::fmax(before, target - 2 * extent);
  return std::isnan(start) ? before : start;
}

void carry_out_scroll_requests(Runtime& rt, el::tx::Tx& tx) {
  // Emptying the lists and the caret flag here means each request is served once, even when its
  // key finds no target.
  auto bottoms = std::exchange(tx.bottom_requests, {});
  auto pages = std::exchange(tx.page_scrolls, {});
  auto offsets = std::exchange(tx.scroll_requests, {});
  auto reveals = std::exchange(tx.reveals, {});
  const bool caret = std::exchange(rt.turn.caret_reveal, false);
  if (tx.instant) {
    for (auto& b : bottoms) b.smooth = false;
    for (auto& o : offsets) o.animation.reset();
  }
  if (bottoms.empty() && pages.empty() && offsets.empty() && reveals.empty() && !caret) return;

  rt.drop_scroll_holds();
  for (const auto& reveal : reveals) rt.reveal_row(reveal, tx.instant);
  const bool any_request = !bottoms.empty() || !pages.empty() || !offsets.empty();
  if (any_request || caret) rt.step_scroll(0);
  // After an edit the caret stays in view; rows the scroll brings in are mounted at once.
  if (caret && follow_caret(rt)) window_pass(rt);

  if (!bottoms.empty()) {
    const bool glide_allowed = !rt.reduced_motion && !rt.turn.frame_settle;
    for (const auto& bottom : bottoms) {
      const auto t = target_of(rt, bottom.key);
      if (!t) continue;
      const double before = t->state->offset_y, target = t->state->range;
      const bool stick = sticks(rt.nodes[t->node]);
      // Within the slack there is nothing worth gliding over, so the offset is set outright.
      if (bottom.smooth && glide_allowed && target - before > kAtBottomSlack) {
        t->state->offset_y = bottom_glide_start(before, target, height_of(rt.nodes[t->node]));
        // A gliding viewport is not at its end yet, so it must not count as stuck.
        t->state->stuck = false;
        t->state->glide = true;
      } else {
        t->state->offset_y = clamp_offset(target, t->state->range);
        t->state->glide = false;
        t->state->speed = 0;
        t->state->stuck = stick;
      }
    }
    window_pass(rt);
  }

  if (!pages.empty()) {
    for (const auto& page : pages) {
      const auto t = target_of(rt, page.key);
      if (!t) continue;
      rt.drop_scroll_holds();
      const types::Node& viewport = rt.nodes[t->node];
      // Pages for the same viewport add up, since each starts from the offset the one before left,
      // already clamped.
      settle_at(*t->state, t->state->offset_y + page_distance(height_of(viewport), page.pages), sticks(viewport));
    }
    window_pass(rt);
  }

  if (!offsets.empty()) {
    for (const auto& request : offsets) {
      const auto t = target_of(rt, request.key);
      // A request without a vertical offset leaves the viewport as it is.
      if (!t || !request.y) continue;
      settle_at(*t->state, std::max(double(*request.y), 0.0), sticks(rt.nodes[t->node]));
    }
    window_pass(rt);
  }
}

}  // namespace vorn::runtime::frame
