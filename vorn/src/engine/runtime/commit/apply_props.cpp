// The property phase of apply for one node. Every property reaches the value the node asks for
// either at once or by animation, under the landing flags and specs the node was given; colours
// keep a track only from the first commit in which they changed.
#include "vorn/src/engine/runtime/commit/apply_props.h"

#include <algorithm>
#include <cmath>

#include "vorn-motion/src/scene/property.h"
#include "vorn-motion/src/scene/scene.h"
#include "vorn-motion/src/store/node_tracks.h"
#include "vorn-motion/src/store/typed.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/clean_node.h"
#include "vorn/src/engine/runtime/commit/apply_node.h"
#include "vorn/src/engine/runtime/commit/node_reads.h"
#include "vorn/src/engine/runtime/motion/word_starts.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime::apply_props {
namespace {

using types::Node;
using vorn_motion::curve::Anim;
using vorn_motion::props::NodeId;
using vorn_motion::props::PropId;
using vorn_motion::scene::Scene;
using vorn_motion::store::NodeTracks;
using vorn_motion::value::Rect;
using vorn_motion::value::Vec2;
using namespace motion_rules;

using vorn_motion::props::PaintProp;
using vorn_motion::props::prop_slot;
using vorn_motion::scene::kBlur, vorn_motion::scene::kOffset, vorn_motion::scene::kOpacity, vorn_motion::scene::kRadius,
    vorn_motion::scene::kRotation;
constexpr size_t kShadowSlots = 4;


bool has_track(const Scene& scene, NodeId id, PropId prop) { return scene.store.find(id, prop).has_value(); }

// A curve the element gives one property, else the spring as a curve.
Anim curve_or(const el::Owned<Anim>& own, const vorn_motion::spring::Spring& spring) {
  return own ? *own : curve_of(spring);
}

void mark(std::vector<bool>& marks, size_t size, size_t i) {
  if (marks.size() < size) marks.resize(size, false);
  marks[i] = true;
}

// --- travel restart ---------------------------------------------------------------------------
void restart_travel(Runtime& rt, const Node& n, bool parent_marked, const NodeIn& in) {
  const auto entry = std::find_if(rt.flights.travel_rects.begin(), rt.flights.travel_rects.end(),
                                  [&](const auto& e) { return e.first == n.id; });
  if (entry == rt.flights.travel_rects.end()) return;
  const Rect laid = node_reads::laid_rect(n);
  if (entry->second == laid && !parent_marked) return;
  entry->second = laid;
  const vorn_motion::scene::DrawnOffset carried = rt.flights.launches.restart(n.id, rt.motion.scene).drawn();
  vorn_motion::scene::LayoutAnim anim = in.travel;
  if (apply_node::inert(anim.x) || apply_node::inert(anim.y)) {
    anim = {};
    anim.x = anim.y = curve_of(in.specs.motion);
  }
  rt.motion.scene.set_frame_drawn(n.id, laid, anim, carried);
}

// --- geometry, transform and effect properties -----------------------------------------------
void opacity(Scene& scene, const Node& n, std::optional<uint32_t> at, const Flags& f, const Specs& s) {
  if (node_reads::bound(n, live::Attribute::Opacity)) return;
  const float wanted = n.visual.opacity;
  if (f.instant_node || f.snap_unseen) {
    scene.set<float>(n.id, kOpacity, kKindFraction, wanted);
    return;
  }
  if (n.cold.present() && n.cold->curve) {
    // The value in force: where a track heads, else the node's own opacity in the scene.
    std::optional<float> in_force = vorn_motion::store::target<float>(scene.store, n.id, kOpacity);
    if (!in_force) in_force = scene.get<float>(n.id, kOpacity);
    if (in_force && *in_force == wanted) return;
    scene.animate<float>(n.id, kOpacity, kKindFraction, wanted, *n.cold->curve);
    return;
  }
  if (at) scene.animate_at<float>(*at, kOpacity, kKindFraction, wanted, curve_of(s.motion));
}

// Returns whether the node was given a slide mark.
bool offset(Scene& scene, const Node& n, const NodeTracks& held, const Flags& f, const Specs& s, float slide) {
  if (node_reads::offset_specified(n) || node_reads::bound(n, live::Attribute::Offset)) return false;
  const Vec2 wanted{n.visual.offset[0], n.visual.offset[1]};
  const bool zero = wanted == Vec2{};
  const bool tracked = held.has(kOffset);
  if (zero && slide == 0 && !tracked) return false;
  if (f.transform_instant) {
    scene.set<Vec2>(n.id, kOffset, kKindOffset, wanted);
    return false;
  }
  const auto heading = vorn_motion::store::target<Vec2>(scene.store, n.id, kOffset);
  const bool unchanged = heading ? *heading == wanted : zero;
  // Nothing moves a node already heading where it rests: re-animating a resting offset would
  // mark a slide on every commit and keep the node from ever counting as settled.
  if (unchanged && slide == 0) return false;
  const auto velocity = vorn_motion::store::velocity<Vec2>(scene.store, n.id, kOffset);
  bool marked = false;
  if (slide != 0 || unchanged) {
    const Vec2 c = scene.get<Vec2>(n.id, kOffset).value_or(Vec2{});
    scene.set<Vec2>(n.id, kOffset, kKindOffset, Vec2{c.x, c.y + slide});
    marked = true;
  }
  if (!unchanged) {
    const Anim curve = n.visual.cold.present() ? curve_or(n.visual.cold->offset_anim, s.motion) : curve_of(s.motion);
    scene.animate<Vec2>(n.id, kOffset, kKindOffset, wanted, curve);
    return marked;
  }
  // A glide back keeps the momentum of a glide already under way.
  if (velocity && !(*velocity == Vec2{})) {
    const float lanes[2] = {wanted.x, wanted.y};
    const float speeds[2] = {velocity->x, velocity->y};
    const uint32_t track = scene.store.ensure(n.id, kOffset, kKindOffset, lanes, 2);
    scene.store.animate_raw(track, lanes, 2, s.commit_curve, std::span<const float>(speeds, 2));
  } else {
    scene.animate<Vec2>(n.id, kOffset, kKindOffset, wanted, s.commit_curve);
  }
  return true;
}

void blur(Scene& scene, const Node& n, const NodeTracks& held, const Flags& f, const Specs& s) {
  if (node_reads::bound(n, live::Attribute::Blur)) return;
  const float wanted = n.visual.blur;
  if (wanted == 0 && !held.has(kBlur)) return;
  if (f.paint_instant || f.first_mount) {
    scene.set<float>(n.id, kBlur, kKindBlur, wanted);
    return;
  }
  const Anim curve = n.visual.cold.present() ? curve_or(n.visual.cold->blur_anim, s.motion) : curve_of(s.motion);
  scene.animate<float>(n.id, kBlur, kKindBlur, wanted, curve);
}

void icon_turn(Scene& scene, const Node& n, const NodeTracks& held, const Flags& f, const Specs& s) {
  const auto& cold = *n.visual.cold;
  if (!cold.icon) return;
  const bool tracked = held.has(PaintProp::IconTurn);
  if (cold.icon_turn == 0 && !tracked) return;
  if (f.paint_instant || f.first_mount) {
    scene.set<float>(n.id, PaintProp::IconTurn, kKindAngle, cold.icon_turn);
    return;
  }
  if (!tracked) scene.set<float>(n.id, PaintProp::IconTurn, kKindAngle, 0.0f);  // a new turn starts from none
  scene.animate<float>(n.id, PaintProp::IconTurn, kKindAngle, cold.icon_turn, curve_of(s.motion));
}

// --- colours ----------------------------------------------------------------------------------
// The colour a text or an icon is drawn in, when it has one.
std::optional<color::Color> foreground(const Node& n) {
  if (n.text) return n.text->color;
  if (n.visual.cold->icon) return n.visual.cold->icon_color;
  return std::nullopt;
}

// The paint rule for any value: a track follows the node once the value changed in a commit.
template <class T>
void paint_rule(Scene& scene, NodeId id, PropId prop, uint8_t kind, const std::optional<T>& previous, const T& next,
                bool snap, const Anim& anim) {
  if (has_track(scene, id, prop)) {
    if (snap) scene.set<T>(id, prop, kind, next);
    else scene.animate<T>(id, prop, kind, next, anim);
    return;
  }
  if (snap || !previous || *previous == next) return;
  scene.set<T>(id, prop, kind, *previous);
  scene.animate<T>(id, prop, kind, next, anim);
}

void paint(Scene& scene, const Node& n, const NodeTracks& held, const Node* prev, const Flags& f, const Specs& s) {
  const NodeId id = n.id;
  const bool snap = f.paint_instant;
  const auto& paint = s.paint;
  const auto& cold = *n.visual.cold;
  const el::visual::VisualCold* old_cold = prev ? &*prev->visual.cold : nullptr;

  if (!node_reads::bound(n, live::Attribute::FillColor)) {
    commit_paint(scene, id, PaintProp::FillColor, prev ? std::optional(prev->visual.fill) : std::nullopt, n.visual.fill, snap,
                 paint.duration, paint.bounce);
  }

  // Border, and a bottom border that starts from the colour the border shows.
  bool bottom = n.visual.border_width > 0 && held.has(PaintProp::BorderBottomColor);
  if (cold.border_bottom_color && !bottom) {
    if (held.has(PaintProp::BorderColor)) {
      if (const auto shown = scene.get<color::Color>(id, PaintProp::BorderColor)) scene.set(id, PaintProp::BorderBottomColor, kKindColor, *shown);
    } else if (prev) {
      scene.set(id, PaintProp::BorderBottomColor, kKindColor, prev->visual.border_color);
    }
    bottom = true;
  }
  commit_paint(scene, id, PaintProp::BorderColor, prev ? std::optional(prev->visual.border_color) : std::nullopt,
               n.visual.border_color, snap, paint.duration, paint.bounce);
  if (bottom) {
    const color::Color wanted = cold.border_bottom_color.value_or(n.visual.border_color);
    if (snap) scene.set(id, PaintProp::BorderBottomColor, kKindColor, wanted);
    else scene.animate(id, PaintProp::BorderBottomColor, kKindColor, wanted, curve_of(paint));
  }

  if (const auto fg = foreground(n)) {
    commit_paint(scene, id, PaintProp::TextColor, prev ? foreground(*prev) : std::nullopt, *fg, snap, s.quick.duration,
                 s.quick.bounce);
  }
  icon_turn(scene, n, held, f, s);

  const auto hover_or_press = [&](PropId prop, const color::Color& next, const color::Color* old) {
    if (next.a > 0 || held.has(prop)) {
      commit_paint(scene, id, prop, old ? std::optional(*old) : std::nullopt, next, snap, paint.duration,
                   paint.bounce);
    }
  };
  hover_or_press(PaintProp::HoverColor, n.visual.hover_color, prev ? &prev->visual.hover_color : nullptr);
  hover_or_press(PaintProp::PressColor, n.visual.press_color, prev ? &prev->visual.press_color : nullptr);

  // Shadows: up to four slots, colour and geometry each.
  const size_t slots = std::min(cold.shadows.size(), kShadowSlots);
  for (size_t k = 0; k < slots; ++k) {
    const el::Shadow& sh = cold.shadows[k];
    const el::Shadow* old = old_cold && k < old_cold->shadows.size() ? &old_cold->shadows[k] : nullptr;
    commit_paint(scene, id, prop_slot(PaintProp::ShadowColor, k), old ? std::optional(old->color) : std::nullopt, sh.color, snap,
                 paint.duration, paint.bounce);
    const auto geometry = [](const el::Shadow& g) { return Rect{g.x, g.y, g.blur, g.spread}; };
    paint_rule<Rect>(scene, id, prop_slot(PaintProp::Shadow, k), kKindRadius, old ? std::optional(geometry(*old)) : std::nullopt,
                     geometry(sh), snap, curve_of(s.motion));
  }
  if (old_cold) {
    for (size_t k = slots; k < std::min(old_cold->shadows.size(), kShadowSlots); ++k) {
      remove_track(scene, id, prop_slot(PaintProp::ShadowColor, k));
      remove_track(scene, id, prop_slot(PaintProp::Shadow, k));
    }
  }

  // Gradients: the two stops of a vertical fill, then the stops of a multi-stop gradient.
  if (cold.fill_gradient) {
    const auto* old = old_cold && old_cold->fill_gradient ? old_cold->fill_gradient.get() : nullptr;
    for (size_t k = 0; k < 2; ++k) {
      commit_paint(scene, id, k == 0 ? PaintProp::GradientTop : PaintProp::GradientBottom, old ? std::optional((*old)[k]) : std::nullopt,
                   (*cold.fill_gradient)[k], snap, paint.duration, paint.bounce);
    }
  }
  if (cold.gradient) {
    const auto& stops = cold.gradient->stops;
    const auto* old = old_cold && old_cold->gradient ? &old_cold->gradient->stops : nullptr;
    for (size_t k = 0; k < std::min(stops.size(), el::Gradient::kMaxStops); ++k) {
      commit_paint(scene, id, prop_slot(PaintProp::RadialColor, k), old && k < old->size() ? std::optional((*old)[k].color) : std::nullopt,
                   stops[k].color, snap, paint.duration, paint.bounce);
    }
  }
  if (cold.outline) {
    const auto old = old_cold && old_cold->outline ? std::optional(old_cold->outline->color) : std::nullopt;
    commit_paint(scene, id, PaintProp::OutlineColor, old, cold.outline->color, snap, paint.duration, paint.bounce);
  }
}

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

bool group_rest(Scene& scene, NodeId node, std::optional<float> rest, bool land, const Anim& curve) {
  const bool tracked = has_track(scene, node, PaintProp::GroupRest);
  const auto heading = vorn_motion::store::target<float>(scene.store, node, PaintProp::GroupRest);
  if (rest) {
    if (land) {
      scene.set<float>(node, PaintProp::GroupRest, kKindFraction, *rest);
    } else if (tracked) {
      if (!(heading && *heading == *rest)) scene.animate<float>(node, PaintProp::GroupRest, kKindFraction, *rest, curve);
    } else {
      scene.set<float>(node, PaintProp::GroupRest, kKindFraction, 1.0f);
      scene.animate<float>(node, PaintProp::GroupRest, kKindFraction, *rest, curve);
    }
    return false;
  }
  if (!tracked) return false;
  const bool resting_at_one = !vorn_motion::store::is_animating(scene.store, node, PaintProp::GroupRest) &&
                              vorn_motion::store::get<float>(scene.store, node, PaintProp::GroupRest) == 1.0f;
  if (land || resting_at_one) {
    remove_track(scene, node, PaintProp::GroupRest);
    return false;
  }
  if (!(heading && *heading == 1.0f)) scene.animate<float>(node, PaintProp::GroupRest, kKindFraction, 1.0f, curve);
  return true;
}

float reveal_step(size_t backlog) {
  const float share = std::min(static_cast<float>(backlog) / 24.0f, 1.0f);
  return 0.02f - 0.0145f * share;
}

void reveal(Runtime& rt, const Node& n, const RevealIn& in) {
  if (!n.text || !(n.text->pace >= 0)) return;  // a NaN pace does not reveal either
  const std::string& text = n.text->content;
  const size_t len = text.size();
  const double now = in.scales_synced ? rt.motion.scene.store.node_time(n.id) : rt.clock.motion;
  const float fade = rt.clock.reduced_motion ? 0.15f : n.text->pace;
  const bool quiet = n.quiet_mount != 0;

  auto [entry, created] = rt.motion.reveal_states.try_emplace(n.id);
  types::RevealState& state = entry->second;
  state.fade = fade;
  if (created) state.scheduled = !in.was_present && !in.paint_instant && !quiet ? 0 : len;
  // Words that have faded in fully show as if never scheduled: dropping them keeps the schedule
  // from growing for the node's life. (A faded word's time is at most `now`, so `base` below is
  // the same with or without it.)
  auto& words = state.words;
  const auto faded = std::find_if(words.begin(), words.end(), [&](const auto& w) { return !(w.second + fade <= now); });
  words.erase(words.begin(), faded);

  const auto finish = [&] {
    if (state.scheduled == len) state.text_stamp = reveal_stamp(*n.text);
  };
  if (in.paint_instant || (!in.was_present && quiet)) return finish();
  if (len < state.scheduled) return finish();
  if (state.scheduled < len && continuation(static_cast<unsigned char>(text[state.scheduled]))) return finish();
  if (!(fade > 0) || !(state.scheduled < len)) {
    state.scheduled = len;
    return finish();
  }

  std::vector<uint32_t> starts;
  tracks::word_starts(text, static_cast<uint32_t>(state.scheduled), starts);
  const double base = words.empty() ? now : std::max(now, words.back().second);
  double start = now;
  if (!in.scales_synced && rt.motion.reveal_end - now <= fade) start = std::max(rt.motion.reveal_end, now);
  const size_t pending =
      static_cast<size_t>(std::count_if(words.begin(), words.end(), [&](const auto& w) { return w.second > now; }));
  float step = 0;
  if (!rt.clock.reduced_motion) {
    const double lag = (start - now) / 0.0055;
    const size_t behind = lag > 0 ? static_cast<size_t>(lag) : 0;
    step = reveal_step(pending + starts.size() + behind);
  }
  double t = base < start ? start + step : base;
  for (const uint32_t s : starts) {
    words.emplace_back(s, t);
    t += step;
  }
  if (!in.scales_synced && !words.empty()) rt.motion.reveal_end = std::max(rt.motion.reveal_end, words.back().second);
  state.scheduled = len;
  finish();
}

void properties(Runtime& rt, std::vector<Node>& fresh, std::vector<bool>& marks, const NodeIn& in) {
  Node& n = fresh[in.index];
  Scene& scene = rt.motion.scene;
  const Flags& f = in.flags;
  const Specs& s = in.specs;
  const auto parent_marked = [&] { return n.parent && *n.parent < marks.size() && marks[*n.parent]; };

  if (in.queued) restart_travel(rt, n, parent_marked(), in);

  // Radius and opacity.
  const vorn_motion::value::Corners corners{n.visual.radii};
  if (f.instant_node || f.snap_unseen) scene.set(n.id, kRadius, kKindRadius, corners);
  else if (in.scene_slot) scene.animate_at(*in.scene_slot, kRadius, kKindRadius, corners, curve_of(s.motion));
  opacity(scene, n, in.scene_slot, f, s);
  // The tracks the steps below ask about, each before it writes its own property.
  const NodeTracks held(scene.store, n.id);

  // Slide marks pass from a marked parent to its whole subtree.
  if (parent_marked()) mark(marks, fresh.size(), in.index);
  if (offset(scene, n, held, f, s, in.slide_amount)) mark(marks, fresh.size(), in.index);

  // Group rest, node scale and rotation.
  {
    const Anim curve = n.cold.present() && n.cold->curve ? *n.cold->curve : curve_of(s.motion);
    const bool land = f.transform_instant || std::holds_alternative<vorn_motion::curve::Instant>(curve.curve);
    // A child's group-rest value is the rest half of its group-hover pair.
    const auto& pair = n.visual.cold->pair;
    // Without a value and without a track, there is nothing to release.
    n.layout_flags.group_rest = (pair || held.has(PaintProp::GroupRest)) &&
                                group_rest(scene, n.id, pair ? std::optional((*pair)[0]) : std::nullopt, land, curve);
  }
  n.layout_flags.zoom_running = n.zoom != 1.0f || held.has(PaintProp::Zoom);
  if (n.layout_flags.zoom_running) {
    const auto& own = n.visual.cold->scale_anim;
    snap_or_animate(scene, n.id, PaintProp::Zoom, kKindScale, f.transform_instant, own ? std::optional(*own) : std::nullopt,
                    n.zoom, 1.0f, s.motion.duration, s.motion.bounce);
  }
  if (n.visual.rotation != 0 || held.has(kRotation)) {
    const auto& own = n.visual.cold->rotation_anim;
    snap_or_animate(scene, n.id, kRotation, kKindAngle, f.transform_instant, own ? std::optional(*own) : std::nullopt,
                    n.visual.rotation, 0.0f, s.motion.duration, s.motion.bounce);
  }
  blur(scene, n, held, f, s);

  // A record whose contents moved into this list painted with another node's parts: the node
  // itself stands in for it, so nothing counts as changed.
  const Node* prev = in.previous && in.previous->vacated ? &n : in.previous;
  paint(scene, n, held, prev, f, s);

  reveal(rt, n, RevealIn{!f.first_mount, f.paint_instant, in.scales_synced});
}

}  // namespace vorn::runtime::apply_props
