#include "vorn/src/engine/runtime/commit/apply_nodes.h"

#include <algorithm>
#include <cmath>

#include "base/src/fatal.h"
#include "vorn-motion/src/scene/scene.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/view/el/tx.h"
#include "vorn/src/engine/runtime/commit/apply_node.h"
#include "vorn/src/engine/runtime/commit/apply_props.h"
#include "vorn/src/engine/runtime/commit/list_traits.h"
#include "vorn/src/engine/runtime/commit/motion_rules.h"
#include "vorn/src/engine/runtime/commit/node_reads.h"
#include "vorn/src/engine/runtime/commit/replaced_lists.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime::apply_nodes {
namespace {

using types::Node;
using vorn_motion::scene::Phase;
using vorn_motion::transition::Transition;
using vorn_motion::value::Rect;

using vorn_motion::scene::kFrame;

// A row of a virtual list lives in the scene without the space of the unmounted rows above the
// list's window: the paint pass moves the whole list down by that space instead, so rows keep
// their scene frames while the window slides.
Rect laid_rect(const Runtime& rt, std::span<const Node> fresh, const Node& n) {
  Rect r = node_reads::laid_rect(n);
  if (rt.tree.virtual_lists.empty() || !n.parent || *n.parent >= fresh.size()) return r;
  const auto list = rt.tree.virtual_lists.find(fresh[*n.parent].path);
  if (list != rt.tree.virtual_lists.end()) r.y -= list->second.space_above;
  return r;
}
bool same_rect(const Node& a, const Node& b) {
  for (size_t i = 4; i < 8; ++i)
    if (!(a.layout_result[i] == b.layout_result[i])) return false;
  return true;
}
bool has_growth(const Node& n) { return n.cold.present() && static_cast<bool>(n.cold->growth); }
bool named(const Node& n) { return n.cold.present() && n.cold->flight.has_value(); }
bool cold_plain(const Node& n) {
  return !n.cold.present() ||
         (!n.cold->flight && n.cold->live.empty() && !n.cold->transition && !n.cold->curve && !n.cold->attr_b);
}
bool frame_bound(const Node& n) {
  if (!n.cold.present()) return false;
  return std::any_of(n.cold->live.begin(), n.cold->live.end(),
                     [](const live::Bound& b) { return b.attribute == live::Attribute::Frame; });
}
std::optional<color::Color> effective_colour(const Node& n) {
  if (n.text) return n.text->color;
  return std::nullopt;
}
bool in_list(const std::vector<NodeId>& ids, NodeId id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }
bool travel_queued(const Runtime& rt, NodeId id) {
  return std::any_of(rt.flights.travel_rects.begin(), rt.flights.travel_rects.end(), [&](const auto& e) { return e.first == id; });
}

// A node without a transition of its own fades in from nothing over 0.3 s and out over 0.24 s.
Transition default_transition() {
  Transition t;
  t.enter_spring = {0.3f, 0.0f};
  t.exit_spring = {0.24f, 0.0f};
  t.enter.opacity = 0;
  t.exit.opacity = 0;
  return t;
}
const Transition& transition_of(const Node& n) {
  static const Transition kDefault = default_transition();
  return n.cold.present() && n.cold->transition ? *n.cold->transition : kDefault;
}
bool enter_neutral(const Transition& t) {
  const auto& e = t.enter;
  return e.wipe == 255 && e.opacity == 1 && e.scale == 1 && e.anchor.x == 0.5f && e.anchor.y == 0.5f &&
         e.offset.x == 0 && e.offset.y == 0 && e.shift.x == 0 && e.shift.y == 0 && e.blur == 0 && e.content == 1 &&
         !e.deep;
}

vorn_motion::value::Color scene_colour(const color::Color& c) {
  using vorn_motion::value::linear_to_srgb;
  return {linear_to_srgb(c.r), linear_to_srgb(c.g), linear_to_srgb(c.b), c.a};
}

// The clean-span questions, answered from the runtime's scene and applied list.
struct Questions final : memo_reuse::CleanQuestions {
  const Runtime& rt;
  std::span<const Node> fresh;
  // The previous list, whose entries inside runs that stayed where they stood are written before
  // they are read, but for each run's first (written when it stayed).
  flatten::StayedRuns& stayed;
  std::span<Node> old;
  // The last apply's clean spans (in the applied list) while no node has left the scene's present
  // phase since they were found: their nodes need no look-up in the scene.
  std::span<const memo_reuse::CleanSpan> still_present;
  // The nodes animating, asked only while the store runs.
  std::vector<NodeId> animating;
  // The runs memo reuse carried, asked about in their order (`memo_at` follows the asking), and
  // the rare nodes of `fresh`.
  std::span<const memo_reuse::MovedSpan> memo;
  mutable size_t memo_at = 0;
  const list_traits::Traits& traits;
  // What may have changed since the last apply for a node it found clean: it animates, holds its
  // exit or its image's ratio changed. The new indices of those nodes, sorted; `unplaced` when
  // one of them could not be found in the new list, so no run is taken on trust.
  std::vector<size_t> stirred;
  bool unplaced = false;
  Questions(Runtime& r, std::span<const Node> f, flatten::StayedRuns& s, std::span<const memo_reuse::MovedSpan> m,
            std::span<const memo_reuse::CleanSpan> were_clean, const list_traits::Traits& t)
      : rt(r), fresh(f), stayed(s), old(r.tree.nodes), memo(m), traits(t) {
    if (r.motion.scene.store.running()) animating = memo_reuse::animating_nodes(r.motion.scene.store);
    if (r.commits.clean_presence == r.motion.scene.presence_lost) still_present = were_clean;
    if (still_present.empty()) return;
    const auto note = [&](NodeId id) {
      const auto at = r.tree.node_index.find(id);  // maps ids to their places in the new list
      if (at != r.tree.node_index.end() && at->second < fresh.size() && fresh[at->second].id == id)
        stirred.push_back(at->second);
      else if (at != r.tree.node_index.end())
        unplaced = true;
    };
    for (const NodeId id : animating) note(id);
    for (const NodeId id : r.paint.exit_holds) note(id);
    for (const NodeId id : r.paint.ratio_changed) note(id);
    std::sort(stirred.begin(), stirred.end());
  }

