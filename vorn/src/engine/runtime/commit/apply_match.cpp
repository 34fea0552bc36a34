// Matched elements and launches, run by apply right after the property phase. An element that
// enters under the name of one that left travels from where the old one was drawn, taking over
// its fill colour and opacity; a launch request makes an entering element fly in from a window
// point. Both hand the scene a layout travel and record the node in `travel_rects`.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "base/src/fx_hash.h"
#include "base/src/quoted.h"
#include "vorn-motion/src/scene/property.h"
#include "vorn-motion/src/scene/scene.h"
#include "vorn-motion/src/store/typed.h"
#include "vorn-motion/src/transition.h"
#include "vorn/src/view/el/tx.h"
#include "vorn/src/view/text_flight/selects.h"
#include "vorn/src/engine/runtime/commit/motion_rules.h"
#include "vorn/src/engine/runtime/commit/node_reads.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/engine/runtime/commit/text_layout/text_layout.h"

namespace vorn::runtime {
namespace {

using types::Node;
using vorn_motion::props::NodeId;
using vorn_motion::props::PropId;
using vorn_motion::scene::LayoutAnim;
using vorn_motion::scene::Phase;
using vorn_motion::spring::Spring;
using vorn_motion::value::Vec2;

using vorn_motion::scene::kOpacity;
constexpr Spring kFlightSpring{0.4f, 0.0f};

// A flight's travel: the spring on both axes, flown in world coordinates.
LayoutAnim flight_anim(const Spring& spring) {
  LayoutAnim anim;
  anim.x = anim.y = motion_rules::curve_of(spring);
  anim.travel = true;
  return anim;
}

// Lane by lane; a NaN on either side counts as different.
bool differs(const color::Color& a, const color::Color& b) {
  return !(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a);
}

// The node becomes the one travel record of its id.
void record_travel(Runtime& rt, const Node& n) {
  std::erase_if(rt.flights.travel_rects, [&](const auto& e) { return e.first == n.id; });
  rt.flights.travel_rects.emplace_back(n.id, node_reads::laid_rect(n));
}

// A duplicate name goes to the warning list when tooling keeps one; otherwise each text is
// printed once per process, so the mistake is seen without flooding every commit.
void warn_duplicate(Runtime& rt, std::string_view name) {
  std::string line = "duplicate matched id " + vorn::quoted(name) +
                     ": the last element in tree order is matched; give each element its own id";
  if (rt.commits.warnings) {
    rt.commits.warnings->push_back(std::move(line));
    return;
  }
  static std::mutex lock;
  static FxHashSet<std::string> printed;
  const std::lock_guard<std::mutex> guard(lock);
  if (printed.insert(line).second) std::fprintf(stderr, "vorn: %s\n", line.c_str());
}

// Node id to index in a list, built on first use.
class LazyIndex {
 public:
  explicit LazyIndex(std::span<const Node> list) : list_(list) {}
  std::optional<size_t> find(NodeId id) {
    if (!built_) {
      for (size_t j = 0; j < list_.size(); ++j) map_.emplace(list_[j].id, j);
      built_ = true;
    }
    const auto it = map_.find(id);
    return it == map_.end() ? std::nullopt : std::optional(it->second);
  }

