// Files dragged over the window from other applications: the host side keeps the drag's state,
// aims it at the element that takes the files and queues `Files` actions; the dispatch side
// re-aims, tells elements that the drag entered or left them, reports moves over an accepting
// element, and on a drop hands each element its accepted and its refused paths.
#include <fmt/format.h>

#include "vorn/src/engine/runtime/input/arms.h"

namespace vorn::runtime {

namespace {

using Point = std::array<float, 2>;

// The rectangle is left, top, right, bottom, with the right and bottom edges excluded. For {0, 0,
// 100, 50} the point x = 0 is inside and x = 100 is not, so two boxes sharing an edge never both
// claim a point on it.
bool contains(const std::array<float, 4>& r, Point p) { return r[0] <= p[0] && p[0] < r[2] && r[1] <= p[1] && p[1] < r[3]; }

// A drawn box or zone whose element can take part in aiming.
std::optional<size_t> live_index(const Runtime& rt, vorn_motion::props::NodeId id) {
  const auto it = rt.tree.node_index.find(id);
  // The id is compared with the node at the mapped index, so an outdated map entry gives no
  // element instead of a different one.
  if (it == rt.tree.node_index.end() || it->second >= rt.tree.nodes.size() || rt.tree.nodes[it->second].id != id) return std::nullopt;
  const size_t i = it->second;
  if (!rt.live_for_hit(i)) return std::nullopt;
  return i;
}

// Whether node `i` takes the dragged files: the split, when it does.
std::optional<drop_dispatch::Target> takes(const Runtime& rt, size_t i, const std::vector<std::string>& paths) {
  const types::Node& n = rt.tree.nodes[i];
  if (n.inert || rt.behind_modal(i) || rt.subtree_exiting(i)) return std::nullopt;
  if (!n.handlers.present() || !n.handlers->drop) return std::nullopt;
  const el::drop::DropSpec& spec = *n.handlers->drop;
  auto [accepted, rejected] = spec.split(paths);
  const bool refuses_visibly = spec.on_drop_rejected || spec.on_drop_rejected_hover;
  // An element that accepts nothing is still a target if it has a handler for refusals; without
  // one it is passed over and drop_target goes on to its parent. With three paths of which one is
  // accepted, the element is a target either way and carries the other two as rejected.
  if (accepted.empty() && (rejected.empty() || !refuses_visibly)) return std::nullopt;
  return drop_dispatch::Target{std::move(accepted), std::move(rejected), i};
}

// Looks the element up by key each time, since an aim outlives a single event and a node index
// might not. Null covers both an element that is gone and one without a drop spec.
const el::drop::DropSpec* spec_at(const Runtime& rt, const std::string& key) {
  const auto i = rt.node(key);
  if (!i || !rt.tree.nodes[*i].handlers.present()) return nullptr;
  return rt.tree.nodes[*i].handlers->drop.get();
}

void trace(Runtime& rt, std::string line) { rt.trace_event(std::move(line)); }

// The pointer at element `key` while its drop handler runs.
std::optional<el::tx::Tx::DropPoint> drop_point_at(const Runtime& rt, const std::string& key, std::optional<Point> point) {
  if (!point) return std::nullopt;
  const auto i = rt.node(key);
  if (!i) return std::nullopt;
  return el::tx::Tx::DropPoint{rt.to_local(*i, *point), *point};
}

}  // namespace

// Finds the element for a point in three steps: the top-most live hit box or drop zone, then its
// ancestors from the inside out, then the modal or window root. Without a point only the root is
// asked.
std::optional<drop_dispatch::Target> Runtime::drop_target(const std::vector<std::string>& paths,
                                                          std::optional<Point> point) const {
  const auto root_fallback = [&]() -> std::optional<drop_dispatch::Target> {
    const std::optional<size_t> root = focus.modal ? focus.modal : window_root();
    return root ? takes(*this, *root, paths) : std::nullopt;
  };
  if (!point) return root_fallback();
  const Point p = *point;
  // Outside the viewport not even the root takes the files. In a viewport 800 wide, x = 799.5 is
  // inside and x = 800 is outside.
  if (p[0] < 0 || p[1] < 0 || p[0] >= window.viewport[0] || p[1] >= window.viewport[1]) return std::nullopt;
  std::optional<size_t> hit, hit_at;
  // Runs from the last box to the first, so the latest painted one wins. Boxes whose node is no
  // longer live are skipped, not treated as blocking.
  for (size_t k = regions.hit_boxes.size(); k-- > 0;) {
    if (!contains(regions.hit_boxes[k].rect, p)) continue;
    if (const auto i = live_index(*this, regions.hit_boxes[k].node)) {
      hit = i;
      hit_at = k;
      break;
    }
  }
  for (size_t k = regions.drop_targets.size(); k-- > 0;) {
    if (!contains(regions.drop_targets[k].rect, p)) continue;
    const auto i = live_index(*this, regions.drop_targets[k].node);
    if (!i) continue;
    // With the hit at box 4, a zone with hit_index 5 replaces it and one with hit_index 4 does
    // not. Only the top-most live zone under the point is compared; the loop ends after it in both
    // cases.
    if (!hit || *hit_at < regions.drop_targets[k].hit_index) hit = i;  // painted above the top-most box
    break;
  }
  // With a modal open, a point over no box or zone has no target. A point that did hit something
  // still falls back to the modal below when no ancestor takes the files.
  if (!hit) return focus.modal ? std::nullopt : root_fallback();
  for (std::optional<size_t> at = hit; at; at = tree.nodes[*at].parent)
    if (auto target = takes(*this, *at, paths)) return target;
  return root_fallback();
}

std::optional<drop_dispatch::Aim> Runtime::drop_aim(const std::vector<std::string>& paths,
                                                    std::optional<Point> point) const {
  const auto target = drop_target(paths, point);
  if (!target) return std::nullopt;
  // The aim keeps the key path, not the node index, so it can be compared with aims from later
  // events. A false flag means that every path is refused.
  return drop_dispatch::Aim{tree.nodes[target->node].path, !target->accepted.empty()};
}

void Runtime::drag_files(std::vector<std::string> paths, std::optional<Point> point) {
  drop_dispatch::FileDrag& d = file_drag;
  d.active = true;
  d.point = point;
  d.move_queued = false;
  d.target = drop_aim(paths, point);
  d.paths = paths;
  // Queued even when nothing was aimed at, so the dispatch side can still tell a previously
  // entered element that the drag has left it.
  frame_input.actions.push(action::Files{drop_dispatch::file_event::Over{std::move(paths), point}});
}

// Returns true exactly when an action was queued.
bool Runtime::drag_files_to(std::optional<Point> point) {
  drop_dispatch::FileDrag& d = file_drag;
  if (!d.active) return false;
  const bool moved = d.point != point;
  d.point = point;
  std::optional<drop_dispatch::Aim> aim = drop_aim(d.paths, point);
  if (!aim && !d.target) return false;
  if (aim == d.target) {
    const el::drop::DropSpec* spec = aim->second ? spec_at(*this, aim->first) : nullptr;
    // At most one move waits in the queue. Five pointer moves before the next dispatch queue one
    // `Moved`, which carries no point; the dispatch side reads the latest from `file_drag`.
    if (!spec || !spec->on_drop_move || !moved || d.move_queued) return false;
    d.move_queued = true;
    frame_input.actions.push(action::Files{drop_dispatch::file_event::Moved{}});
    return true;
  }
  // Also reached when the aim becomes empty, so that leaving the last target is reported as well.
  d.target = std::move(aim);
  frame_input.actions.push(action::Files{drop_dispatch::file_event::Over{d.paths, point}});
  return true;
}

void Runtime::drop_files(std::vector<std::string> paths, std::optional<Point> point) {
  drop_dispatch::FileDrag& d = file_drag;
  // The host side's state ends here, before the drop is dispatched, which is why `Dropped` carries
  // its own paths and point. `hover` is left alone, because dispatch_files still has to tell that
  // element that the drag is over.
  d.active = false;
  d.paths.clear();
  d.target.reset();
  d.point.reset();
  frame_input.actions.push(action::Files{drop_dispatch::file_event::Dropped{std::move(paths), point}});
}

void Runtime::drag_files_leave() {
  drop_dispatch::FileDrag& d = file_drag;
  // A leave that follows a drop or another leave queues nothing.
  if (!d.active) return;
  d.active = false;
  d.paths.clear();
  d.target.reset();
  d.point.reset();
  frame_input.actions.push(action::Files{drop_dispatch::file_event::Left{}});
}

// Returns whether a handler ran, not whether the hover changed: entering an element without a
// hover handler gives false.
bool Runtime::set_drop_hover(std::optional<drop_dispatch::Aim> aim, std::optional<Point> point, el::tx::Tx& into) {
  drop_dispatch::FileDrag& d = file_drag;
  if (!d.hover && !aim) return false;
  // The accept flag is part of the comparison. If the same element goes from accepting to
  // refusing, its accepting handler hears false and its refusing handler hears true.
  if (d.hover && aim && d.hover->first == *aim) return false;
  auto leaving = std::exchange(d.hover, std::nullopt);
  if (aim) {
    const el::drop::DropSpec* spec = spec_at(*this, aim->first);
    el::drop::DropFlagHandler handler;
    if (spec) handler = aim->second ? spec->on_drop_hover : spec->on_drop_rejected_hover;
    // The handler is remembered with the aim, as the fallback for the leave call when the lookup
    // by key finds none.
    d.hover = std::pair{*aim, handler};
  }
  bool called = false;
  const auto tell = [&](const drop_dispatch::Aim& who, const el::drop::DropFlagHandler& remembered, bool flag) {
    const el::drop::DropSpec* spec = spec_at(*this, who.first);
    el::drop::DropFlagHandler handler;
    if (spec) handler = who.second ? spec->on_drop_hover : spec->on_drop_rejected_hover;
    if (!handler) handler = remembered;
    if (!handler) return;
    trace(*this, fmt::format("{}:{}:{}", who.second ? "drop-hover" : "drop-rejected-hover", flag, who.first));
    // Only the entering call sees a drop point. It is reset after each call so that it does not
    // stay in the transaction.
    if (flag) into.drop_point = drop_point_at(*this, who.first, point);
    states::States s = handler_states();
    (*handler)(s, flag, into);
    into.drop_point.reset();
    called = true;
  };
  // The old element is told before the new one, so both writes reach the same transaction in
  // leave, enter order.
  if (leaving) tell(leaving->first, leaving->second, false);
  if (d.hover) tell(d.hover->first, d.hover->second, true);
  return called;
}

bool Runtime::hover_files(const std::vector<std::string>& paths, std::optional<Point> point, el::tx::Tx& into) {
  std::optional<drop_dispatch::Aim> aim = drop_aim(paths, point);
  // The host side's aim is refreshed only while the drag is active; an `Over` dispatched after the
  // drop must not bring back the cleared target.
  if (file_drag.active) file_drag.target = aim;
  bool handled = set_drop_hover(aim, point, into);
  // This runs for `Over` as well as `Moved`, so an accepting element with a move handler gets its
  // first position directly after its hover call.
  if (aim && aim->second && point) {
    const el::drop::DropSpec* spec = spec_at(*this, aim->first);
    const auto at = drop_point_at(*this, aim->first, point);
    if (spec && spec->on_drop_move && at) {
      const auto handler = spec->on_drop_move;
      trace(*this, "drop-move:" + aim->first);
      into.drop_point = at;
      states::States s = handler_states();
      (*handler)(s, {at->local[0], at->local[1], at->window[0], at->window[1]}, into);
      into.drop_point.reset();
      handled = true;
    }
  }
  return handled;
}

bool Runtime::dispatch_files(drop_dispatch::FileEvent event, el::tx::Tx& into) {
  using namespace drop_dispatch::file_event;
  if (auto* over = std::get_if<Over>(&event)) return hover_files(over->paths, over->point, into);
  if (std::holds_alternative<Moved>(event)) {
    // Cleared before the active check, so that drag_files_to can queue the next move whatever
    // happens here.
    file_drag.move_queued = false;
    if (!file_drag.active) return false;
    // hover_files takes the paths by reference and runs handlers, so it gets a copy, not the list
    // in the drag state.
    const std::vector<std::string> paths = file_drag.paths;
    return hover_files(paths, file_drag.point, into);
  }
  if (std::holds_alternative<Left>(event)) return set_drop_hover(std::nullopt, std::nullopt, into);
  auto& dropped = std::get<Dropped>(event);
  // The drop is aimed afresh at its own point, before the hover handlers below can run. The
  // hovered element is told of the leave first, even when nothing takes the drop.
  std::optional<drop_dispatch::Target> target = drop_target(dropped.paths, dropped.point);
  bool handled = set_drop_hover(std::nullopt, std::nullopt, into);
  if (!target) return handled;
  const types::Node& n = tree.nodes[target->node];
  // The spec and key are copied so that the handler calls below do not read them from the node.
  const el::drop::DropSpec spec = *n.handlers->drop;
  const std::string key = n.path;
  into.drop_point = drop_point_at(*this, key, dropped.point);
  states::States s = handler_states();
  // Both handlers can run for one drop: with two paths accepted and one refused, on_drop gets the
  // two and on_drop_rejected the one, in the same transaction.
  if (!target->accepted.empty() && spec.on_drop) {
    trace(*this, fmt::format("drop-files:{}:{}", target->accepted.size(), key));
    (*spec.on_drop)(s, target->accepted, into);
    handled = true;
  }
  if (!target->rejected.empty() && spec.on_drop_rejected) {
    trace(*this, fmt::format("drop-rejected:{}:{}", target->rejected.size(), key));
    (*spec.on_drop_rejected)(s, target->rejected, into);
    handled = true;
  }
  into.drop_point.reset();
  return handled;
}

}  // namespace vorn::runtime