  // The carried run holding the `count` new nodes from `i`, at `j` before, with every box as it
  // was; null when there is none.
  const memo_reuse::MovedSpan* kept_run(size_t i, size_t j, size_t count) const {
    for (size_t tries = 0; tries < memo.size(); ++tries, memo_at = (memo_at + 1) % memo.size()) {
      const memo_reuse::MovedSpan& s = memo[memo_at];
      if (s.new_start <= i && count <= s.len && i - s.new_start <= s.len - count) {
        if (s.old_start + (i - s.new_start) != j || !s.path_kept || !s.boxes_kept) return nullptr;
        return &s;
      }
    }
    return nullptr;
  }
  const Node& old_at(size_t j) const {
    stayed.vacate_at(j, old, fresh);
    return old[j];
  }

  // `clean_run` for a run whose nodes the last apply found clean, that kept their ids, boxes and
  // parts and are still present: of what `Runtime::node_clean_for_apply` asks, only what can
  // change between commits without a rebuild is asked, of the few nodes it can concern.
  bool clean_kept_run(size_t i, size_t j, size_t count) const {
    const auto stir = std::lower_bound(stirred.begin(), stirred.end(), i);
    if (stir != stirred.end() && *stir < i + count) return false;
    const auto from = std::lower_bound(traits.entries.begin(), traits.entries.end(), i,
                                       [](const list_traits::Entry& e, size_t at) { return e.index < at; });
    for (auto e = from; e != traits.entries.end() && e->index < i + count; ++e)
      if ((e->traits & (list_traits::kReveal | list_traits::kLoop)) &&
          !rt.node_clean_for_apply(fresh[e->index], old_at(j + (e->index - i)), animating, true))
        return false;
    return true;
  }