 private:
  std::span<const Node> list_;
  bool built_ = false;
  FxHashMap<NodeId, size_t> map_;
};

}  // namespace

void Runtime::match_elements(std::span<const Node> fresh, std::span<const apply_scratch::Keyed> keyed, bool no_motion,
                             const el::tx::Tx& tx) {
  if (keyed.empty() && flights.matched.empty()) return;

  // 1. Names in tree order: the later element with a name wins.
  struct Entry {
    size_t index;
    bool entering;
  };
  FxHashMap<std::string_view, Entry> by_name;
  for (const apply_scratch::Keyed& k : keyed) {
    const auto [it, inserted] = by_name.insert_or_assign(std::string_view(*k.name), Entry{k.index, k.entering});
    if (!inserted) warn_duplicate(*this, *k.name);
  }

  // 2. The new list replaces the old one whatever happens next.
  // The keyed records come in tree order, so keeping each name's winner keeps that order.
  std::vector<std::pair<Rc<std::string>, NodeId>> previous = std::move(flights.matched);
  flights.matched.clear();
  for (const apply_scratch::Keyed& k : keyed) {
    if (by_name.at(std::string_view(*k.name)).index == k.index) flights.matched.emplace_back(k.name, fresh[k.index].id);
  }
  if (no_motion) return;

  // 3. Departed names hand over to entering elements, last first.
  LazyIndex old_index(tree.nodes);
  const auto shift_at = [&](size_t j) { return drawn_place(j).scroll_shift; };
  for (auto e = previous.rbegin(); e != previous.rend(); ++e) {
    const NodeId old_id = e->second;
    const auto it = by_name.find(std::string_view(*e->first));
    if (it == by_name.end() || !it->second.entering) continue;
    const Node& n = fresh[it->second.index];
    if (n.id == old_id || tree.node_index.contains(old_id)) continue;
    const auto phase = motion.scene.phase(old_id);
    if (!phase || phase->first == Phase::Exiting) continue;
    const auto j = old_index.find(old_id);
    if (!j) continue;
    const Node& o = tree.nodes[*j];

    // 4. What scrolled between the old element's paint and the new one's parent.
    Vec2 d{};
    if (drawn.current) {
      const std::array<float, 2> k = o.parent ? shift_at(*o.parent) : std::array<float, 2>{};
      std::array<float, 2> a{};
      for (auto p = n.parent; p; p = fresh[*p].parent) {
        if (const auto pj = old_index.find(fresh[*p].id)) {
          a = shift_at(*pj);
          break;
        }
      }
      d = {k[0] - a[0], k[1] - a[1] + drawn_offset(*j)};
    }

    // 5, 6. The spring, and the old element's fill and opacity as they are now.
    const Spring spring = tx.spring ? *tx.spring
                          : n.cold->flight && n.cold->flight->spring ? *n.cold->flight->spring
                                                                       : kFlightSpring;
    color::Color old_fill = o.visual.fill;
    if (vorn_motion::store::is_animating(motion.scene.store, old_id, vorn_motion::props::PaintProp::FillColor)) {
      if (const auto shown = motion.scene.get<color::Color>(old_id, vorn_motion::props::PaintProp::FillColor)) old_fill = *shown;
    }
    const std::optional<float> old_opacity = motion.scene.get<float>(old_id, kOpacity);

    // 7-9. The travel, then the colour and opacity handed over.
    motion.scene.match_geometry_offset(old_id, n.id, flight_anim(spring), d);
    const auto curve = motion_rules::curve_of(spring);
    if (differs(old_fill, n.visual.fill) && !node_reads::bound(n, live::Attribute::FillColor)) {
      motion.scene.set<color::Color>(n.id, vorn_motion::props::PaintProp::FillColor, motion_rules::kKindColor, old_fill);
      motion.scene.animate<color::Color>(n.id, vorn_motion::props::PaintProp::FillColor, motion_rules::kKindColor, n.visual.fill, curve);
    }
    if (old_opacity && !(*old_opacity == n.visual.opacity) && !node_reads::bound(n, live::Attribute::Opacity)) {
      motion.scene.set<float>(n.id, kOpacity, motion_rules::kKindFraction, *old_opacity);
      motion.scene.animate<float>(n.id, kOpacity, motion_rules::kKindFraction, n.visual.opacity, curve);
    }

    // 10. Records.
    record_travel(*this, n);
    std::erase(flights.launches.unclipped, n.id);
    if (tx.fly_matched) flights.launches.unclipped.push_back(n.id);
  }
}

void Runtime::launch_elements(std::span<const Node> fresh, bool no_motion, const el::tx::Tx& tx) {
  std::vector<flights::LaunchRequest> requests = std::move(flights.launches.requests);
  flights.launches.requests.clear();
  if (requests.empty() || no_motion) return;

  const LayoutAnim anim = flight_anim(tx.spring.value_or(kFlightSpring));
  LazyIndex old_index(tree.nodes);
  FxHashMap<NodeId, size_t> drawn_at;
  for (size_t k = 0; k < paint.painted_ids.size(); ++k) drawn_at.emplace(paint.painted_ids[k], k);

  for (const flights::LaunchRequest& request : requests) {
    // 1, 2. The first element the selector names, and only one that enters now.
    size_t target = 0;
    while (target < fresh.size() &&
           !flight::selects(request.selector, fresh[target].path,
                            fresh[target].key ? std::optional<std::string_view>(*fresh[target].key) : std::nullopt)) {
      ++target;
    }
    if (target == fresh.size()) continue;
    const Node& n = fresh[target];
    const auto phase = motion.scene.phase(n.id);
    const bool enters = !old_index.find(n.id) || (phase && phase->first == Phase::Exiting);
    if (!enters) continue;
    const auto& b = n.layout_result;  // window box: x0, y0, x1, y1

    // 3. Its first text's origin lands on the point, else its top-left corner.
    Vec2 t{};
    for (size_t j = target; j < fresh.size(); ++j) {
      if (j != target) {
        auto p = fresh[j].parent;
        while (p && *p > target) p = fresh[*p].parent;
        if (!p || *p != target) break;  // past the target's subtree
      }
      const Node& m = fresh[j];
      if (!m.text || !m.text_layout) continue;
      const auto& mb = m.layout_result;
      const auto extent = text_layout::text_extent(m, *m.text, *m.text_layout,
                                                   {mb[0], mb[1], mb[2] - mb[0], mb[3] - mb[1]}, window.pixel_scale);
      t = {extent.origin[0] - b[0], extent.origin[1] - b[1]};
      break;
    }

    // 4. The nearest painted ancestor maps the window point into the target's coordinates.
    std::array<float, 2> h{}, o{}, a{};
    float s = 1;
    for (auto p = n.parent; p; p = fresh[*p].parent) {
      const auto at = drawn_at.find(fresh[*p].id);
      if (at == drawn_at.end()) continue;
      const DrawnPlace place = drawn_place(at->second);
      h = place.scroll_shift;
      s = place.zoom;
      o = place.origin;
      a = place.anchor;
      break;
    }
    // A zoom of 0 or one that is not finite maps the point nowhere: the request is dropped.
    if (!(std::isfinite(s) && s != 0)) continue;

    // 5-7. The travel from the start rectangle, and its records.
    const vorn_motion::value::Rect from{(request.point.x - o[0]) / s + a[0] - t.x - h[0],
                                        (request.point.y - o[1]) / s + a[1] - t.y - h[1], b[2] - b[0], b[3] - b[1]};
    if (!std::isfinite(from.x) || !std::isfinite(from.y)) continue;
    motion.scene.launch(n.id, from, anim);
    record_travel(*this, n);
    std::erase_if(flights.launches.launched, [&](const flights::Launched& l) { return l.node == n.id; });
    flights::Launched record;
    record.node = n.id;
    record.start = {h[0], h[1]};
    flights.launches.launched.push_back(record);
  }
}

Runtime::DrawnPlace Runtime::drawn_place(size_t j) const {
  if (j >= paint.inherited.size()) return {};
  const types::Inh& handed = paint.inherited[j];
  return {handed.flight_offset, handed.scale, handed.mapped_origin, handed.origin};
}

float Runtime::drawn_offset(size_t j) const { return j < paint.sticky_offsets.size() ? paint.sticky_offsets[j] : 0.0f; }

}  // namespace vorn::runtime
