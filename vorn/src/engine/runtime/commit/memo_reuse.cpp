#include "vorn/src/engine/runtime/commit/memo_reuse.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

#include "base/src/fatal.h"
#include "vorn/src/engine/runtime/commit/run_record.h"
#include "vorn/src/view/el/drop.h"
#include "vorn/src/view/el/growth.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/view/memo/memo.h"
#include "vorn-motion/src/curve.h"
#include "vorn-motion/src/looping.h"
#include "vorn-motion/src/transition.h"

namespace vorn::runtime::memo_reuse {

using types::Node;
using vorn_layout::store::LayoutStore;
using vorn_layout::store::SlotId;

namespace {

// Each compared record binds one name per field here. A field added to the record no longer
// binds, which stops the build until the comparison below names it and the count is raised.
[[maybe_unused]] void count_fields(const el::El& r) {
  [[maybe_unused]] const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12] = r;
}
[[maybe_unused]] void count_fields(const el::ElCold& r) {
  [[maybe_unused]] const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44] = r;
}
[[maybe_unused]] void count_fields(const el::visual::Visual& r) {
  [[maybe_unused]] const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14] = r;
}
[[maybe_unused]] void count_fields(const el::visual::VisualCold& r) {
  [[maybe_unused]] const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35, f36, f37, f38, f39, f40, f41] = r;
}
[[maybe_unused]] void count_fields(const el::handler_set::Handlers& r) {
  [[maybe_unused]] const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30] = r;
}
bool same_text(const char* a, const char* b) { return a == b || (a && b && std::strcmp(a, b) == 0); }

bool same_text_pair(const std::optional<std::pair<const char*, const char*>>& a,
                    const std::optional<std::pair<const char*, const char*>>& b) {
  if (!a || !b) return !a && !b;
  return same_text(a->first, b->first) && same_text(a->second, b->second);
}

template <class T>
bool same_or_equal(const Rc<T>& a, const Rc<T>& b) {
  return a.same(b) || (a && b && *a == *b);
}

bool same_hover(const Rc<HoverPair>& a, const Rc<HoverPair>& b) {
  if (!a || !b) return !a && !b;
  return a.same(b) || *a == *b;
}

// Whether the store still gives `node`'s id its slot, unclaimed in this pass. The slot names the
// key that holds it, so no look-up is needed.
bool unclaimed_slot(const LayoutStore& store, const Node& node) {
  if (node.vacated || node.path.empty()) return false;
  const SlotId s = node.slot;
  return store.holds(s, node.id.value) && !store.claimed(s);
}

// The same, and not marked for layout: read from the slot itself, for a run the store cannot vouch
// for as a whole (`LayoutStore::run_as_listed`).
bool clean_slot(const LayoutStore& store, const Node& node) {
  return unclaimed_slot(store, node) && !store.slots[node.slot].marked();
}

// Whether none of the old nodes [start, start + len) holds a layout flag, by the list of those
// that do.
bool unflagged(const std::vector<uint32_t>* flagged, size_t start, size_t len) {
  if (!flagged) return false;
  const auto at = std::lower_bound(flagged->begin(), flagged->end(), start);
  return at == flagged->end() || *at >= start + len;
}

// Whether `record` describes the `len` nodes of `old`, as far as its ends show: the rest is
// vouched for by the flatten that listed the run (`LayoutStore::keys_as_listed`).
bool records(const RunNodes& record, std::span<const Node> old) {
  return record.slots.size() == old.size() && record.steady && record.slots.front() == old.front().slot &&
         record.slots.back() == old.back().slot;
}