  bool present(size_t i, size_t j) const override {
    // A node the last apply found clean is present still while no node has left the present
    // phase since; the scene is asked only about the others.
    if (memo_reuse::is_in_clean_spans(still_present, j)) return true;
    const auto phase = rt.motion.scene.phase(fresh[i].id);
    return phase && phase->first != Phase::Exiting;
  }
  bool first_clean(size_t i, size_t j) const override {
    const Node& n = fresh[i];
    const Node& o = old[j];  // a carried run's first entry, written even when the run stayed
    // The first row of a list must also show exactly where it is laid out.
    if (n.growth_tag == 1 && n.parent && *n.parent + 1 < fresh.size()) {
      const Node& first = fresh[*n.parent + 1];
      const auto edges = rt.motion.scene.frame_edges(first.id);
      if (!edges || !vorn_motion::value::edges_match(*edges, laid_rect(rt, fresh, first))) return false;
    }
    if (!rt.node_clean_for_apply(n, o, animating)) return false;
    if (n.parent.has_value() != o.parent.has_value()) return false;
    if (n.parent && fresh[*n.parent].id != rt.tree.nodes[*o.parent].id) return false;
    if (!rt.tree.virtual_lists.empty() && rt.tree.virtual_lists.contains(n.path)) return false;
    return rt.motion.scene.is_resting_at(n.id, laid_rect(rt, fresh, n));
  }
  bool in_replaced_list(size_t i) const override {
    const auto parent = fresh[i].parent;
    return parent && replaced_lists::wiped_parent(rt.tree.virtual_lists, &fresh[*parent]) != nullptr;
  }
  bool clean(size_t i, size_t j) const override { return rt.node_clean_for_apply(fresh[i], old_at(j), animating); }
  // The `count` nodes from `i` were clean in the last apply, all still present, and came back as
  // a carried run with every box as it was.
  bool kept_since_clean(size_t i, size_t j, size_t count) const {
    return memo_reuse::is_run_in_clean_spans(still_present, j, count) && !unplaced && traits.count == fresh.size() &&
           kept_run(i, j, count);
  }
  // Such a run's first node was resting at its box when the last apply found it clean, and only an
  // animation (which `clean_kept_run` sees) moves a plain node off it: what `first_clean` would
  // look up in the scene is known. A node with cold parts (a live binding may land its frame
  // between commits) and the rows of a virtual list (whose frames shift with its window) are left
  // to the node-by-node questions; what `first_clean` asks besides stays asked.
  bool kept_clean(size_t i, size_t j, size_t count) const override {
    if (!rt.tree.virtual_lists.empty() || !kept_since_clean(i, j, count)) return false;
    const Node& n = fresh[i];
    const Node& o = old[j];  // a carried run's first entry, written even when the run stayed
    if (n.cold.present()) return false;
    if (n.growth_tag == 1) return false;  // the first row of a list: its parent's first child is asked about
    if (n.parent.has_value() != o.parent.has_value()) return false;
    if (n.parent && fresh[*n.parent].id != rt.tree.nodes[*o.parent].id) return false;
    return clean_kept_run(i, j, count);
  }
  bool clean_run(size_t i, size_t j, size_t count) const override {
    if (kept_since_clean(i, j, count)) return clean_kept_run(i, j, count);
    const bool known_present = memo_reuse::is_run_in_clean_spans(still_present, j, count);
    stayed.vacate_within(j, count, old, fresh);
    return rt.run_clean_for_apply(fresh.subspan(i, count), std::span<const Node>(rt.tree.nodes).subspan(j, count), animating,
                                  known_present);
  }
};

}  // namespace

void find_clean_spans(Runtime& rt, std::span<const Node> fresh, flatten::StayedRuns& stayed,
                      std::span<const memo_reuse::MovedSpan> memo,
                      std::span<const memo_reuse::CleanSpan> were_clean, const list_traits::Traits& traits,
                      std::vector<memo_reuse::CleanSpan>& out) {
  memo_reuse::build_clean_spans(memo, rt.tree.nodes.size(), fresh.size(), !rt.flights.travel_rects.empty(),
                                Questions(rt, fresh, stayed, memo, were_clean, traits), out);
}

