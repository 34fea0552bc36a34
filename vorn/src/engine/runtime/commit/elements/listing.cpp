// The element list tooling reads after a frame: one entry per node the motion scene shows, then
// the entries of flying text, inline links and highlight marks. A pure query over the applied
// nodes, the scene and the last paint pass's per-node records.
#include <algorithm>
#include <cmath>

#include "base/src/fx_hash.h"
#include "vorn-motion/src/curve.h"
#include "vorn-motion/src/store/typed.h"
#include "vorn/src/view/el/focus.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/anchor.h"
#include "vorn/src/engine/runtime/commit/elements/element_info.h"
#include "vorn/src/engine/runtime/commit/elements/elements.h"
#include "vorn/src/engine/runtime/commit/elements/listing.h"
#include "vorn/src/engine/runtime/motion/tracks.h"
#include "vorn/src/engine/runtime/paint/tracks/tracks.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/engine/runtime/scene_slots.h"
#include "vorn/src/engine/runtime/selection/read.h"
#include "vorn/src/engine/runtime/turn/geometry/turn_geometry.h"

namespace vorn::runtime {

namespace {

using elements::ElementInfo;
using elements::Rect;
using vorn_motion::props::NodeId;
using vorn_motion::props::PropId;

// Tracks whose running moves a node's geometry or presence, in the order they are tried.
using vorn_motion::props::PaintProp;
constexpr PropId kListedGeometryTracks[] = {vorn_motion::scene::kFrame,    vorn_motion::scene::kTravel,
                                            vorn_motion::scene::kPresence, vorn_motion::scene::kOffset,
                                            vorn_motion::scene::kScale,    PaintProp::PressScale};
constexpr uint8_t kListedColorKind = 5;
constexpr size_t kInstantCurve = 3;  // the curve kind that jumps to its target

bool listed_growth_moving(const Runtime& rt, NodeId id) {
  // A node without a growth track counts as at rest.
  const auto t = rt.motion.grow_tracks.find(id);
  return t != rt.motion.grow_tracks.end() && !t->second.at_rest();
}

// The node's own properties move: geometry or presence tracks, zoom or rotation, its paint pose,
// or a loop that plays.
bool listed_node_animating(const Runtime& rt, NodeId id) {
  const auto& store = rt.motion.scene.store;
  // Stops at the first running track, so the loop lookup at the end is reached only by nodes that
  // are otherwise still.
  for (const PropId p : kListedGeometryTracks)
    if (vorn_motion::store::is_animating(store, id, p)) return true;
  if (vorn_motion::store::is_animating(store, id, PaintProp::Zoom) ||
      vorn_motion::store::is_animating(store, id, vorn_motion::scene::kRotation))
    return true;
  if (props::paint_pose_springing(store, id)) return true;
  // Placed after the track tests: under reduced motion a running track still counts as animating,
  // but a loop does not.
  if (rt.clock.reduced_motion) return false;
  const auto loop = rt.motion.loop_tracks.find(id);
  return loop != rt.motion.loop_tracks.end() && loop->second.active(store.node_time(id));
}

bool listed_scroll_moving(const types::ScrollState& s) { return s.in_motion(); }

// `listed_node_animating` of each node, asked once per listing: every descendant asks it of its
// ancestors again.
struct ListedAnimating {
  std::vector<int8_t> known;  // -1 not asked yet, else the answer
  bool at(const Runtime& rt, size_t i) {
    // `known` has one slot per node only in a full listing and is empty in a sampled one, so
    // callers must test for the full listing before they ask.
    if (known[i] < 0) known[i] = listed_node_animating(rt, rt.tree.nodes[i].id) ? 1 : 0;
    return known[i] != 0;
  }
};

// The scroll is driven by the user right now: a finger holds it, or it runs on from a wheel,
// drag or fling.
bool listed_scroll_driven(const Runtime& rt, NodeId id, const types::ScrollState& s) {
  // A touch counts only for the node it holds and only while its axis is not 2. The velocities are
  // tested besides `moving`, so a scroll with speed left on either axis is driven as well.
  const bool touched = rt.scrolling.touch.axis != 2 && rt.scrolling.touch.node == id;
  return touched || s.moving || s.velocity_x != 0 || s.velocity_y != 0;
}

Rect listed_rect(const std::array<float, 4>& xywh) { return {xywh[0], xywh[1], xywh[2], xywh[3]}; }
Rect listed_rect(const vorn_motion::value::Rect& r) { return {r.x, r.y, r.width, r.height}; }

// `r` cut by the clip (x0, y0, x1, y1); a clip edge that is not a number leaves the rectangle's own.
Rect listed_cut(const Rect& r, const std::array<float, 4>& clip) {
  // Comparing with NaN would make the result depend on the argument order of `std::max` and
  // `std::min`, so such an edge is replaced first. Cutting {10, 10, 100, 50} by the clip (0, 0,
  // 60, 40) gives {10, 10, 50, 30}.
  const auto or_edge = [](float c, float own) { return std::isnan(c) ? own : c; };
  const float x = std::max(r.x, or_edge(clip[0], r.x)), y = std::max(r.y, or_edge(clip[1], r.y));
  const float right = std::min(r.x + r.w, or_edge(clip[2], r.x + r.w));
  const float bottom = std::min(r.y + r.h, or_edge(clip[3], r.y + r.h));
  // A rectangle wholly outside the clip ends with size zero instead of a negative one; its
  // position is then the clipped corner, not its own.
  return {x, y, std::max(0.0f, right - x), std::max(0.0f, bottom - y)};
}

Rect listed_cut(const Rect& r, const Rect& by) { return listed_cut(r, std::array<float, 4>{by.x, by.y, by.x + by.w, by.y + by.h}); }

Rect listed_union(const Rect& a, const Rect& b) {
  // The far edges are compared, then turned back into a size: {0, 0, 10, 10} and {20, 5, 10, 10}
  // give {0, 0, 30, 15}.
  const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  return {x0, y0, std::max(a.x + a.w, b.x + b.w) - x0, std::max(a.y + a.h, b.y + b.h) - y0};
}

// The union of the boxes (x0, y0, x1, y1) listed for `index`; none when it has none.
std::optional<Rect> listed_boxes_of(const std::vector<std::pair<uint32_t, regions::Rect>>& boxes, uint32_t index) {
  // Starts empty rather than as a zero rectangle, which would stretch every union to the window's
  // origin. An index may own more than one box.
  std::optional<Rect> out;
  for (const auto& [k, b] : boxes) {
    if (k != index) continue;
    const Rect r{b[0], b[1], b[2] - b[0], b[3] - b[1]};
    out = out ? listed_union(*out, r) : r;
  }
  return out;
}

Rect listed_layout_box(const types::Node& n) {
  const auto& b = n.layout_result;
  return {b[0], b[1], b[2] - b[0], b[3] - b[1]};
}

// Keeps the four edges, the form `link_boxes` and `highlight_boxes_in` take, whereas
// `listed_layout_box` turns the same values into position and size.
regions::Rect listed_laid_box(const types::Node& n) {
  const auto& r = n.layout_result;
  return {r[0], r[1], r[2], r[3]};
}

// A governing hover transition that jumps: from the first node that takes its hover from an
// enclosing group, up to the first ancestor showing a hover of its own, whose transition pair
// decides.
uint32_t listed_hover_intent(const Runtime& rt, size_t i) {
  const auto& nodes = rt.tree.nodes;
  // The search begins at the node itself, so a node with its own `pair` mark goes straight on to
  // its parent.
  std::optional<size_t> at = i;
  while (at && !nodes[*at].visual.cold->pair) at = nodes[*at].parent;
  if (!at) return 0;
  for (at = nodes[*at].parent; at; at = nodes[*at].parent) {
    const types::Node& a = nodes[*at];
    // An ancestor with neither a visible hover colour nor a hover track is passed over; the first
    // one that has either settles the answer, even when it turns out to have no transition.
    if (!(a.visual.hover_color.a > 0) && !a.visual.marks.hover_track) continue;
    const auto& own = a.visual.cold->hover_transition;
    // The node's own transition takes precedence over `hover_anims`.
    const types::HoverAnims* pair = own ? own.get() : a.hover_anims ? &*a.hover_anims : nullptr;
    if (!pair) return 0;
    // One jumping direction is enough, since either makes the change abrupt.
    const bool jumps = pair->first.curve.index() == kInstantCurve || pair->second.curve.index() == kInstantCurve;
    // 0x14 is 16 + 4: a hover transition that jumps, together with an opacity jump.
    return jumps ? 0x14 : 0;
  }
  return 0;
}

// A string view must not be built from a null pointer, so null becomes an empty view.
std::string_view listed_static(const char* s) { return s ? std::string_view(s) : std::string_view(); }

// The first text flight landing on the node.
const flight::TextFlight* listed_landing(const Runtime& rt, const types::Node& n) {
  const std::optional<std::string_view> key = n.key ? std::optional<std::string_view>(*n.key) : std::nullopt;
  // When several flights land on the node, the earliest in the list is used. The pointer refers
  // into that list and is valid only while the list stays unchanged.
  for (const flight::TextFlight& f : rt.flights.text)
    if (f.lands(n.path, key)) return &f;
  return nullptr;
}

void listed_texts(const Runtime& rt, size_t i, elements::Fields fields, ElementInfo& e) {
  const types::Node& n = rt.tree.nodes[i];
  const bool hidden = elements::concealed(n);
  const auto& cold = *n.cold;
  // Concealed content is withheld before anything is copied; the role is still reported.
  if (n.text && !hidden) {
    e.text = std::string(n.text->source_text());
  } else if (!n.text && !hidden && std::string_view(n.role) == "text") {
    // A node with the role "text" but no text object reports its label as its text.
    e.text = cold.label;
  }
  e.role = n.role;
  // Sampling needs only the text and the role, so the help check and the selection lookup are
  // skipped.
  if (fields == elements::Fields::sampled) return;
  e.label = cold.label;
  e.help = elements::help_of(rt, n);
  if (n.text && n.text->selectable && !hidden) {
    // The ranges are asked for only when the node can hold a selection and may show it.
    const auto ranges = rt.selection_ranges();
    if (const auto range = selectable::range_in(ranges, i))
      e.selected = n.text->copy_slice(uint32_t(range->first), uint32_t(range->second));
  }
  e.level = cold.a11y.level;
  e.expanded = cold.a11y.expanded;
  if (cold.trace_label) e.trace_label = cold.trace_label;
  if (cold.inherited_texts)
    e.inherited_texts = std::pair{listed_static(cold.inherited_texts->first), listed_static(cold.inherited_texts->second)};
}

// Appends the entry of node `i`, unless the scene does not present it. Built in place: an entry
// is large, and moving one cost as much as filling in half its fields.
void listed_node(const Runtime& rt, size_t i, elements::Fields fields, const SceneSlots& slots,
                 ListedAnimating& animating, std::vector<ElementInfo>& out) {
  const bool all = fields == elements::Fields::all;
  const types::Node& n = rt.tree.nodes[i];
  const auto slot = slots.at(i);
  // A node without a slot or a presented state gets no entry. Positions in `out` therefore do not
  // match node indices, and links and marks find their element's entry by path.
  if (!slot) return;
  const std::optional<vorn_motion::scene::Presented>& shown = rt.motion.scene.nodes[*slot].presented;
  if (!shown) return;
  // The reference stays valid only while nothing else is appended to `out`, so nothing in this
  // function may add another entry.
  ElementInfo& e = out.emplace_back();
  // These scene values are a starting point. The drawn box and the paint pass's records replace
  // them further down where they exist; the radius, taken from the first corner alone, stays.
  e.rect = listed_rect(shown->rect);
  e.opacity = shown->opacity;
  e.scale = shown->scale_x;
  e.blur = shown->blur;
  e.radius = shown->radii[0];
  e.exiting = rt.subtree_exiting(i);

  const flight::TextFlight* landing = listed_landing(rt, n);
  // The test for a full listing must come first, because `animating` has no slots otherwise.
  bool moving = all && (landing || animating.at(rt, i) || listed_growth_moving(rt, n.id));

  // The box that was drawn wins over the rectangle the scene presents.
  if (i < rt.drawn.boxes.size()) e.rect = listed_rect(rt.drawn.boxes[i]);
  if (landing) {
    // The drawn box rides on the flight: from its landing box to where the flight is now.
    const auto& l = landing->to;
    const auto& c = landing->rect;
    // The offset from the landing box is scaled by how large the flight is now. With a landing box
    // {100, 100, 200, 50}, a flight at {0, 0, 100, 25} and a drawn box {120, 110, 40, 10}, both
    // factors are 0.5 and the result is {10, 5, 20, 5}. The floor of 0.001 avoids dividing by
    // zero.
    const float sx = c.width / std::max(l.width, 0.001f), sy = c.height / std::max(l.height, 0.001f);
    e.rect = {(e.rect.x - l.x) * sx + c.x, (e.rect.y - l.y) * sy + c.y, e.rect.w * sx, e.rect.h * sy};
  }

  std::array<float, 4> clip;
  // Tested first, so a flying element takes the open clip even when text lands on it, and is not
  // cut by its parent's clip.
  if (rt.flights.launches.is_flying(n.id)) {
    clip = turn::kOpenClip;
  } else if (landing) {
    clip = landing->clip;
    // The flight's clip is already in the rectangle's units, as `listed_flight` uses it directly.
    // Scaling it up here cancels the division all three cases share below.
    for (float& v : clip) v *= rt.window.pixel_scale;
  } else {
    // Asked for the parent, because the clip that matters is the one the surroundings impose on
    // the node.
    clip = turn::screen_clip_of(n.parent, rt.paint.inherited, rt.paint.turns);
  }
  for (float& v : clip) v /= rt.window.pixel_scale;
  e.visible = listed_cut(e.rect, clip);

  if (!all) {
    // Sampling reads no reveal state.
  } else if (landing) {
    e.revealing = true;
  } else if (const auto r = rt.motion.reveal_states.find(n.id); r != rt.motion.reveal_states.end()) {
    // A reveal state with no words in it does not count as revealing.
    e.revealing = !r->second.words.empty();
  }

  // Only the node's own bits and the hover bits; the walk below adds those of its ancestors. An
  // opacity jump here (4) under an ancestor that jumps in scale (3) gives 7.
  e.intent = elements::intent(n) | listed_hover_intent(rt, i);

  // Up through the ancestors (anchored nodes hang on their anchors): scroll offsets, flight
  // carries and what moves around the node.
  std::optional<float> captured;
  size_t j = i;
  for (;;) {
    const types::Node& at = rt.tree.nodes[j];
    // A node's own scroll moves its content, not the node, so it is left out of the node's offset.
    if (j != i) {
      if (const auto s = rt.scrolling.states.find(at.id); s != rt.scrolling.states.end()) {
        // The horizontal part comes first; `painted_offset` without a suffix is the vertical one.
        std::array<float, 2> d{s->second.painted_offset_x, s->second.painted_offset};
        if (captured) {
          d = {*captured * d[0], *captured * d[1]};
        } else if (j < rt.paint.inherited.size()) {
          const types::Inh& inh = rt.paint.inherited[j];
          // The scroll is scaled before it is turned, as the paint records give the two
          // separately. An offset of (0, 10) at scale 2 becomes (0, 20), and a linear part of 0,
          // -1, 1, 0 turns that into (-20, 0).
          d = {inh.scale * d[0], inh.scale * d[1]};
          // `turn` counts from 1, with 0 for no turn, hence the index one lower.
          if (inh.turn != 0 && inh.turn <= rt.paint.turns.size()) {
            const auto [xx, xy, yx, yy] = rt.paint.turns[inh.turn - 1].linear;
            d = {xx * d[0] + xy * d[1], yx * d[0] + yy * d[1]};
          }
        }
        e.offset[0] += d[0];
        e.offset[1] += d[1];
      }
    }
    // Unlike the scroll above, this runs for the node itself too, since its own flight displaces
    // it.
    const auto c = rt.flights.launches.carried(at.id, rt.motion.scene);
    if (c.x != 0 || c.y != 0) {
      const bool parent_known = at.parent && *at.parent < rt.paint.inherited.size();
      const float k = parent_known ? rt.paint.inherited[*at.parent].lift.scale : 1.0f;
      // Subtracted, so what a flight carries is not reported as scrolling. It is scaled by the
      // parent's lift, or by 1 when the parent has no paint record.
      e.offset[0] -= k * c.x;
      e.offset[1] -= k * c.y;
    }
    // Below a node painted in a layer of its own, scroll offsets take that layer's carry scale.
    if (!captured && j < rt.paint.layered.size() && rt.paint.layered[j]) {
      const bool parent_known = at.parent && *at.parent < rt.paint.inherited.size();
      // Set after this node's scroll has been added, so the scale applies from the next step up.
      // Once set it is kept, which makes the nearest layer decide for everything above it.
      captured = parent_known ? rt.paint.inherited[*at.parent].lift.scale : 1.0f;
    }
    // The walk ends at a node with nothing above it, or when the step leads outside the node list.
    const std::optional<size_t> up = anchor::step_up(rt.tree.nodes, j);
    if (!up || *up >= rt.tree.nodes.size()) break;
    const NodeId id = rt.tree.nodes[*up].id;
    const auto scroll = rt.scrolling.states.find(id);
    const bool has_scroll = scroll != rt.scrolling.states.end();
    if (all) {
      // Moving stacks and scrolls are counted for ancestors only; the node's own never make it
      // `moving` here.
      const auto stack = rt.motion.stacks.find(id);
      moving = moving || animating.at(rt, *up) || (stack != rt.motion.stacks.end() && stack->second.moving) ||
               (has_scroll && listed_scroll_moving(scroll->second));
    }
    // These three are gathered for a sampled listing as well. The node's own growth counts towards
    // `moving` above, but `growing` speaks of ancestors alone.
    e.intent |= elements::intent(rt.tree.nodes[*up]);
    e.scrolling = e.scrolling || (has_scroll && listed_scroll_driven(rt, id, scroll->second));
    e.growing = e.growing || listed_growth_moving(rt, id);
    j = *up;
  }

  listed_texts(rt, i, fields, e);

  if (landing) {
    // Text that is landing shows with the flight's incoming opacity, unscaled and unblurred,
    // whatever its ancestors pass down.
    e.opacity = landing->alpha_in;
    e.scale = 1;
    e.blur = 0;
  } else if (i < rt.paint.inherited.size()) {
    // The inherited record already includes the ancestors. A node beyond the end of the records
    // keeps the scene's values set at the start.
    const types::Inh& inh = rt.paint.inherited[i];
    e.opacity = inh.opacity;
    e.scale = inh.scale;
    e.blur = inh.blur;
  }

  e.fill = rt.color(n.id, PaintProp::FillColor, kListedColorKind, n.visual.fill);
  // An input can take focus without a focus record, but either kind must also be reachable.
  // `listed_links` later clears this for text that has links.
  e.focusable = ((n.focus && n.focus->focusable) || n.input) && rt.reachable(i);
  if (const auto loop = rt.motion.loop_tracks.find(n.id); loop != rt.motion.loop_tracks.end()) {
    const bool plays_once = n.cold->loop_spec && n.cold->loop_spec->tag() == 6;
    // Under reduced motion a loop reports the fixed phase 0, except for a loop spec with tag 6,
    // whose phase goes on.
    e.loop_phase = rt.clock.reduced_motion && !plays_once ? 0.0 : loop->second.phase(rt.motion.scene.store.node_time(n.id));
  }
  e.parent = n.parent;
  e.node = i;
  e.path = n.path;
  e.trace_hidden = rt.tree.virtual_lists.contains(n.path) && n.visual.fill.a == 0 && n.visual.border_width == 0 && !n.text &&
                   n.visual.cold->shadows.empty() && !n.visual.cold->icon_color_set;
  // A sampled entry ends here with its path, place, offset, opacity, fill and intent. Key, target,
  // text colour, caret, focus and input state keep their defaults.
  if (!all) return;

  // The text's colour comes before the icon's; a node with neither leaves the colour absent.
  if (n.text) {
    e.color = rt.color(n.id, PaintProp::TextColor, kListedColorKind, n.text->color);
  } else if (n.visual.cold->icon_color_set) {
    e.color = rt.color(n.id, PaintProp::TextColor, kListedColorKind, n.visual.cold->icon_color);
  }

  // The node is presented, so the scene holds it.
  const bool focused = rt.focus.path && *rt.focus.path == n.path;
  // A focused node that asks for a highlight reads as fully hovered, whatever its hover track
  // holds.
  if (n.focus && n.focus->highlight && (rt.paint.focus_visible || rt.paint.hover_focus) && focused) {
    e.hover = 1;
  } else {
    e.hover = vorn_motion::store::get<float>(rt.motion.scene.store, n.id, PaintProp::Hover).value_or(0.0f);
  }
  e.press = vorn_motion::store::get<float>(rt.motion.scene.store, n.id, PaintProp::Press).value_or(0.0f);

  if (const auto caret = rt.caret_rect(rt.tree.nodes, i)) e.caret = listed_rect(*caret);

  e.focused = focused;
  e.focus_visible = focused && rt.paint.focus_visible;
  // The node's own setting comes first. Without a modal only leaving nodes refuse input; with one,
  // everything outside its reach does too.
  if (n.inert) {
    e.inert = true;
  } else if (!rt.focus.modal) {
    e.inert = e.exiting;
  } else {
    // The size test guards the lookup and makes a node past the end of `modal_reach` count as out
    // of reach.
    e.inert = i >= rt.focus.modal_reach.size() || !rt.focus.modal_reach[i] || e.exiting;
  }

  // Only the distance is kept; the direction of the push is lost.
  e.sticky = i < rt.paint.sticky_offsets.size() ? std::fabs(rt.paint.sticky_offsets[i]) : 0.0f;
  e.target = listed_layout_box(n);
  e.key = n.key;
  e.drag_out = n.handlers.present() && bool(n.handlers->drag_out);
  e.item_selected = n.focus && n.focus->selected;
  // Stored last, because the walk through the ancestors had to finish first.
  e.moving = moving;
}

// The entry of the text as it leaves its source. It fades by `alpha_out` while the node it lands
// on uses `alpha_in`, so the two entries describe both halves of one flight. It has neither a node
// nor a parent index.
ElementInfo listed_flight(const Runtime& rt, const flight::TextFlight& f) {
  ElementInfo e;
  e.path = "flight-source/" + f.source;
  e.key = e.path;
  e.role = "text";
  // Under reduced motion the text is reported at its starting place, and the clip below must be
  // the one that belongs to that place.
  e.rect = listed_rect(rt.clock.reduced_motion ? f.from : f.rect);
  e.visible = listed_cut(e.rect, rt.clock.reduced_motion ? f.from_clip : f.clip);
  e.target = listed_rect(f.to);
  e.opacity = f.alpha_out;
  e.inert = e.moving = e.revealing = true;
  return e;
}

// An entry for part of a text element (a link or a mark), built from the element's own entry:
// the part's own place and text; caret, stickiness, selection state and level are the element's alone.
ElementInfo listed_part(const ElementInfo& tmpl, const types::Node& n, size_t i, std::string path, uint32_t start,
                        uint32_t end, const Rect& rect, std::optional<Rect> laid) {
  // The copy carries over what the part shares with its element, such as opacity, scale, scroll
  // offset, intent and whether it moves.
  ElementInfo e = tmpl;
  e.path = std::move(path);
  // The element's whole text is dropped first, so a part of concealed text, or one whose slice
  // fails, has no text rather than all of it.
  e.text.reset();
  if (!elements::concealed(n)) {
    if (const auto t = n.text->source_slice(start, end)) e.text = std::string(*t);
  }
  e.selected.reset();
  e.level.reset();
  e.parent = i;
  e.node.reset();
  e.rect = rect;
  // A part without a laid-out box falls back to its drawn one.
  e.target = laid.value_or(rect);
  // Cut by what is visible of the element, which already includes its clip: with {0, 0, 50, 20}
  // visible, a part at {40, 0, 30, 20} keeps {40, 0, 10, 20}.
  e.visible = listed_cut(rect, tmpl.visible);
  e.caret.reset();
  e.sticky = 0;
  e.item_selected = false;
  e.expanded.reset();
  return e;
}

void listed_links(const Runtime& rt, size_t i, std::vector<ElementInfo>& out) {
  const types::Node& n = rt.tree.nodes[i];
  const auto own = std::find_if(out.begin(), out.end(), [&](const ElementInfo& e) { return e.path == n.path; });
  // The element was not presented, so its links are not listed either.
  if (own == out.end()) return;
  // Copied before the next line clears the focus flags, so the links keep the element's
  // `focusable`. It has to be a copy, and `own` must not be used after the loop starts, because
  // appending can move the entries.
  const ElementInfo tmpl = *own;
  own->focusable = own->focused = own->focus_visible = false;  // the links take focus instead
  const links::LinkStates states = rt.link_states(i);
  const bool focus_here = rt.focus.path && *rt.focus.path == n.path;
  // The same links are placed twice, over the drawn box for the rectangle and over the laid-out
  // box for the target.
  const auto drawn = rt.link_boxes(i, elements::text_box(rt, i));
  const auto laid = rt.link_boxes(i, listed_laid_box(n));
  for (uint32_t m = 0; m < n.text->rare->links.size(); ++m) {
    const std::optional<Rect> rect = listed_boxes_of(drawn, m);
    // A link without a drawn box gets no entry, but its number is still used up, so "#link-2" is
    // the third link whether or not the others show.
    if (!rect) continue;
    const text::span::Link& link = n.text->rare->links[m];
    ElementInfo e = listed_part(tmpl, n, i, n.path + "#link-" + std::to_string(m), link.start, link.end, *rect,
                                listed_boxes_of(laid, m));
    e.key = link.url;
    e.role = link.kind.empty() ? "link" : link.kind;
    // A link without a label is labelled with its own text, which is absent when the text is
    // concealed.
    e.label = link.label ? link.label : e.text;
    e.help = link.help;
    // Replaces the flag copied from the element: of all its links, only the one holding the focus
    // reports it.
    e.focused = focus_here && rt.focus.focused_link == m;
    e.focus_visible = e.focused && rt.paint.focus_visible;
    e.hover = states.hovered == m ? 1.0f : 0.0f;
    // A pressed link reads as pressed only while it is also the hovered one.
    e.press = states.hovered == m && states.pressed == m ? 1.0f : 0.0f;
    out.push_back(std::move(e));
  }
}

void listed_marks(const Runtime& rt, size_t i, size_t template_at, std::vector<ElementInfo>& out) {
  const types::Node& n = rt.tree.nodes[i];
  const float zoom = i < rt.paint.node_zooms.size() ? rt.paint.node_zooms[i] : 1.0f;
  const auto drawn = rt.highlight_boxes_in(rt.tree.nodes, i, elements::text_box(rt, i), zoom);
  const auto laid = rt.highlight_boxes_in(rt.tree.nodes, i, listed_laid_box(n), zoom);
  // A copy, not a reference, since the entries appended below can move the list's storage.
  const ElementInfo tmpl = out[template_at];
  for (uint32_t h = 0; h < n.text->rare->highlights.size(); ++h) {
    const std::optional<Rect> rect = listed_boxes_of(drawn, h);
    if (!rect) continue;
    const text::span::TextHighlight& mark = n.text->rare->highlights[h];
    ElementInfo e = listed_part(tmpl, n, i, n.path + "#mark-" + std::to_string(h), mark.start, mark.end, *rect,
                                listed_boxes_of(laid, h));
    e.key = mark.key;
    e.role = "mark";
    e.label = e.text;
    // A mark without a text colour of its own keeps the one copied from its element.
    if (mark.text_color) e.color = mark.text_color;
    e.radius = 4.0f;
    e.hover = e.press = 0;
    // Marks take no focus or hover, so whatever the element's entry had is cleared.
    e.focusable = e.focused = e.focus_visible = false;
    out.push_back(std::move(e));
  }
}

}  // namespace

uint32_t elements::intent(const types::Node& node) {
  // The live bindings sit in the cold part, so a node without one announces nothing.
  if (!node.cold.present()) return 0;
  uint32_t bits = 0;
  for (const live::Bound& b : node.cold->live) {
    if (b.motion) continue;  // an animated binding eases into its changes
    switch (b.attribute) {
      case live::Attribute::Opacity: bits |= 4; break;
      case live::Attribute::Offset: bits |= 1; break;
      case live::Attribute::Scale:
      // Both bits are set, since these jumps count as offset jumps too. A node with unanimated
      // opacity and frame bindings returns 4 | 3 = 7.
      case live::Attribute::Frame: bits |= 1 | 2; break;
      // Listed without a bit because jumps in these are not announced. A new attribute needs a
      // case here before it can announce anything.
      case live::Attribute::FillColor:
      case live::Attribute::Blur:
      case live::Attribute::Trim: break;
    }
  }
  return bits;
}

std::vector<ElementInfo> elements::listing(const Runtime& rt, Fields fields) {
  // For callers without slots at hand; the other overload takes them ready made and expects them
  // to be refreshed for the current nodes.
  SceneSlots slots;
  slots.refresh(rt);
  return listing(rt, fields, slots);
}

std::vector<ElementInfo> elements::listing(const Runtime& rt, Fields fields, const SceneSlots& slots) {
  const auto& nodes = rt.tree.nodes;
  std::vector<ElementInfo> out;
  // Room for the nodes and flights; links and marks may still make the list grow, which is why
  // their templates are copies.
  out.reserve(nodes.size() + rt.flights.text.size());
  // Only a full listing asks whether nodes animate, so a sampled one allocates no slots.
  ListedAnimating animating{std::vector<int8_t>(fields == Fields::all ? nodes.size() : 0, -1)};
  for (size_t i = 0; i < nodes.size(); ++i)
    listed_node(rt, i, fields, slots, animating, out);
  // Flights follow the nodes, and links and marks come last because each starts from the finished
  // entry of its element.
  for (const flight::TextFlight& f : rt.flights.text) out.push_back(listed_flight(rt, f));
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].text && !nodes[i].text->rare->links.empty()) listed_links(rt, i, out);

  const bool any_marks =
      std::any_of(nodes.begin(), nodes.end(), [](const types::Node& n) { return n.text && !n.text->rare->highlights.empty(); });
  // Spares the map of paths below when there is nothing to mark.
  if (!any_marks) return out;
  FxHashMap<std::string, size_t> by_path;
  // Maps each path to its entry; for a repeated path the last one is kept. The positions stay
  // right while marks are added, as the list only grows at its end.
  for (size_t k = 0; k < out.size(); ++k) by_path.insert_or_assign(out[k].path, k);
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (!nodes[i].text || nodes[i].text->rare->highlights.empty()) continue;
    // A text that was not presented has no entry to start from, so its marks are left out.
    if (const auto at = by_path.find(nodes[i].path); at != by_path.end()) listed_marks(rt, i, at->second, out);
  }
  return out;
}

std::vector<ElementInfo> Runtime::elements() const { return elements::listing(*this, elements::Fields::all); }

}  // namespace vorn::runtime