// A reused node loses what the next passes recompute, and takes the one flag reuse does not
// compare from the element as it is now. A steady text keeps its layout: the text step lays it
// out again only when its width changed. Node `i` of a run from `old_start` lands at `base + i`.
// Inlined into the run's loop: a call per node of a few hundred carried each frame shows.
// A run that keeps its paths keeps its boxes too: placing may find them still right.
// A run carried in place mostly holds these values already: each is written only where it
// differs, so the nodes' lines stay clean, and a node without text (which the text step never
// lays out) is not read past the lines its identity shares.
[[gnu::always_inline]] inline void settle(Node& node, size_t i, const std::optional<size_t>& parent, size_t base,
                                          size_t old_start, uint8_t carried_flag, bool keep_box = false) {
  if (i == 0) {
    if (node.parent != parent) node.parent = parent;
  } else if (node.parent && base != old_start) {
    node.parent = base + *node.parent - old_start;
  }
  if (node.text && (node.text->rare->live || node.text->secure)) {
    node.text_layout.reset();
    node.clear_run_layout();
    node.elided_range.reset();
  }
  if (!keep_box) node.layout_result = {};
  if (!(node.layout_flags == types::LayoutFlags{})) node.layout_flags = {};
  const uint8_t flag = i == 0 ? carried_flag : 0;
  if (node.element_flags[2] != flag) node.element_flags[2] = flag;
}

// Whether placing a settled carried node does nothing but give it the box it holds: no input or
// fit to list, no anchor to follow, and any text already laid out for the width its slot gives
// (the solve's text step would leave it as it is).
[[gnu::always_inline]] inline bool places_as_before(const Node& node, const LayoutStore& store, float scale) {
  if (node.input || (node.cold.present() && (node.cold->fit || node.cold->anchor))) return false;
  if (!node.text) return true;
  if (!node.text_layout || node.text->rare->live || node.text->secure) return false;
  const double* r = store.slots[node.slot].layout;
  return node.text_laid_for == std::array<float, 2>{std::max(static_cast<float>(r[6] - r[0] - r[2]), 0.0f), scale};
}

}  // namespace

InheritedFlatten inherited_for(std::optional<size_t> parent, std::span<const Node> nodes, uint8_t growth_in,
                               std::array<float, 2> motion_in, float scale_in,
                               const std::optional<color::Color>& foreground_in) {
  InheritedFlatten out;
  if (parent) {
    if (*parent >= nodes.size()) vorn::fatal("memo reuse: parent index outside the node list");
    const Node& p = nodes[*parent];
    out.parent_texts = p.cold->inherited_texts;
    out.parent_growth = static_cast<bool>(p.cold->growth);
    out.parent_instant = p.instant;
    out.parent_inert = p.inert;
    out.hover_anims = p.hover_anims;
  }
  out.motion_in = motion_in;
  out.scale_in = std::bit_cast<uint32_t>(scale_in);
  out.foreground_in = foreground_in;
  out.growth_in = growth_in;
  return out;
}

bool path_matches(std::string_view node_path, std::string_view parent_path, std::optional<std::string_view> key,
                  size_t index) {
  std::string_view segment = node_path;
  if (!parent_path.empty()) {
    if (node_path.size() <= parent_path.size() || !node_path.starts_with(parent_path) ||
        node_path[parent_path.size()] != '/')
      return false;
    segment = node_path.substr(parent_path.size() + 1);
  }
  if (key) {
    if (!flatten::key_needs_escape(*key)) return segment == *key;
    std::string escaped;
    flatten::append_key_segment(escaped, *key);
    return segment == escaped;
  }
  if (!segment.starts_with('#')) return false;
  std::string_view digits = segment.substr(1);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return false;
  size_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return error == std::errc() && end == digits.data() + digits.size() && value == index;
}

bool same_gestures(const el::Owned<input::canvas_input::CanvasInput>& a,
                   const el::Owned<input::canvas_input::CanvasInput>& b) {
  return a == b;
}