bool settled(const Runtime& rt, std::span<const Node> fresh, size_t i, const Node& o) {
  const Node& n = fresh[i];
  // A node a fast road moved left a vacated entry with its place and flags; its parts moved
  // unchanged into the new node, which stands for its own previous parts.
  const Node& was = o.vacated ? n : o;
  // Cheapest first: flags and exact compares, then list scans, then the visual, then the scene.
  if (!same_rect(n, o) || o.layout_flags.zoom_running || o.layout_flags.group_rest || n.zoom != 1.0f) return false;
  if (n.parent.has_value() != o.parent.has_value()) return false;
  if (n.parent && (*o.parent >= rt.tree.nodes.size() || fresh[*n.parent].id != rt.tree.nodes[*o.parent].id)) return false;
  if (!cold_plain(n) || !cold_plain(was)) return false;
  if (travel_queued(rt, n.id) || in_list(rt.paint.ratio_changed, n.id)) return false;
  if (n.parent && replaced_lists::wiped_parent(rt.tree.virtual_lists, &fresh[*n.parent])) return false;
  if (!(n.visual == was.visual)) return false;
  const auto cn = effective_colour(n), co = effective_colour(was);
  if (cn.has_value() != co.has_value() || (cn && !(*cn == *co))) return false;
  if (n.text && n.text->pace >= 0) {
    const auto state = rt.motion.reveal_states.find(n.id);
    if (state == rt.motion.reveal_states.end() || !state->second.words.empty() ||
        state->second.text_stamp != reveal_stamp(*n.text))
      return false;
  }
  if (!rt.motion.scene.is_resting_at(n.id, laid_rect(rt, fresh, n))) return false;
  if (!rt.motion.stacks.empty() && n.parent && has_growth(fresh[*n.parent])) {
    const auto stack = rt.motion.stacks.find(fresh[*n.parent].id);
    if (stack != rt.motion.stacks.end() && stack->second.reorder.jump(n.id) != 0) return false;
  }
  return true;
}

void NodeLoop::find_landing() {
  landing.clear();
  const float tolerance = 0.25f / std::max(rt.window.pixel_scale, 1.0f);
  for (const auto& [id, rect] : rt.flights.travel_rects) {
    const auto path = rt.motion.scene.path_lead(id);
    if (!path) continue;  // no travel path: not landed
    const auto& lead = *path;
    const flights::Motion launch = rt.flights.launches.lead(id, rt.motion.scene);
    // Offset and the displacement over a sixtieth of a second; a NaN component gives way to the
    // other, and a NaN largest one never lands.
    const float off = std::fmax(std::abs(lead.dx + launch.offset.x), std::abs(lead.dy + launch.offset.y));
    const float speed = std::fmax(std::abs((lead.dvx + launch.velocity.x) / 60), std::abs((lead.dvy + launch.velocity.y) / 60));
    if (tolerance >= off && tolerance >= speed) landing.push_back(id);
  }
}

void NodeLoop::land_if_moved(size_t i, bool node_still) {
  const Node& n = fresh[i];
  if (node_still || !in_list(landing, n.id)) return;
  const Rect laid = node_reads::laid_rect(n);
  bool moved = n.parent && *n.parent < scratch.flags_b.size() && scratch.flags_b[*n.parent];
  for (const auto& [id, rect] : rt.flights.travel_rects) {
    if (id == n.id && !(rect == laid)) moved = true;
  }
  if (!moved) return;
  std::erase_if(rt.flights.travel_rects, [&](const auto& e) { return e.first == n.id; });
  rt.flights.launches.keep(rt.flights.travel_rects);
  rt.motion.scene.land_path(n.id);
}

void NodeLoop::note_flagged(size_t i) {
  if (!(fresh[i].layout_flags == types::LayoutFlags{})) scratch.flagged.push_back(static_cast<uint32_t>(i));
}

void NodeLoop::carry_flags(const memo_reuse::CleanSpan& c, const std::vector<uint32_t>* old_flagged) {
  if (!old_flagged) {
    stayed.vacate_within(c.other, c.len, rt.tree.nodes, fresh);
    for (size_t k = 0; k < c.len; ++k) {
      fresh[c.start + k].layout_flags = rt.tree.nodes[c.other + k].layout_flags;
      note_flagged(c.start + k);
    }
    return;
  }
  // Every node of the run came to the new list with no flag (a carried node is settled without
  // them) or with the flags of the previous node it pairs with, so only the previous nodes that
  // hold some need their flags copied.
  const auto from = std::lower_bound(old_flagged->begin(), old_flagged->end(), c.other);
  for (auto at = from; at != old_flagged->end() && *at < c.other + c.len; ++at) {
    const size_t i = c.start + (*at - c.other);
    stayed.vacate_at(*at, rt.tree.nodes, fresh);
    fresh[i].layout_flags = rt.tree.nodes[*at].layout_flags;
    note_flagged(i);
  }
}

