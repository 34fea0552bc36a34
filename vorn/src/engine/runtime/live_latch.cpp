// The runtime side of live values: which sources this window listens to, and how changed values
// reach the retained nodes and the motion scene once a frame.
#include <algorithm>

#include "vorn-motion/src/transition.h"
#include "base/src/fx_hash.h"
#include "vorn/src/core/color/color.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/core/live_values/live.h"
#include "vorn/src/core/pixels/pixels.h"
#include "vorn/src/engine/runtime/commit/list_traits.h"
#include "vorn/src/engine/runtime/commit/motion_rules.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::runtime {

void (*subscribe_live_probe)(Runtime&) = nullptr;

namespace {

using live::Attribute;
using live::Lanes;
using live::ReadResult;
using vorn_motion::curve::Anim;
using vorn_motion::props::NodeId;
using vorn_motion::props::PropId;
using vorn_motion::scene::Scene;
using vorn_motion::spring::Spring;
using vorn_motion::value::Vec2;

using list_traits::image_source;
using list_traits::live_text;

// Calls `f` with every source the node reads: its bindings, its live text, its image.
template <class F>
void for_each_source(const types::Node& node, F&& f) {
  for (const live::Bound& bound : node.cold->live) f(*bound.source);
  if (live::LiveText* text = live_text(node)) f(*text->stamp);
  if (live::Source* image = image_source(node)) f(*image);
}

// How one attribute maps onto the scene: which property and track, and how its lanes turn into
// the property's value.
struct Target {
  PropId prop;
  uint8_t track;
};

constexpr Target target_of(Attribute attribute) {
  switch (attribute) {
    case Attribute::Opacity: return {vorn_motion::scene::kOpacity, 3};
    case Attribute::Offset: return {vorn_motion::scene::kOffset, 0};
    case Attribute::Scale: return {vorn_motion::scene::kScale, 1};
    case Attribute::FillColor: return {vorn_motion::props::PaintProp::FillColor, 5};
    case Attribute::Blur: return {vorn_motion::scene::kBlur, 4};
    case Attribute::Trim: return {vorn_motion::props::PaintProp::Trim, 9};
    case Attribute::Frame: break;
  }
  return {vorn_motion::scene::kFrame, 0};  // the frame goes through the scene's frame operations instead
}

// The value a result leaves the property at: the set or animated value, or a timed run's end.
const Lanes* final_lanes(const ReadResult& result) {
  if (const auto* set = std::get_if<ReadResult::Set>(&result.change)) return &set->value;
  if (const auto* animate = std::get_if<ReadResult::Animate>(&result.change)) return &animate->value;
  if (const auto* timed = std::get_if<ReadResult::Timed>(&result.change)) return &timed->to;
  return nullptr;
}

// Value rules: opacity within 0..1, scale and blur at least 0; pairs and colours as written.
float float_value(Attribute attribute, const Lanes& lanes) {
  if (attribute == Attribute::Opacity) return std::clamp(lanes[0], 0.0f, 1.0f);
  return std::max(lanes[0], 0.0f);
}
Vec2 vec2_value(Attribute, const Lanes& lanes) { return {lanes[0], lanes[1]}; }
color::Color color_value(Attribute, const Lanes& lanes) { return {lanes[0], lanes[1], lanes[2], lanes[3]}; }

vorn_motion::value::Rect frame_of(const Lanes& lanes) {
  return {lanes[0], lanes[1], std::max(lanes[2], 0.0f), std::max(lanes[3], 0.0f)};
}

// Applies one read result of a binding of a value type T to its scene property.
template <class T>
void apply_value(Scene& scene, NodeId id, const live::Bound& bound, const Target& to, const ReadResult& result,
                 T (*value_of)(Attribute, const Lanes&)) {
  const Attribute attribute = bound.attribute;
  if (const auto* set = std::get_if<ReadResult::Set>(&result.change)) {
    scene.set<T>(id, to.prop, to.track, value_of(attribute, set->value));
  } else if (const auto* animate = std::get_if<ReadResult::Animate>(&result.change)) {
    const T value = value_of(attribute, animate->value);
    std::optional<Spring> motion = bound.motion;
    if constexpr (std::is_same_v<T, float>) {
      // A value moving down may take its own, usually quicker, motion.
      const std::optional<float> current = scene.get<float>(id, to.prop);
      if (current && *current > value && bound.fall_motion) motion = bound.fall_motion;
    }
    if (motion) scene.animate<T>(id, to.prop, to.track, value, *motion);
    else scene.set<T>(id, to.prop, to.track, value);
  } else if (const auto* timed = std::get_if<ReadResult::Timed>(&result.change)) {
    const T end = value_of(attribute, timed->to);
    if (!bound.motion) {
      scene.set<T>(id, to.prop, to.track, end);
      return;
    }
    scene.animate<T>(id, to.prop, to.track, value_of(attribute, timed->from), *bound.motion);
    // The run to the end value lasts the writer's duration, shaped by the fall motion if there
    // is one, else by the motion.
    const Spring shape = bound.fall_motion.value_or(*bound.motion);
    Anim anim;
    if (vorn_motion::transition::is_instant(shape)) {
      anim.curve = vorn_motion::curve::Instant{};
    } else {
      anim.curve = Spring{float(std::max(timed->seconds, 0.0001)), shape.bounce};
    }
    scene.animate<T>(id, to.prop, to.track, end, anim);
  }
}

void apply_frame(Scene& scene, NodeId id, const live::Bound& bound, const ReadResult& result) {
  if (const auto* animate = std::get_if<ReadResult::Animate>(&result.change); animate && bound.motion) {
    vorn_motion::scene::LayoutAnim anim;
    anim.x = anim.y = motion_rules::curve_of(*bound.motion);
    scene.set_frame_drawn(id, frame_of(animate->value), anim);
    return;
  }
  if (const Lanes* lanes = final_lanes(result)) scene.land_frame(id, frame_of(*lanes));
}

// Whether the node or one of its ancestors in the scene is on its way out.
bool in_exiting_subtree(const Scene& scene, NodeId id) {
  const auto found = scene.slot(id);
  if (!found) return false;
  for (uint32_t s = *found; s != vorn_motion::scene::NONE; s = scene.nodes[s].parent) {
    if (scene.nodes[s].phase == vorn_motion::scene::Phase::Exiting) return true;
  }
  return false;
}

}  // namespace

