// Enter and exit presence. A node is drawn as the mix of its `hidden` and `shown` styles by its
// "presence" lane (0 hidden, 1 shown). Every presence change rewrites the two styles so that the
// mix at the lane's current value stays what is on screen, then restarts the lane: nothing jumps.
#include <algorithm>
#include <cmath>

#include "vorn-motion/src/props.h"
#include "vorn-motion/src/scene/scene.h"
#include "base/src/fatal.h"

namespace vorn_motion::scene {
namespace {

using transition::Effect;

// Below this drawn opacity a node being removed was never seen.
constexpr float kNeverSeen = 1.0f / 512.0f;

// Such an entrance has nothing to show, so insert_delayed skips the animation. Anchor and feather
// aren't compared because they have no effect without a scale or a wipe.
bool is_identity(const Effect& e) {
  return e.opacity == 1 && e.scale == 1 && e.offset == value::Vec2{} && e.shift == value::Vec2{} && e.blur == 0 &&
         e.content == 1 && e.wipe == 255;
}

// The part of a style that is rebased when presence changes; the content level is left alone.
template <class F>
void rebase_fields(Style& out, const Style& a, const Style& b, F f) {
  out.opacity = f(a.opacity, b.opacity);
  out.scale = f(a.scale, b.scale);
  out.offset = {f(a.offset.x, b.offset.x), f(a.offset.y, b.offset.y)};
  out.shift = {f(a.shift.x, b.shift.x), f(a.shift.y, b.shift.y)};
  out.blur = f(a.blur, b.blur);
  out.wipe = f(a.wipe, b.wipe);
}

}  // namespace

// Tries the handle cached in the node first, then looks the track up in the store. An empty result
// means there is no lane to read; remove and revive then take the node as fully shown (1).
std::optional<store::LaneSample> Scene::presence_sample(const Node& node) const {
  auto track = own_track(node, kPresence);
  if (!track) track = store.find(node.id, kPresence);
  if (!track) return std::nullopt;
  std::array<float, store::MAX_LANES> v{}, dv{};
  if (!store.sample_exact(*track, store.meta[*track].generation, v, dv)) return std::nullopt;
  return store::LaneSample{v[0], dv[0]};
}

void Scene::set_presence(uint32_t slot, float v) {
  note_change(slot, kPresence, store::set_changed(store, nodes[slot].id, kPresence, 7, v));
  nodes[slot].dirty = true;
}

void Scene::animate_presence(uint32_t slot, float target, const spring::Spring& spring, float delay) {
  curve::Anim anim;
  // An instant spring becomes an instant curve, and the delay applies in either case.
  if (transition::is_instant(spring)) anim.curve = curve::Instant{};
  else anim.curve = spring;
  anim.delay = delay;
  const NodeId id = nodes[slot].id;
  note_change(slot, kPresence, store::animate_changed(store, id, kPresence, 7, anim, target));
  nodes[slot].dirty = true;
  intent(id, motion_kind_bits(kPresence), spring.duration);
}

void Scene::insert_delayed(NodeId id, const NodeInsert& insert, bool animate, float delay) {
  // For an id already in the scene only the transition and the frame are taken from `insert`; its
  // parent, radius, fill and opacity are ignored.
  if (const auto existing = slot(id)) {
    const uint32_t s = *existing;
    nodes[s].transition = insert.transition;
    if (nodes[s].phase == Phase::Exiting) {
      if (!animate) {
        present_now(s);
        set_frame_drawn(id, insert.rest, LayoutAnim::instant());
        return;
      }
      // The node turns back from its current look, then continues below so that a changed
      // rectangle is animated as well.
      revive(s);
    }
    // A node in flight isn't redirected here, even if the new rectangle differs.
    if (nodes[s].rest == insert.rest || nodes[s].path) return;
    curve::Anim settle;
    settle.curve = spring::Spring{0.4f, 0.0f};
    set_frame_drawn(id, insert.rest, LayoutAnim{settle, settle, std::nullopt, false});
    return;
  }

  std::optional<uint32_t> parent;
  if (insert.parent) {
    parent = slot(*insert.parent);
    if (!parent) {
      vorn::fatal("insert " + props::debug_text(id) + ": parent " + props::debug_text(*insert.parent) +
                  " isn't in the scene");
    }
  }

  const Effect enter = insert.transition.enter.kit_rules();
  bool animated = animate && !is_identity(enter);
  if (parent) {
    const Node& p = nodes[*parent];
    if (p.phase == Phase::Exiting) {
      // A child added to a leaving parent gets no entrance of its own.
      animated = false;
    } else if (p.phase == Phase::Entering) {
      // Early in its parent's entrance the child rides along instead of entering on its own.
      const auto k = presence_sample(p);
      // With the parent at 0.3 the child is simply present and moves with it; at 0.7 it plays its
      // own entrance.
      if (k && k->value < 0.5f) animated = false;
    }
  }

  uint32_t s;
  if (!free.empty()) {
    s = free.back();
    free.pop_back();
  } else {
    s = static_cast<uint32_t>(nodes.size());
    nodes.emplace_back();
    // `nodes` and `rests` share slot numbers and have to grow together. The reference to the node
    // is taken only after this, since growing can move the storage.
    rests.emplace_back();
  }
  rests[s] = Rest{};
  Node& node = nodes[s];
  // A reused slot still holds its former node. The reset drops that node's cached track handles,
  // path and sibling links.
  node = Node{};
  node.phase = animated ? Phase::Entering : Phase::Present;
  node.wipe_feather = enter.wipe_feather;
  node.wipe_edge = enter.wipe;
  node.id = id;
  node.rest = insert.rest;
  node.radius = insert.radius;
  node.fill = insert.fill;
  node.opacity = insert.opacity;
  node.transition = insert.transition;
  node.anchor = enter.anchor;
  node.hidden = Style::of(enter);
  node.shown = Style::reset();
  node.live = true;
  node.dirty = true;

  if (parent) {
    Node& p = nodes[*parent];
    node.parent = *parent;
    // The new node goes last among its siblings, and the old last child must be linked before
    // `last_child` is overwritten.
    node.prev_sibling = p.last_child;
    if (p.last_child != NONE) nodes[p.last_child].next_sibling = s;
    else p.first_child = s;
    p.last_child = s;
  } else {
    node.prev_sibling = last_root;
    if (last_root != NONE) nodes[last_root].next_sibling = s;
    else first_root = s;
    last_root = s;
  }
  index[id] = s;
  order_dirty = true;

  if (animated) {
    // The lane is put at 0 first so the animation starts from the hidden style. Without a lane the
    // node would read as fully shown.
    set_presence(s, 0);
    animate_presence(s, 1, insert.transition.enter_spring, delay > 0 ? delay : 0.0f);  // NaN counts as 0
  } else if (store.find(id, kPresence)) {
    // The store may already hold a presence track for this id at some other value, which would
    // draw the node partly hidden. With no track, none is needed: a missing lane reads as 1.
    set_presence(s, 1);
  }
}

// Ends an entrance or an exit at once. The styles go back to the enter effect and the full look,
// and the lane goes to 1, so the node is drawn fully shown.
void Scene::present_now(uint32_t slot) {
  Node& node = node_at(slot);
  const Effect enter = node.transition.enter.kit_rules();
  node.presence_serial += 1;
  node.phase = Phase::Present;
  node.hidden = Style::of(enter);
  node.shown = Style::reset();
  node.anchor = enter.anchor;
  node.wipe_feather = enter.wipe_feather;
  node.wipe_edge = enter.wipe;
  set_presence(slot, 1);
}

void Scene::enter_now(NodeId id) {
  const auto s = slot(id);
  if (s && nodes[*s].phase == Phase::Entering) present_now(*s);
}

void Scene::land_waiting(NodeId id) {
  const auto s = slot(id);
  if (!s || nodes[*s].phase != Phase::Entering) return;
  const auto k = presence_sample(nodes[*s]);
  // Only an entrance that has hardly begun, such as one still in its delay, is cut short. One
  // already under way plays on.
  if (k && k->value < 0.001f) present_now(*s);
}

void Scene::set_transition(NodeId id, const transition::Transition& t) {
  if (const auto s = slot(id)) set_transition_at(*s, t);
}

void Scene::set_transition_at(uint32_t slot, const transition::Transition& t) {
  Node& node = node_at(slot);
  // An exiting node keeps the transition it is leaving with.
  if (node.phase != Phase::Exiting) node.transition = t;
}

void Scene::remove(NodeId id) {
  const auto s = slot(id);
  if (!s || nodes[*s].phase == Phase::Exiting) return;
  Node& node = nodes[*s];
  const auto sampled = presence_sample(node);
  const float k = sampled ? sampled->value : 1.0f;
  const Style drawn = Style::mix(node.hidden, node.shown, k);

  bool just_begun = false;
  // At the very start of an entrance the look is the hidden style itself. If that is transparent
  // the node goes at once, without an exit; if it is visible, as with a pure slide, it still has
  // to leave from there.
  if (k < 0.001f) {
    if (drawn.opacity < kNeverSeen) {
      remove_now(*s);
      return;
    }
    just_begun = true;
  }

  const Effect exit = node.transition.exit.kit_rules();
  Style leave = Style::of(exit);
  leave.opacity = 0;  // an exit always ends invisible

  node.presence_serial += 1;
  node.phase = Phase::Exiting;
  ++presence_lost;
  node.exit_serial = node.presence_serial;

  if (k >= 0.999f) {
    node.hidden = leave;
    node.shown = Style::reset();
  } else if (just_begun) {
    // Rebasing would divide by a k near 0, so the current look becomes `shown` instead and the
    // lane is set back to 1 below.
    node.shown = drawn;  // the lane restarts from 1 at the current look
    node.hidden = leave;
  } else {
    // Chosen so that the mix at the current k is exactly what is drawn now.
    node.hidden = leave;
    const float kk = std::max(k, 0.001f);
    // Solves drawn = h × (1 − k) + shown × k for `shown`. With k 0.25, h 40 and drawn 10 the
    // result is -80, and the mix is 30 − 20 = 10 again. Values outside the usual range are
    // expected here.
    rebase_fields(node.shown, leave, drawn, [kk](float h, float d) { return h + (d - h) / kk; });
  }

  // Without a scale in the exit the old anchor stays, so a node still scaled by its entrance keeps
  // shrinking or growing around the same point. The wipe edge below is kept in the same way.
  if (exit.scale != 1) node.anchor = exit.anchor;
  if (exit.wipe != 255) {
    node.wipe_feather = exit.wipe_feather;
    node.wipe_edge = exit.wipe;
  }
  node.dirty = true;

  // The exit runs from 1 to 0, so a node without a presence lane needs one at 1 before the
  // animation starts.
  if (just_begun || (!node.props[kPresence.value] && !store.find(id, kPresence))) set_presence(*s, 1);
  animate_presence(*s, 0, nodes[*s].transition.exit_spring, 0);
}

void Scene::revive(uint32_t slot) {
  Node& node = node_at(slot);
  node.presence_serial += 1;
  node.phase = Phase::Entering;
  ++presence_lost;
  const auto sampled = presence_sample(node);
  // Nothing of the old look has to be preserved at the hidden end when the lane is here, so the
  // enter effect is used afresh.
  if (sampled && sampled->value <= 0.001f) {
    node.hidden = Style::of(node.transition.enter.kit_rules());
  } else {
    // Rebase `hidden` so the mix stays where it is once `shown` is reset.
    const float k = sampled ? sampled->value : 1.0f;
    const Style drawn = Style::mix(node.hidden, node.shown, k);
    const Style shown = Style::reset();
    const float j = std::max(1.0f - k, 0.001f);
    // Solves the mix for `hidden` this time. With k 0.6 and drawn opacity 0.3 it gives (0.3 − 0.6)
    // / 0.4 = -0.75, which mixes back to 0.3. The floor on `j` keeps the division finite near k =
    // 1.
    rebase_fields(node.hidden, drawn, shown, [k, j](float d, float r) { return (d - r * k) / j; });
  }
  // Must come after the rebase, which needs the old `shown` to work out what is drawn.
  node.shown = Style::reset();
  node.dirty = true;
  animate_presence(slot, 1, node.transition.enter_spring, 0);
}

void Scene::reenter(NodeId id) {
  const auto s = slot(id);
  if (!s || nodes[*s].phase != Phase::Present) return;
  // Setting the lane to 0 first makes revive take its fresh branch, so the whole enter effect
  // plays again.
  set_presence(*s, 0);
  revive(*s);
}

}  // namespace vorn_motion::scene