std::optional<size_t> NodeLoop::find_previous(size_t i, paint_tracks::LastBuild& last) {
  if (!stayed.pending()) return last.find(fresh[i].id);
  // A node of a run that stayed where it stood pairs with the entry at its own index, written
  // here; the look-up reads the entry after the last one it found, and on a miss every entry.
  stayed.vacate_at(i, rt.tree.nodes, fresh);
  if (!last.next_is(fresh[i].id)) stayed.vacate_all(rt.tree.nodes, fresh);
  const std::optional<size_t> prev = last.find(fresh[i].id);
  if (prev) stayed.vacate_at(*prev, rt.tree.nodes, fresh);
  return prev;
}

void NodeLoop::run() {
  if (!rt.flights.travel_rects.empty()) find_landing();
  scratch.flags_a.clear();
  scratch.flags_b.clear();
  scratch.values.clear();
  scratch.keyed.clear();
  scratch.flagged.clear();
  // The previous list's flagged nodes, when the list is still the one installed with them.
  const std::vector<uint32_t>* old_flagged = rt.tree.traits_current() ? &rt.tree.flagged : nullptr;
  paint_tracks::LastBuild last(rt.tree.nodes);
  rt.commits.apply_visited = 0;
  size_t span = 0;
  for (size_t i = 0; i < fresh.size();) {
    while (span < clean.size() && clean[span].start + clean[span].len <= i) ++span;
    if (span < clean.size() && clean[span].start == i) {
      const memo_reuse::CleanSpan& c = clean[span];
      carry_flags(c, old_flagged);
      last.guess(c.other + c.len);
      i += c.len;
      continue;
    }
    const std::optional<size_t> prev = find_previous(i, last);
    if (!(skip_ok && !slide_reaches(i) && prev && settled(rt, fresh, i, rt.tree.nodes[*prev]))) {
      node(i, prev, last);
      ++rt.commits.apply_visited;
    }
    note_flagged(i);
    ++i;
  }
}

bool NodeLoop::slide_reaches(size_t i) const {
  const std::optional<size_t> parent = fresh[i].parent;
  if (!parent) return false;
  const bool parent_marked = *parent < scratch.flags_b.size() && scratch.flags_b[*parent];
  const bool parent_shifted =
      fresh[i].growth_tag == 1 && *parent < scratch.values.size() && scratch.values[*parent] != 0.0f;
  return parent_marked || parent_shifted;
}

void NodeLoop::node(size_t i, std::optional<size_t> prev, paint_tracks::LastBuild&) {
  const Node& n = fresh[i];
  const motion_rules::Specs specs = motion_rules::specs_for(tx, {n.motion[0], n.motion[1]});
  const Placed placed = place(i, specs);
  apply_props::NodeIn in;
  in.index = i;
  in.previous = prev ? &rt.tree.nodes[*prev] : nullptr;
  motion_rules::FlagInputs fin;
  fin.snap_all = snap_all;
  fin.still = n.instant;
  fin.unseen_entry = placed.unseen;
  fin.named = named(n);
  fin.travel_queued = placed.travel_queued;
  fin.was_present = placed.was_present;
  fin.was_exiting = placed.was_exiting;
  fin.reduced_motion = rt.clock.reduced_motion;
  in.flags = motion_rules::flags_for(fin);
  in.specs = specs;
  in.queued = placed.queued;
  in.slide_amount = placed.slide_amount;
  in.travel = placed.travel;
  in.scales_synced = scales_synced;
  in.scene_slot = placed.scene_slot;
  apply_props::properties(rt, fresh, scratch.flags_b, in);
}

