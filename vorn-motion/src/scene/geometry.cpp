// Presented geometry: turning dirty nodes into presented records with their rest targets, and the
// exact readouts with velocities that flights and tooling use.
#include <algorithm>
#include <cmath>

#include "vorn-motion/src/scene/scene.h"

namespace vorn_motion::scene {
namespace {

using value::Rect;
using value::Vec2;

// Edges (x0, y0, x1, y1) of `start` moved toward the laid rectangle placed at `ancestors`.
std::array<float, 4> along_path(const TravelPath& path, Vec2 ancestors, Vec2 progress) {
  // Each edge moves on its own: x progress drives the left and right edges, y progress the top and
  // bottom, so the size changes along with the position. With start.x 100, ancestors.x 30 and
  // laid.x 20 the target is 50, and progress 0.5 puts the left edge at 75. Progress isn't clamped,
  // so a value above 1 carries the edge past its target.
  const Rect& s = path.start;
  const float dx0 = ancestors.x + path.laid.x, dy0 = ancestors.y + path.laid.y;
  const float to[4] = {dx0, dy0, dx0 + path.laid.width, dy0 + path.laid.height};
  const float from[4] = {s.x, s.y, s.x + s.width, s.y + s.height};
  const float p[4] = {progress.x, progress.y, progress.x, progress.y};
  std::array<float, 4> out{};
  for (size_t i = 0; i < 4; ++i) out[i] = from[i] + (to[i] - from[i]) * p[i];
  return out;
}

void add(Dual& to, Dual d) {
  to.value += d.value;
  to.velocity += d.velocity;
}

}  // namespace

// An effect either has a wipe edge or not (255), so its wipe level is 1 or 0. Values between arise
// from mixing.
Style Style::of(const transition::Effect& e) {
  return {e.opacity, e.scale, e.offset, e.shift, e.blur, e.wipe != 255 ? 1.0f : 0.0f, e.content};
}

// `k` isn't clamped: a lane that overshoots 1 extrapolates past `b`. Readers that need a range
// clamp the mixed result themselves.
Style Style::mix(const Style& a, const Style& b, float k) {
  const float j = 1.0f - k;
  auto m = [&](float x, float y) { return x * j + y * k; };
  return {m(a.opacity, b.opacity),   m(a.scale, b.scale),
          {m(a.offset.x, b.offset.x), m(a.offset.y, b.offset.y)},
          {m(a.shift.x, b.shift.x), m(a.shift.y, b.shift.y)},
          m(a.blur, b.blur),         m(a.wipe, b.wipe),
          m(a.content, b.content)};
}

void Scene::present_dirty() {
  // `order` has to list parents before children. Dirt spreads one level per step through the
  // parent's flag, and present_node reads what was just computed for the parent.
  for (const uint32_t s : order) {
    Node& node = nodes[s];
    const bool parent_dirty = node.parent != NONE && nodes[node.parent].dirty;
    // Taken before the parent's dirt is merged in, so the flags can still tell a node dirty on its
    // own account from one that only follows its parent.
    const bool own_dirty = node.dirty;
    if (parent_dirty) node.dirty = true;
    if (node.dirty) present_node(s, parent_dirty, own_dirty);
  }
  // Cleared in a second pass because children test their parent's flag during the first. Clearing
  // inside that loop would stop dirt from reaching descendants.
  for (const uint32_t s : order) nodes[s].dirty = false;
}

void Scene::present_node(uint32_t s, bool parent_dirty, bool own_dirty) {
  Node& node = nodes[s];
  const Node* parent = node.parent != NONE ? &nodes[node.parent] : nullptr;
  const bool reduced = store.reduced_motion;
  // The node's own tracks, each handle checked once against the store's generation; lanes are
  // then read straight from the store's arrays.
  std::array<uint32_t, kOwnProps> tracks;
  std::array<bool, kOwnProps> running{};
  // A flight reports its motion kinds for as long as the path exists, even when no travel track is
  // running.
  uint32_t own_kinds = node.path ? 3u : 0u;
  for (uint16_t prop = 0; prop < kOwnProps; ++prop) {
    const auto track = own_track(node, PropId{prop});
    tracks[prop] = track ? *track : NONE;
    running[prop] = track && store.running_slot[*track] != store::NONE;
    if (running[prop]) own_kinds |= motion_kind_bits(PropId{prop});
  }
  // Null means the property has no track and the caller falls back to the node's base value. The
  // pointer goes straight into the store's array, so it must not outlive a change to the store.
  auto lanes = [&](PropId prop) -> const float* {
    const uint32_t track = tracks[prop.value];
    return track != NONE ? &store.value[store.base[track]] : nullptr;
  };

  // Laid geometry: a flight's position, or the frame placed at the parent's content origin.
  float x, y, w, h;
  if (node.path) {
    const float* travel = lanes(kTravel);
    // A flight without a travel track counts as arrived: progress 1 gives the laid rectangle.
    const Vec2 progress = travel ? Vec2{travel[0], travel[1]} : Vec2{1, 1};
    const auto e = along_path(*node.path, node.path->ancestors, progress);
    x = e[0], y = e[1], w = e[2] - e[0], h = e[3] - e[1];
  } else {
    const Vec2 origin = parent ? parent->content_origin : Vec2{};
    if (const float* frame = lanes(kFrame)) {
      // Frame lanes hold edges, not a size. Lanes {10, 20, 110, 60} at origin (5, 5) give x 15, y
      // 25, width 100, height 40.
      x = origin.x + frame[0], y = origin.y + frame[1], w = frame[2] - frame[0], h = frame[3] - frame[1];
    } else {
      x = origin.x + node.rest.x, y = origin.y + node.rest.y, w = node.rest.width, h = node.rest.height;
    }
    // A trailing rider stays glued to its parent's right edge while the parent's width moves.
    if (node.ride_trailing && parent) x += parent->world.width - parent->rest.width;
  }
  // Stored before any offset is added. Trailing children measure the parent's width from here,
  // while their placement uses `content_origin`, which includes the offsets.
  node.world = {x, y, w, h};

  // Presence: the mix of the hidden and shown styles.
  const float* presence = lanes(kPresence);
  const float k = presence ? presence[0] : 1.0f;
  Style m = Style::mix(node.hidden, node.shown, k);
  // Reduced motion keeps the presence fade and drops the rest of the presence style. The node's
  // own offset track still applies below.
  if (reduced) {
    m.blur = m.wipe = 0;
    m.offset = m.shift = Vec2{};
    m.scale = m.content = 1;
  }

  const float* offset = lanes(kOffset);
  const Vec2 track_offset = offset ? Vec2{offset[0], offset[1]} : Vec2{};
  // A shift is a fraction of the node's size: 0.25 on a 200 wide node moves it by 50. Children
  // inherit the unsnapped sum, so rounding of the drawn rectangle doesn't add up down the tree.
  const float vx = x + m.offset.x + m.shift.x * w + track_offset.x;
  const float vy = y + m.offset.y + m.shift.y * h + track_offset.y;
  node.content_origin = {vx, vy};

  Presented p;
  if (parent) p.parent = parent->id;
  p.phase = node.phase;
  p.exit_serial = node.exit_serial;
  p.id = node.id;
  p.rect = snap_rect({vx, vy, w, h}, store.pixel_scale);
  p.anchor = {node.anchor.x * w + vx, node.anchor.y * h + vy};

  const float* opacity = lanes(kOpacity);
  // An opacity track replaces the base opacity, and the presence opacity multiplies whichever is
  // used. The clamp absorbs lanes that overshoot.
  p.opacity = std::clamp(m.opacity * (opacity ? opacity[0] : node.opacity), 0.0f, 1.0f);
  const float* scale = lanes(kScale);
  p.scale_x = p.scale_y = std::max(m.scale * (scale ? scale[0] : 1.0f), 0.0f);
  const float* rotation = lanes(kRotation);
  p.rotation = rotation ? rotation[0] : 0.0f;
  const float* blur = lanes(kBlur);
  p.blur = std::max((blur ? blur[0] : 0.0f) + m.blur, 0.0f);
  // Tiny remainders at the tail of an animation become exactly 0, which also keeps kHasBlur off.
  if (p.blur < 1.0f / 64.0f) p.blur = 0;
  if (const float* radius = lanes(kRadius)) std::copy(radius, radius + 4, p.radii.begin());
  else p.radii = node.radius.radii;
  if (const float* fill = lanes(kFill)) p.fill = value::Animatable<value::Color>::read_lanes({fill, 4});
  else p.fill = node.fill;
  if (const float* mask = lanes(kMask)) std::copy(mask, mask + 4, p.mask.insets.begin());
  p.content = std::clamp(m.content, 0.0f, 1.0f);

  // A wipe cuts in from one edge with a soft edge of at most its feather.
  if (node.wipe_edge <= 3) {
    const float cut = std::clamp(m.wipe, 0.0f, 1.0f);
    if (cut > 0) {
      static constexpr size_t kSide[4] = {2, 0, 3, 1};  // right, left, bottom, top as mask sides
      const float extent = node.wipe_edge <= 1 ? w : h;
      const size_t side = kSide[node.wipe_edge];
      // The wipe adds to whatever inset a mask track already set on that side. A cut of 0.25 on an
      // extent of 200 adds 50.
      p.mask.insets[side] += cut * extent;
      // The soft edge grows with the cut until it reaches the full feather: with feather 20, a cut
      // of 5 points gives 5 and a cut of 50 gives 20. The lower bound avoids dividing by zero when
      // the feather is 0.
      p.mask.feathers[side] = std::min(cut * extent / std::max(node.wipe_feather, 0.001f), 1.0f) * node.wipe_feather;
    }
  }

  uint32_t flags = (own_kinds & 0xFFu) << kOwnKindsShift;
  // Own motion sets this flag whatever the parent does. Plain dirt without motion counts only when
  // the parent wasn't dirty too.
  if (own_kinds != 0 || (!parent_dirty && own_dirty)) flags |= kChangedItself;
  if (parent_dirty) flags |= kParentChanged;
  if (!Mask::is_none(p.mask)) flags |= kHasMask;
  if (p.blur > 0) flags |= kHasBlur;
  if (parent_dirty && parent->presented) {
    const uint32_t pf = parent->presented->flags;
    // The parent's own and inherited kinds are merged, so motion kinds accumulate down the tree:
    // own 0x03 and inherited 0x04 reach the child as 0x07. The parent's record is from this same
    // pass, as it comes earlier in `order`.
    flags |= (((pf >> kOwnKindsShift) | (pf >> kInheritedKindsShift)) & 0xFFu) << kInheritedKindsShift;
  }
  p.flags = flags;
  p.active = !(node.phase == Phase::Exiting && node.transition.inert_on_exit);

  // Where the node will come to rest.
  Rest& rest = rests[s];
  // Exact float comparison works here because the shortcut below stores the very same values in
  // `target_origin` as in `content_origin`.
  const bool parent_at_rest = !parent || rests[node.parent].target_origin == parent->content_origin;
  const bool moving_itself =
      running[kTravel.value] || running[kFrame.value] || running[kPresence.value] || running[kOffset.value];
  // Shortcut for a node that nothing moves: its target is where it is now. Trailing riders are
  // left out because they also depend on the parent's width, which can move while its origin
  // rests.
  if (!node.ride_trailing && parent_at_rest && !moving_itself) {
    rest.target = {vx, vy, w, h};
    rest.target_origin = {vx, vy};
    rest.moving = false;
  } else {
    // Repeats the placement above with the tracks' targets in place of their current lanes, and
    // the parent's target origin in place of its current one. The trailing correction has no
    // counterpart, since it is zero once the parent is at its rest width.
    float tx, ty, tw, th;
    auto final_of = [&](PropId prop) -> std::optional<std::array<float, 4>> {
      if (tracks[prop.value] == NONE) return std::nullopt;
      return store.lane_targets_4(tracks[prop.value]);
    };
    if (node.path) {
      const auto travel = final_of(kTravel);
      const Vec2 progress = travel ? Vec2{(*travel)[0], (*travel)[1]} : Vec2{1, 1};
      const auto e = along_path(*node.path, node.path->ancestors, progress);
      tx = e[0], ty = e[1], tw = e[2] - e[0], th = e[3] - e[1];
    } else {
      const Vec2 origin = parent ? rests[node.parent].target_origin : Vec2{};
      if (const auto frame = final_of(kFrame)) {
        const auto& f = *frame;
        tx = origin.x + f[0], ty = origin.y + f[1], tw = f[2] - f[0], th = f[3] - f[1];
      } else {
        tx = origin.x + node.rest.x, ty = origin.y + node.rest.y, tw = node.rest.width, th = node.rest.height;
      }
    }
    if (!reduced) {
      const auto presence_target = final_of(kPresence);
      const Style mt = Style::mix(node.hidden, node.shown, presence_target ? (*presence_target)[0] : 1.0f);
      tx += mt.offset.x + mt.shift.x * tw;
      ty += mt.offset.y + mt.shift.y * th;
    }
    if (const auto offset_target = final_of(kOffset)) {
      tx += (*offset_target)[0];
      ty += (*offset_target)[1];
    }
    rest.target = {tx, ty, tw, th};
    rest.target_origin = {tx, ty};
    // There is no tolerance: any difference in position or size counts as still on the way.
    rest.moving = tx != vx || ty != vy || tw != w || th != h;
  }

  node.presented = p;
  // Records are appended in `order`, so a parent's record precedes those of its children.
  frame_list.push_back(p);
}

// --- exact readouts ------------------------------------------------------------------------------

DualRect Scene::laid_dual(uint32_t slot) const {
  // Gives the edges with velocities before the node's own offsets. It samples through
  // sample_exact, not from the stored lanes that present_node reads, and recurses through
  // world_dual up to the root.
  const Node& node = node_at(slot);
  DualRect out;
  if (const auto track = own_track(node, kFrame)) {
    std::array<float, store::MAX_LANES> v{}, dv{};
    store.sample_exact(*track, store.meta[*track].generation, v, dv);
    for (size_t i = 0; i < 4; ++i) out.edges[i] = {v[i], dv[i]};
  } else {
    const Rect& r = node.rest;
    out.edges = {Dual{r.x, 0}, Dual{r.y, 0}, Dual{r.x + r.width, 0}, Dual{r.y + r.height, 0}};
  }
  if (node.parent == NONE) return out;
  const DualRect parent_world = world_dual(node.parent);
  // The parent's rectangle is passed on because origin_dual would compute it again, and so walk
  // the ancestors twice at every level.
  const DualPoint origin = origin_from(node.parent, parent_world);
  add(out.edges[0], origin.x), add(out.edges[2], origin.x);
  add(out.edges[1], origin.y), add(out.edges[3], origin.y);
  if (node.ride_trailing) {
    // The rest width is constant, so it enters the value but not the velocity.
    const Dual grown{parent_world.edges[2].value - parent_world.edges[0].value - nodes[node.parent].rest.width,
                     parent_world.edges[2].velocity - parent_world.edges[0].velocity};
    add(out.edges[0], grown), add(out.edges[2], grown);
  }
  return out;
}

DualRect Scene::path_dual(uint32_t slot, const TravelPath& path, Vec2 ancestors) const {
  const Node& node = node_at(slot);
  Dual px{1, 0}, py{1, 0};
  if (const auto track = own_track(node, kTravel)) {
    std::array<float, store::MAX_LANES> v{}, dv{};
    store.sample_exact(*track, store.meta[*track].generation, v, dv);
    px = {v[0], dv[0]}, py = {v[1], dv[1]};
  }
  const Rect& s = path.start;
  const float dx0 = ancestors.x + path.laid.x, dy0 = ancestors.y + path.laid.y;
  const float to[4] = {dx0, dy0, dx0 + path.laid.width, dy0 + path.laid.height};
  const float from[4] = {s.x, s.y, s.x + s.width, s.y + s.height};
  const Dual p[4] = {px, py, px, py};
  DualRect out;
  for (size_t i = 0; i < 4; ++i) {
    const float d = to[i] - from[i];
    // Both ends of the path are taken as fixed, so an edge's velocity is its distance times the
    // progress velocity: 200 points at 1.5 per second gives 300 points per second.
    out.edges[i] = {from[i] + d * p[i].value, d * p[i].velocity};
  }
  return out;
}

DualRect Scene::world_dual(uint32_t slot) const {
  const Node& node = node_at(slot);
  // A flight is placed from the ancestors' origin computed now, not from the copy kept in the
  // path, and takes no velocity from its parent.
  if (node.path) return path_dual(slot, *node.path, ancestors_origin(slot));
  return laid_dual(slot);
}

ExactEdges Scene::exact_world(uint32_t slot) const {
  const DualRect d = world_dual(slot);
  ExactEdges out;
  for (size_t i = 0; i < 4; ++i) out.edges[i] = d.edges[i].value, out.velocities[i] = d.edges[i].velocity;
  return out;
}

DualPoint Scene::origin_dual(uint32_t slot) const { return origin_from(slot, world_dual(slot)); }

DualPoint Scene::origin_from(uint32_t slot, const DualRect& world) const {
  // `world` must be world_dual of this same slot. The result is the exact counterpart of
  // `content_origin`, with velocity.
  const Node& node = node_at(slot);
  DualPoint out{world.edges[0], world.edges[1]};
  if (const auto track = own_track(node, kOffset)) {
    std::array<float, store::MAX_LANES> v{}, dv{};
    store.sample_exact(*track, store.meta[*track].generation, v, dv);
    add(out.x, {v[0], dv[0]});
    add(out.y, {v[1], dv[1]});
  }
  // Leaves before the presence offset and shift, matching present_node, which zeroes both under
  // reduced motion.
  if (store.reduced_motion) return out;
  Dual k{1, 0};
  if (const auto sample = presence_sample(node)) k = {sample->value, sample->velocity};
  const Dual size[2] = {{world.edges[2].value - world.edges[0].value, world.edges[2].velocity - world.edges[0].velocity},
                        {world.edges[3].value - world.edges[1].value, world.edges[3].velocity - world.edges[1].velocity}};
  const float hidden_offset[2] = {node.hidden.offset.x, node.hidden.offset.y};
  const float shown_offset[2] = {node.shown.offset.x, node.shown.offset.y};
  const float hidden_shift[2] = {node.hidden.shift.x, node.hidden.shift.y};
  const float shown_shift[2] = {node.shown.shift.x, node.shown.shift.y};
  Dual* axes[2] = {&out.x, &out.y};
  for (size_t i = 0; i < 2; ++i) {
    const float j = 1.0f - k.value;
    // The velocity is the derivative of the mix. Hidden 40, shown 0, k 0.25 and k velocity 2 give
    // an offset of 30 moving at -80 per second.
    const Dual offset{hidden_offset[i] * j + shown_offset[i] * k.value, (shown_offset[i] - hidden_offset[i]) * k.velocity};
    const Dual shift{hidden_shift[i] * j + shown_shift[i] * k.value, (shown_shift[i] - hidden_shift[i]) * k.velocity};
    // The shift scales with the node: product rule for its velocity.
    const Dual relative{shift.value * size[i].value, shift.velocity * size[i].value + shift.value * size[i].velocity};
    add(*axes[i], offset);
    add(*axes[i], relative);
  }
  return out;
}

SamplingError Scene::sampling_error() const {
  SamplingError out;
  for (const uint32_t s : order) {
    const Node& node = nodes[s];
    // Nodes that haven't been presented have no drawn rectangle to compare.
    if (!node.live || !node.presented) continue;
    const DualRect world = world_dual(s);
    const DualPoint origin = origin_from(s, world);
    const float w = world.edges[2].value - world.edges[0].value, h = world.edges[3].value - world.edges[1].value;
    const float exact[4] = {origin.x.value, origin.y.value, origin.x.value + w, origin.y.value + h};
    const Rect& r = node.presented->rect;
    const float shown[4] = {r.x, r.y, r.x + r.width, r.y + r.height};
    for (size_t i = 0; i < 4; ++i) {
      // Measured in device pixels. Snapping to 1/64 pixel alone can account for up to 1/128, so a
      // small non-zero result is normal.
      const float error = std::fabs(shown[i] - exact[i]) * store.pixel_scale;
      // NaN is kept out of the maximum, though its edge is still counted below.
      if (!std::isnan(error)) out.largest = std::max(out.largest, error);
    }
    out.count += 4;
  }
  return out;
}

}  // namespace vorn_motion::scene