void Runtime::set_live_waker(std::function<void()> waker) {
  for (const auto& subscription : live_values.subscriptions) subscription->active.store(false);
  live_values.subscriptions.clear();
  live_values.wake = live::Wake::make(std::move(waker));
  live_values.wake->visible.store(window.visible);
  subscribe_live();
}

bool Runtime::subscribe_live() {
  // The new set is built before anything is let go: a subscription that stays in use stays
  // active throughout, so a writer on another thread never finds it switched off.
  FxHashMap<uint64_t, std::shared_ptr<live::Subscription>> previous;
  previous.reserve(live_values.subscriptions.size());
  for (auto& subscription : live_values.subscriptions) previous.emplace(subscription->source_id, std::move(subscription));

  std::vector<std::shared_ptr<live::Subscription>> next;
  FxHashSet<uint64_t> kept;
  bool carries_values = false;
  const auto subscribe = [&](const types::Node& node) {
    // Ramps start for this window the first time it shows them.
    for (const live::Bound& bound : node.cold->live) bound.attach(live_values.token, clock.now);
    bool any = false;
    for_each_source(node, [&](const live::Source&) { any = true; });
    if (!any || !motion.scene.contains(node.id)) return;
    carries_values = carries_values || !node.cold->live.empty() || live_text(node);
    for_each_source(node, [&](live::Source& source) {
      if (!kept.insert(source.id).second) return;
      if (auto it = previous.find(source.id); it != previous.end()) {
        next.push_back(std::move(it->second));
        previous.erase(it);
      } else {
        next.push_back(source.subscribe(live_values.wake));
      }
    });
  };
  // Only the nodes with a source when the installed list's traits say which those are.
  if (tree.traits_current()) {
    for (const list_traits::Entry& e : tree.traits.entries)
      if (e.traits & list_traits::kLiveSource) subscribe(tree.nodes[e.index]);
  } else {
    for (const types::Node& node : tree.nodes) subscribe(node);
  }
  live_values.subscriptions = std::move(next);
  if (subscribe_live_probe) subscribe_live_probe(*this);

  // What no node uses any more stops waking the window.
  for (const auto& [id, subscription] : previous) subscription->active.store(false);
  return carries_values;
}