// A row that drew nothing, in a list whose rows were all replaced, plays its entry again now
// that it is one of the list's new rows, and the list notes it among the rows that entered.
void NodeLoop::reenter_unseen_row(const Node& n, const Node* parent) {
  if (unseen_ids.empty() || !unseen_ids.contains(n.id)) return;
  el::virtual_list::VirtualList* list = replaced_lists::wiped_parent(rt.tree.virtual_lists, parent);
  if (!list) return;
  const std::string& base = parent->path;
  if (n.path.size() <= base.size() || !n.path.starts_with(base) || n.path[base.size()] != '/') return;
  list->entered_keys.insert(n.path.substr(base.size() + 1));
  rt.motion.scene.reenter(n.id);
}

NodeLoop::Placed NodeLoop::place(size_t i, const motion_rules::Specs& specs) {
  Node& n = fresh[i];
  auto& scene = rt.motion.scene;
  const auto parent = n.parent;
  if (parent && *parent >= fresh.size()) vorn::fatal("apply: parent index out of range");
  const Node* p = parent ? &fresh[*parent] : nullptr;
  const bool is_list = !rt.tree.virtual_lists.empty() && rt.tree.virtual_lists.contains(n.path);
  const bool row = n.growth_tag == 1 || (p && has_growth(*p));
  const std::optional<bool> unseen = i < unseen_entry.size() ? std::optional<bool>(unseen_entry[i]) : std::nullopt;

  const auto phase = scene.phase(n.id);  // none when the scene does not hold the node
  const bool present = phase.has_value();
  const bool exiting = phase && phase->first == Phase::Exiting;
  const Transition& transition = transition_of(n);

  apply_node::PresenceIn pin;
  pin.snap_all = snap_all;
  pin.parent_still = p && p->instant;
  pin.still = n.instant;
  pin.quiet = n.quiet_mount != 0;
  pin.row = row;
  pin.is_list = is_list;
  pin.no_layout_motion = tx.no_layout_motion;
  pin.ratio_changed = in_list(rt.paint.ratio_changed, n.id);
  pin.reduced_motion = rt.clock.reduced_motion;
  pin.present = present;
  pin.exiting = exiting;
  pin.has_transition = n.cold.present() && static_cast<bool>(n.cold->transition);
  pin.enter_neutral = enter_neutral(transition);
  pin.named = named(n);
  pin.unseen = unseen;
  pin.entry_mode = n.growth_tag;
  pin.parent_inserted = parent && *parent < scratch.flags_a.size() && scratch.flags_a[*parent];
  const apply_node::Presence presence = apply_node::decide_presence(pin);
  if (!presence.parent_still && !presence.entering) reenter_unseen_row(n, p);

  if (named(n)) scratch.keyed.push_back({n.cold->flight->name, i, presence.entering});

  if (presence.entering) {
    vorn_motion::scene::NodeInsert insert;
    if (p) insert.parent = p->id;
    insert.rest = laid_rect(rt, fresh, n);
    if (exiting) {
      if (const auto heading = vorn_motion::store::target<Rect>(scene.store, n.id, kFrame)) insert.rest = *heading;
    }
    insert.radius.radii = n.visual.radii;
    insert.fill = scene_colour(n.visual.fill);
    insert.transition = transition;
    insert.opacity = n.visual.opacity;
    if (!present) {
      if (scratch.flags_a.empty()) scratch.flags_a.assign(fresh.size(), false);
      scratch.flags_a[i] = true;
    }
    const float delay = n.visual.cold.present() ? n.visual.cold->enter_delay : 0.0f;
    scene.insert_delayed(n.id, insert, presence.animate, delay);
  } else if (tx.instant) {
    scene.land_waiting(n.id);
  }
  // The node's place in the scene, now that it is there; the steps below and the property phase
  // work on it through this one look-up.
  const std::optional<uint32_t> at = scene.slot(n.id);
  if (at) scene.set_ride_trailing_at(*at, n.visual.ride_trailing);
  Placed out;
  out.scene_slot = at;
  out.was_present = present;
  out.was_exiting = exiting;
  out.unseen = unseen.value_or(false);
  out.travel_queued = travel_queued(rt, n.id);
  if (!present) return out;  // new nodes go straight to their properties
  if (!exiting) {
    land_if_moved(i, presence.node_still);
    if (at) scene.set_transition_at(*at, transition);
  }

  // Travel.
  apply_node::TravelIn tin;
  tin.has_parent = p != nullptr;
  tin.is_list = is_list;
  tin.parent_has_growth = p && has_growth(*p);
  tin.entry_mode = n.growth_tag;
  tin.ratio_changed = pin.ratio_changed;
  tin.moving_only = tx.moving_only;
  tin.travel_queued = travel_queued(rt, n.id);  // landing above may have ended it
  // Nothing below adds or drops the frame's track: it is looked up once.
  const std::optional<uint32_t> frame_track = scene.store.find(n.id, kFrame);
  tin.frame_running = frame_track && scene.store.running_slot[*frame_track] != vorn_motion::store::NONE;
  tin.unseen = unseen.value_or(false);
  tin.named = named(n);
  tin.node_still = presence.node_still;
  tin.keep_layers = presence.keep_layers;
  tin.pinned = presence.pinned;
  tin.commit_curve = specs.commit_curve;
  tin.tx_spring = tx.spring.has_value();
  tin.width_leads = n.width_leads != 0;
  if (n.cold.present()) tin.size_springs = n.cold->size_springs;
  if (p && has_growth(*p)) {
    if (const auto stack = rt.motion.stacks.find(p->id); stack != rt.motion.stacks.end()) tin.reorder_jump = stack->second.reorder.jump(n.id);
  }
  const apply_node::Travel travel = apply_node::decide_travel(tin);
  const bool queued = !presence.node_still && tin.travel_queued;
  out.queued = queued;
  out.slide_amount = travel.slide_amount;
  out.travel = travel.anim;

  // Content slide: the first row of a container found away from its place moves its followers.
  if (!travel.stack_like && !presence.node_still && !presence.keep_layers && !travel.snap_unseen &&
      !travel.frame_idle && n.growth_tag == 1 && parent) {
    if (i == *parent + 1 && !queued) {
      if (const auto edges = scene.frame_edges(n.id)) {
        const float shift = (*edges)[1] - laid_rect(rt, fresh, n).y;
        if (std::abs(shift) > 1.0f / 64) {
          if (scratch.values.size() < fresh.size()) scratch.values.resize(fresh.size(), 0.0f);
          scratch.values[*parent] = shift;
        }
      }
    }
    float amount = *parent < scratch.values.size() ? scratch.values[*parent] : 0.0f;
    if (std::abs(amount) > 1.0f / 64 && !queued) {
      // The growth-stack row the container sits in follows the shift as a content slide.
      std::optional<size_t> r = *parent;
      while (r && fresh[*r].parent && !has_growth(fresh[*fresh[*r].parent])) r = fresh[*r].parent;
      if (r && fresh[*r].parent) {
        const Node& s = fresh[*fresh[*r].parent];
        const auto stack = rt.motion.stacks.find(s.id);
        const auto track = rt.motion.grow_tracks.find(fresh[*r].id);
        if (stack != rt.motion.stacks.end() && track != rt.motion.grow_tracks.end()) {
          amount = stack->second.slides.follow(n.id, fresh[*r].id, track->second, amount);
        }
      }
      out.slide_amount = amount;
      if (amount == 0) {
        if (scratch.flags_b.size() < fresh.size()) scratch.flags_b.resize(fresh.size(), false);
        scratch.flags_b[i] = true;
      }
    }
  }
  if (queued) return out;  // its launch restarts instead

  if (frame_bound(n)) return out;  // a live binding drives the frame
  // Where the frame is heading, else where it is; edges as the store keeps them.
  std::optional<std::array<float, 4>> shown;
  if (frame_track) {
    shown = scene.store.lane_targets_4(*frame_track);
  } else {
    shown = scene.frame_edges(n.id);
  }
  const Rect laid = laid_rect(rt, fresh, n);
  if (apply_node::displaced(shown, laid, travel.anim)) {
    if (scratch.flags_b.size() < fresh.size()) scratch.flags_b.resize(fresh.size(), false);
    scratch.flags_b[i] = true;
  }
  if (at) scene.set_frame_drawn_at(*at, laid, travel.anim);
  return out;
}

}  // namespace vorn::runtime::apply_nodes