bool same_drop(const el::Owned<el::drop::DropSpec>& a, const el::Owned<el::drop::DropSpec>& b) {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

bool same_handlers(const cold::Cold<el::handler_set::Handlers>& ca, const cold::Cold<el::handler_set::Handlers>& cb) {
  if (ca.same(cb)) return true;
  const el::handler_set::Handlers& a = ca.get();
  const el::handler_set::Handlers& b = cb.get();
  if (a.modal || b.modal) return false;
  // Callbacks compare by identity: two closures are never judged by behaviour.
  return a.cursor == b.cursor && a.drag_threshold == b.drag_threshold && a.press_scale == b.press_scale &&
         a.hover_pair == b.hover_pair && a.paste == b.paste && a.window_focus == b.window_focus &&
         a.press == b.press && a.double_press == b.double_press && a.secondary_press == b.secondary_press &&
         a.hover == b.hover && a.hover_change == b.hover_change && a.pointer_move_local == b.pointer_move_local &&
         same_gestures(a.canvas_input, b.canvas_input) && a.drag == b.drag && a.drag_out.same(b.drag_out) &&
         a.drag_start == b.drag_start && a.drag_end == b.drag_end && same_drop(a.drop, b.drop) &&
         a.scroll_at_end == b.scroll_at_end && a.scroll_near_end == b.scroll_near_end &&
         a.visible_rows == b.visible_rows && a.layout == b.layout && a.layout_shifted == b.layout_shifted &&
         a.drawn_layout == b.drawn_layout && a.visible == b.visible && a.live_source == b.live_source &&
         a.a11y_step == b.a11y_step && a.copy_hook == b.copy_hook &&
         a.selection_change == b.selection_change && a.physical_key == b.physical_key;
}

bool same_visual_cold(const el::visual::VisualCold& a, const el::visual::VisualCold& b) {
  // Shared references by identity only; the shared text by identity or bytes.
  const bool shared = a.shape.same(b.shape) && a.shared_refs == b.shared_refs &&
                      (a.shared_text == b.shared_text || (a.shared_text && b.shared_text && *a.shared_text == *b.shared_text)) &&
                      a.video.has_value() == b.video.has_value() &&
                      (!a.video || (a.video->handle == b.video->handle && a.video->word == b.video->word &&
                                    a.video->kind == b.video->kind));
  return shared && opt_box_eq(a.fill_gradient, b.fill_gradient) && opt_box_eq(a.gradient, b.gradient) &&
         opt_box_eq(a.own_transition, b.own_transition) && el::visual::same_plain_cold(a, b);
}

bool same_visual(const el::visual::Visual& a, const el::visual::Visual& b) {
  return el::visual::same_hot(a, b) && (a.cold.same(b.cold) || same_visual_cold(a.cold.get(), b.cold.get()));
}

namespace {

// The rare parts of two elements, field by field: boxes by their contents, static texts by their
// characters, the shared match name by identity or content. The carried element flag takes no part.
bool same_rare(const el::ElCold& fresh, const el::ElCold& built) {
  if (!same_or_equal(fresh.match_name, built.match_name)) return false;
  if (!opt_box_eq(fresh.transition_, built.transition_) || !opt_box_eq(fresh.looping, built.looping) ||
      !opt_box_eq(fresh.sticky, built.sticky) || !opt_box_eq(fresh.growth, built.growth))
    return false;
  if (!(fresh.a11y == built.a11y) || fresh.anchor != built.anchor || !(fresh.group_rest_anim == built.group_rest_anim))
    return false;
  return fresh.help_ == built.help_ && same_text(fresh.trace_name, built.trace_name) &&
         same_text_pair(fresh.trace_namespace, built.trace_namespace) && fresh.motion_ == built.motion_ &&
         fresh.reuse_id == built.reuse_id && fresh.reuse_number == built.reuse_number &&
         fresh.reuse_shape == built.reuse_shape && fresh.offset_spec == built.offset_spec &&
         fresh.reuse_pair == built.reuse_pair && fresh.material == built.material &&
         fresh.extra_scale == built.extra_scale && fresh.reuse_scale == built.reuse_scale && fresh.fit == built.fit &&
         fresh.flags == built.flags && fresh.inert == built.inert && fresh.scroll == built.scroll &&
         fresh.scroll_axis == built.scroll_axis && fresh.reveal_margin == built.reveal_margin &&
         fresh.scroll_edge_fade == built.scroll_edge_fade &&
         fresh.anchoring == built.anchoring && fresh.reuse_byte2 == built.reuse_byte2 &&
         fresh.reuse_flag == built.reuse_flag && fresh.select_group == built.select_group &&
         fresh.drag_region == built.drag_region && fresh.pointer_region == built.pointer_region && fresh.width_leads == built.width_leads &&
         fresh.quiet_mount == built.quiet_mount && fresh.element_flags[0] == built.element_flags[0] &&
         fresh.element_flags[1] == built.element_flags[1] && fresh.instant == built.instant &&
         fresh.grows == built.grows && fresh.zoom == built.zoom && fresh.own_time_scale == built.own_time_scale &&
         fresh.virtual_stack == built.virtual_stack && fresh.rows_revision == built.rows_revision;
}

}  // namespace

bool same_root_el(const el::El& fresh, const el::El& built) {
  if (!fresh.children_.empty()) return false;
  if (!fresh.memo || !fresh.memo_built || !fresh.memo.same(fresh.memo_built->shared)) return false;
  const el::ElCold& fresh_rare = fresh.rare.get();
  const el::ElCold& built_rare = built.rare.get();
  if (!fresh_rare.live.empty() || !built_rare.live.empty() || fresh_rare.input || built_rare.input) return false;
  if (!fresh.focus.same(built.focus) || !fresh.text.same(built.text) || !fresh_rare.rows.same(built_rare.rows))
    return false;
  if (!same_visual(fresh.visual, built.visual) || !same_handlers(fresh.handlers, built.handlers)) return false;
  if (!fresh.style.same_as(built.style)) return false;
  // Everything else by value; the subtree flag takes no part, the key is the caller's. A rare
  // part the two share is still compared field by field (a NaN in it never compares equal);
  // only two absent ones, both the defaults, are equal at once.
  const bool both_plain = !fresh.rare.present() && !built.rare.present();
  return same_text(fresh.role, built.role) && fresh.label_ == built.label_ &&
         (both_plain || same_rare(fresh_rare, built_rare));
}

bool try_reuse_memo(const el::El& el, std::optional<size_t> parent, std::string_view parent_path, size_t index,
                    std::array<float, 2> motion_in, float scale_in, uint8_t growth_in, LayoutStore& store,
                    flatten::NodeSink& out, flatten::FlattenCtx& ctx) {
  // Cheapest first: one look-up, bounds and two ids, the inherited state, the element, the span.
  if (!el.memo_built || !el.memo_built->reusable) return false;
  const memo::Built& built = *el.memo_built;
  if (!ctx.memo_spans || ctx.memo_spans->empty()) return false;
  auto found = ctx.memo_spans->find(built.memo_id);
  if (found == ctx.memo_spans->end()) return false;
  const FlattenedMemo& span = found->second;
  const uint64_t end = uint64_t{span.start} + span.len;
  if (span.len == 0 || end > ctx.old_limit || end > ctx.old_count()) return false;
  // The run's last node and its record are read further on, past the element's comparison; asked
  // for now, they arrive meanwhile (a large list's runs do not stay in cache from one commit to the
  // next, and each of these reads would wait for memory in turn).
  __builtin_prefetch(&ctx.old_node(end - 1));
  if (span.nodes) __builtin_prefetch(span.nodes.get());
  store.prefetch_run(span.claimed_run);
  // Written over the old list, a run that keeps its paths and lands where it stood stays in place.
  const size_t base = out.size();
  const bool path_kept = path_matches(ctx.old_node(span.start).path, parent_path, el.key_, index);
  const bool keep = ctx.take_nodes && path_kept && out.can_keep(span.start);
  std::span<Node> old = keep             ? out.kept_run(span.start, span.len)
                        : out.over_old() ? out.aside_run(span.start, span.len)
                                         : ctx.old_nodes.subspan(span.start, span.len);
  if (old.front().vacated || old.front().path.empty() || old.front().id != span.first_id ||
      old.back().id != span.last_id)
    return false;

  InheritedFlatten inherited = inherited_for(parent, out.written(), growth_in, motion_in, scale_in, ctx.foreground);
  if (!(inherited == span.inherited)) return false;
  if (!same_hover(inherited.hover_anims, span.hover_anims)) return false;
  if (el.key_ != old.front().key) return false;
  // The record has arrived by now; the ends of its list of slots are read below.
  if (span.nodes && !span.nodes->slots.empty()) {
    __builtin_prefetch(span.nodes->slots.data());
    __builtin_prefetch(&span.nodes->slots.back());
  }
  if (!same_root_el(el, built.el)) return false;
  if (store.map.empty()) return false;
  // A run the last flatten listed, with nothing marked since, is clean without a read of its slots.
  const bool as_listed = store.run_as_listed(span.slots);
  // Kept in place as well, its slots still its nodes' keys', with a record of its nodes, none of
  // them flagged: nothing past its first node is read or written, only its record and its slots'
  // claims.
  const bool whole = keep && store.keys_as_listed(span.slots) && span.nodes && records(*span.nodes, old) &&
                     unflagged(ctx.flagged, span.start, span.len);
  uint32_t claimed_run = span.claimed_run;
  if (whole) {
    // `unclaimed_slot` for every node, read from the run's record instead of its nodes (the store
    // vouches that its slots still belong to its nodes' ids), and each slot claimed as it is read:
    // this is the last check. A node of the run whose path an earlier node of this pass took over
    // shares that node's id, whose slot is then claimed already.
    if (!store.claim_run(span.nodes->slots, static_cast<uint32_t>(base), span.nodes->claim_key, &claimed_run))
      return false;
  } else {
    for (const Node& node : old)
      if (!(as_listed ? unclaimed_slot(store, node) : clean_slot(store, node))) return false;
  }
  const auto children_begin = static_cast<uint32_t>(store.children.size());
  Rc<RunNodes> record;

  bool taken = false;
  bool as_before = false;
  if (whole) {
    // Every node past the first already holds what settling would give it (the record is steady,
    // the run unflagged, its parents unchanged in place), so only the first is settled.
    taken = true;
    const RunNodes& nodes = *span.nodes;
    out.keep_run(old.size(), true);
    // Claimed above; child lists that land elsewhere than where they were listed move with a
    // visit of each slot.
    if (!store.keep_run_children(span.slots))
      for (size_t i = 0; i < nodes.slots.size(); ++i) store.reuse_slot(nodes.slots[i], static_cast<uint32_t>(base + i));
    settle(old.front(), 0, parent, base, span.start, el.rare->element_flags[2], true);
    as_before = nodes.places_plain;
    for (const uint32_t k : nodes.texts) as_before = as_before && places_as_before(old[k], store, scale_in);
    ctx.cursor = span.start + span.len;
    record = span.nodes;
  } else if (path_kept) {
    // One pass: each node claims its slot, moves (or is copied) into the new list and settles.
    taken = ctx.take_nodes;
    const uint8_t carried_flag = el.rare->element_flags[2];
    as_before = base == span.start;
    if (keep) out.keep_run(old.size());
    // Child lists that land where they were listed leave every slot as it is; elsewhere each slot
    // is visited and its child start moved.
    const bool children_kept = as_listed && store.keep_run_children(span.slots);
    for (size_t i = 0; i < old.size(); ++i) {
      Node& from = old[i];
      if (children_kept) store.claim_slot(from.slot, static_cast<uint32_t>(base + i));
      else store.reuse_slot(from.slot, static_cast<uint32_t>(base + i));
      Node* node;
      if (keep) {
        node = &from;
      } else if (taken) {
        node = &out.append(std::move(from));
        from.become_vacated();
      } else {
        node = &out.append(from.clone());
      }
      settle(*node, i, parent, base, span.start, carried_flag, true);
      as_before = as_before && places_as_before(*node, store, scale_in);
    }
    ctx.cursor = span.start + span.len;
    record = describe_run(out.written().subspan(base), span.nodes);
  } else {
    // The memo moved: its nodes take the paths under its new place, and the ids those paths hold.
    const std::string root = flatten::node_path(parent_path, el.key_, index);
    const std::string_view old_root = old.front().path;
    std::vector<std::string> paths;
    paths.reserve(old.size());
    for (const Node& node : old) {
      if (!std::string_view(node.path).starts_with(old_root)) return false;
      std::string path = root;
      path.append(node.path, old_root.size());
      // A path whose slot this pass already placed belongs to another node now.
      if (auto known = ctx.node_ids->find(path); known != ctx.node_ids->end()) {
        if (auto slot = store.map.find(known->second.value); slot != store.map.end()) {
          if (slot->second >= store.node_of_slot.size() || store.claimed(slot->second)) return false;
        }
      }
      paths.push_back(std::move(path));
    }
    std::vector<vorn_layout::store::RekeyItem> items;
    std::vector<uint64_t> new_keys;
    items.reserve(old.size());
    new_keys.reserve(old.size());
    std::vector<vorn_motion::props::NodeId> ids;
    ids.reserve(old.size());
    for (size_t i = 0; i < old.size(); ++i) {
      vorn_motion::props::NodeId id;
      if (auto known = ctx.node_ids->find(paths[i]); known != ctx.node_ids->end()) {
        id = known->second;
      } else {
        id = vorn_motion::props::NodeId{(*ctx.next_node_id)++};
        ctx.node_ids->emplace(paths[i], id);
      }
      ids.push_back(id);
      items.push_back({old[i].id.value, old[i].slot});
      new_keys.push_back(id.value);
    }
    store.rekey_and_reuse_batch(items, new_keys, static_cast<uint32_t>(base));
    for (size_t i = 0; i < old.size(); ++i) {
      Node node = old[i].clone();
      node.path = std::move(paths[i]);
      node.id = ids[i];
      out.append(std::move(node));
      settle(out.back(), i, parent, base, span.start, el.rare->element_flags[2]);
    }
    record = describe_run(out.written().subspan(base));
  }

  // The run's ends were read above (or just written): their ids spare the install a read.
  ctx.pending.push_back(PendingFlat{built.memo_id, static_cast<uint32_t>(base), span.len, inherited.hover_anims,
                                    inherited, store.run_from(children_begin), std::move(record), out[base].id,
                                    out.back().id, whole ? claimed_run : ~uint32_t{0}});
  ctx.moved_spans.push_back(MovedSpan{static_cast<uint32_t>(base), span.start, span.len, path_kept, taken, false, as_before});
  return true;
}

void restore_moved_nodes(std::span<Node> previous, std::span<Node> fresh, std::span<const MovedSpan> moved_spans,
                         std::span<const std::pair<uint32_t, uint32_t>> moved_paths) {
  for (const auto& [old_index, new_index] : moved_paths) {
    if (old_index >= previous.size() || new_index >= fresh.size())
      vorn::fatal("memo reuse: moved path outside its node list");
    previous[old_index].path = std::move(fresh[new_index].path);
    fresh[new_index].path = std::string();
  }
  for (const MovedSpan& moved : moved_spans) {
    if (!moved.taken) continue;  // cloned spans left the previous list whole
    if (uint64_t{moved.old_start} + moved.len > previous.size() || uint64_t{moved.new_start} + moved.len > fresh.size())
      vorn::fatal("memo reuse: moved span outside its node list");
    for (uint32_t i = 0; i < moved.len; ++i) {
      Node& p = previous[moved.old_start + i];
      Node& q = fresh[moved.new_start + i];
      q.parent = p.parent;
      q.layout_result = p.layout_result;
      q.layout_flags = p.layout_flags;
      q.text_layout.reset();
      q.elided_range.reset();
      q.clear_run_layout();
      std::swap(p, q);
    }
  }
}

}  // namespace vorn::runtime::memo_reuse