bool Runtime::latch_live(bool force) {
  if (!window.visible || live_values.subscriptions.empty() || !(force || live_values.pending)) return false;
  live_values.pending = false;
  for (types::Node& node : tree.nodes) {
    latch_live_text(node);
    latch_bindings(node);
  }
  return live_values.pending;
}

void Runtime::latch_live_text(types::Node& node) {
  live::LiveText* source = live_text(node);
  if (!source) return;
  const std::optional<live::Word>& seen = node.cold->live_seen;
  if (seen && source->stamp->value.load() == *seen) return;  // nothing new, nothing copied

  // A node that never read the text starts from a stamp the text cannot have now.
  live::Word stamp = seen.value_or(~source->stamp->value.load());
  const auto fresh = source->read(stamp);
  node.cold.deref_mut().live_seen = stamp;
  if (!fresh || !*fresh || **fresh == node.text->source_text()) return;

  el::text_spec::TextSpec& spec = cold::detail::make_unique(node.text);
  spec.replace_content(**fresh);
  spec.apply_case();
  node.text_layout = text->layout_live(spec.content, spec.font, window.pixel_scale);
}

void Runtime::latch_bindings(types::Node& node) {
  if (node.cold->live.empty()) return;
  types::NodeCold& cold = node.cold.deref_mut();
  for (live::Bound& bound : cold.live) {
    const ReadResult result = bound.read(live_values.token, clock.now);
    live_values.pending = live_values.pending || result.still_moving;
    if (std::holds_alternative<ReadResult::Unchanged>(result.change)) continue;

    const Target to = target_of(bound.attribute);
    switch (bound.attribute) {
      case Attribute::Opacity:
      case Attribute::Scale:
      case Attribute::Blur:
        apply_value<float>(motion.scene, node.id, bound, to, result, float_value);
        break;
      case Attribute::Offset:
      case Attribute::Trim:
        apply_value<Vec2>(motion.scene, node.id, bound, to, result, vec2_value);
        break;
      case Attribute::FillColor: {
        apply_value<color::Color>(motion.scene, node.id, bound, to, result, color_value);
        // The node paints with the newest colour as well.
        if (const Lanes* lanes = final_lanes(result)) node.visual.fill = color_value(bound.attribute, *lanes);
        break;
      }
      case Attribute::Frame:
        apply_frame(motion.scene, node.id, bound, result);
        break;
    }
  }
}

bool Runtime::latch_live_for_frame() {
  if (!window.visible) return false;
  if (live_values.wake->pending.exchange(false)) return latch_live(true);
  if (live_values.pending || live_values.wake->pending.load()) return latch_live(false);
  return false;
}

void Runtime::publish_live_frames() {
  if (!live_values.publish_frames) return;
  for (const types::Node& node : tree.nodes) {
    const auto& source = node.handlers->live_source;
    if (!source || in_exiting_subtree(motion.scene, node.id)) continue;
    const std::optional<vorn_motion::value::Rect> frame = motion.scene.world(node.id);
    if (!frame) continue;
    live::Live<Lanes>(source).set({frame->x, frame->y, frame->width, frame->height});
  }
}

}  // namespace vorn::runtime
