#include "vorn/src/engine/runtime/commit/flatten.h"

#include <algorithm>
#include <type_traits>

#include "vorn/src/view/el/focus.h"
#include "vorn/src/view/el/growth.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/view/memo/memo.h"
#include "vorn/src/core/pixels/pixels.h"
#include "vorn/src/engine/runtime/commit/memo_reuse.h"
#include "vorn/src/engine/runtime/commit/run_record.h"

namespace vorn::runtime::flatten {

namespace {

using layout_engine::DimKind;
using vorn_layout::store::LayoutStore;

// An old node whose path string a new node may take over: still in place, and holding nothing
// that keys state to the string itself.
bool can_hand_over(const Node& old, const std::string& path) {
  return !old.vacated && old.path == path && !old.input && (!old.focus || !old.focus->successor);
}

std::string take_path(Node& old) {
  std::string out = std::move(old.path);
  old.path = std::string();
  return out;
}

// The owned walk moves each part out of the element, the borrowed walk copies it.
template <bool Own, class T>
std::remove_const_t<T> take(T& part) {
  if constexpr (Own) return std::move(part);
  else return part;
}

// A field of the element's rare part: moved out when the walk owns the element and nothing else
// holds the part, copied otherwise.
template <bool Own, class E, class T>
T take_rare(E& el, T el::ElCold::*field) {
  if constexpr (Own) {
    if (el.rare.rc().is_unique()) return std::move(el.rare.deref_mut().*field);
  }
  return el.rare.get().*field;
}

size_t child_count(const el::El& el) { return (el.memo ? el.memo->children.size() : 0) + el.children_.size(); }

uint8_t growth_tag_for(bool anchored, bool grows, uint8_t growth_in) {
  if (!anchored) return growth_in == 1 && grows ? 2 : growth_in;
  return growth_in == 2 || grows ? 0 : growth_in;
}

// Read without expanding a hot style into the engine's full record (the hot form packs the
// direction into the low bits of `flow`).
layout_engine::FlexDirection flex_direction(const CompactStyle& style) {
  if (style.cold) return style.cold->flex_direction;
  return static_cast<layout_engine::FlexDirection>(style.flow & 0x3);
}

void set_row(CompactStyle& style) {
  style.modify_cold([](layout_engine::Style& s) { s.flex_direction = layout_engine::FlexDirection::Row; });
}

template <bool Own, class E>
Flattened walk(E& el, const Inputs& in, std::string& path, LayoutStore& store, NodeSink& nodes, FlattenCtx& ctx) {
  // A memo whose nodes the previous commit still holds unchanged is carried over whole; one
  // flattened anew is recorded so that the next commit can carry it over.
  std::optional<memo_reuse::PendingFlat> pending;
  if (el.memo_built) {
    if (!in.scroll_mode && memo_reuse::try_reuse_memo(el, in.parent, path, in.index, in.motion, in.pixel_scale,
                                                      in.growth, store, nodes, ctx)) {
      const vorn_layout::store::SlotId slot = nodes[nodes.size() - ctx.moved_spans.back().len].slot;
      if constexpr (Own) {
        el.memo_built.reset();
        el.memo.reset();
        el.rare.reset();
      }
      return {slot, false};
    }
    if (el.memo_built->reusable && memo_reuse::same_root_el(el, el.memo_built->el)) {
      memo_reuse::InheritedFlatten inherited =
          memo_reuse::inherited_for(in.parent, nodes.written(), in.growth, in.motion, in.pixel_scale, ctx.foreground);
      pending = memo_reuse::PendingFlat{el.memo_built->memo_id, 0, 0, inherited.hover_anims, std::move(inherited)};
    }
  }
  // The subtree's child lists start here: its slots list them in one block (see SlotRun).
  const auto children_begin = static_cast<uint32_t>(store.children.size());

  // Path and id.
  const size_t path_mark = path.size();
  push_segment(path, el.key_, in.index);
  const size_t index = nodes.size();
  auto [own_path, id] = resolve_path_and_id(path, index, ctx);

  // The rarely set fields, read where the element holds none as their defaults.
  const el::ElCold& rare_el = el.rare.get();
  const std::array<float, 2> motion =
      rare_el.motion_ ? std::array<float, 2>{rare_el.motion_->duration, rare_el.motion_->bounce} : in.motion;

  // Inherited flags, read before the node is added (adding it may move the parent).
  const Node* parent = in.parent ? &nodes[*in.parent] : nullptr;
  const bool instant = rare_el.instant || (parent && parent->instant);
  const bool inert = rare_el.inert || (parent && parent->inert);
  const uint8_t growth_tag = growth_tag_for(rare_el.anchor.has_value(), rare_el.grows, in.growth);
  const std::optional<std::pair<const char*, const char*>>* parent_texts =
      parent && parent->cold->inherited_texts ? &parent->cold->inherited_texts : nullptr;
  const bool parent_has_growth = parent && parent->cold->growth;
  Rc<types::HoverAnims> hover = inherit_hover_within(rare_el.anchor ? &*rare_el.anchor : nullptr, in.parent, nodes.written());

  // The node is filled in place: it is large, and most of it stays at its defaults. Its rare
  // part is made only once one of them is present.
  Node& node = nodes.append();
  const auto rare = [&]() -> types::NodeCold& { return node.cold.deref_mut(); };
  if (rare_el.trace_namespace) rare().inherited_texts = rare_el.trace_namespace;
  else if (parent_texts) rare().inherited_texts = *parent_texts;

  CompactStyle style = take<Own>(el.style);
  if (in.scroll_mode) apply_scroll_x_child(style, *in.scroll_mode, in.scroll_align);

  node.text = take<Own>(el.text);
  node.input = take_rare<Own>(el, &el::ElCold::input);
  const PreparedText prepared = prepare_text(node.text, node.input.get(), in.pixel_scale);
  node.visual = take<Own>(el.visual);
  take_foreground(node.text, node.input.get(), node.visual, ctx.foreground);

  // An image with one free side sizes it from the image.
  const el::visual::Visual& visual = node.visual;
  if (visual.cold.present() && visual.cold->image && visual.cold->image->pixels) {
    layout_engine::Style scratch;
    const layout_engine::Style& full = style.read(scratch);
    const bool w_auto = full.width.kind == DimKind::Auto, h_auto = full.height.kind == DimKind::Auto;
    if (!full.aspect_ratio && w_auto != h_auto) {
      const float ratio = pixel_ratio(*visual.cold->image->pixels);
      rare().image_ratio = ratio;
      if (ratio > 0) style.set_aspect_ratio(ratio);
    }
  }
  if (rare_el.fit > 0) {
    rare().fit = el::Owned<types::Fit>::make(types::Fit{rare_el.fit, style});
    style = fit_room(style, in.row);
  }

  // A horizontal scroller lays its children along the row and lets them grow past it.
  std::optional<uint8_t> child_scroll_mode;
  const uint8_t scroll_x = rare_el.scroll ? rare_el.scroll_axis : 0;
  if (scroll_x != 0) {
    const bool single = child_count(el) == 1;
    if (single || scroll_x == 1) set_row(style);
    child_scroll_mode = single ? 0 : 1;
  }
  const bool child_scroll_align = scroll_x != 0 && scroll_x != 1;

  if (rare_el.anchor) rare().anchor = take_rare<Own>(el, &el::ElCold::anchor);
  if (rare_el.match_name) rare().flight = types::FlightName{rare_el.match_name, std::nullopt};
  if (rare_el.trace_name) rare().trace_label = rare_el.trace_name;
  if (!rare_el.live.empty()) rare().live = take_rare<Own>(el, &el::ElCold::live);
  if (el.label_) rare().label = take<Own>(el.label_);
  if (rare_el.help_) rare().help = take_rare<Own>(el, &el::ElCold::help_);
  if (!(rare_el.a11y == el::a11y::A11y{})) rare().a11y = take_rare<Own>(el, &el::ElCold::a11y);
  if (rare_el.looping) rare().loop_spec = take_rare<Own>(el, &el::ElCold::looping);
  if (rare_el.group_rest_anim) rare().curve = take_rare<Own>(el, &el::ElCold::group_rest_anim);
  if (rare_el.transition_) rare().transition = take_rare<Own>(el, &el::ElCold::transition_);
  if (rare_el.sticky) rare().sticky = take_rare<Own>(el, &el::ElCold::sticky);
  if (rare_el.growth) rare().growth = take_rare<Own>(el, &el::ElCold::growth);
  if (rare_el.offset_spec) rare().attr_b = rare_el.offset_spec;
  if (rare_el.material != 0) rare().attr_d = static_cast<uint8_t>(rare_el.material - 1);
  if (rare_el.flags[el::El::kHelpWhenCut] != 0 || rare_el.flags[el::El::kHelpAbove] != 0)
    rare().cold_flags = {rare_el.flags[el::El::kHelpWhenCut] != 0, rare_el.flags[el::El::kHelpAbove] != 0};
  if (rare_el.scroll) rare().scroll = static_cast<uint8_t>(*rare_el.scroll);
  if (scroll_x != 0) rare().scroll_x = scroll_x;
  if (rare_el.scroll && rare_el.reveal_margin != 0) rare().reveal_margin = rare_el.reveal_margin;
  if (rare_el.scroll && rare_el.scroll_edge_fade > 0) rare().scroll_edge_fade = rare_el.scroll_edge_fade;
  if (rare_el.scroll && rare_el.anchoring) rare().anchoring = true;

  const layout_engine::FlexDirection direction = flex_direction(style);
  const bool children_row =
      direction == layout_engine::FlexDirection::Row || direction == layout_engine::FlexDirection::RowReverse;

  node.parent = in.parent;
  node.path = std::move(own_path);
  node.key = el.key_.to_optional_string();
  node.id = id;
  node.role = el.role;
  node.focus = take<Own>(el.focus);
  node.handlers = take<Own>(el.handlers);
  node.hover_anims = std::move(hover);
  node.motion = motion;
  node.zoom = rare_el.zoom;
  node.own_time_scale = rare_el.own_time_scale;
  node.inert = inert;
  node.instant = instant;
  node.growth_tag = growth_tag;
  node.select_group = rare_el.select_group;
  node.drag_region = rare_el.drag_region;
  node.pointer_region = rare_el.pointer_region;
  node.width_leads = rare_el.width_leads;
  node.quiet_mount = rare_el.quiet_mount;
  node.element_flags = rare_el.element_flags;

  // Children.
  Inputs child_in;
  child_in.parent = index;
  child_in.growth = parent_has_growth && growth_tag == 0 ? static_cast<uint8_t>(rare_el.grows ? 2 : 1) : growth_tag;
  child_in.motion = motion;
  child_in.pixel_scale = in.pixel_scale;
  child_in.row = children_row;
  child_in.scroll_mode = child_scroll_mode;
  child_in.scroll_align = child_scroll_mode && child_scroll_align;
  const size_t children_start = store.stack.size();
  bool any_child_changed = false;
  // The memo content's children are only borrowed; indexes count on into the element's own.
  size_t child_index = 0;
  const auto flatten_child = [&]<bool ChildOwn>(auto& child) {
    child_in.index = child_index++;
    const Flattened flat = walk<ChildOwn>(child, child_in, path, store, nodes, ctx);
    store.push_child(flat.slot);
    any_child_changed = any_child_changed || flat.changed;
  };
  if (el.memo)
    for (const el::El& child : el.memo->children) flatten_child.template operator()<false>(child);
  for (auto& child : el.children_) flatten_child.template operator()<Own>(child);
  // Spent children are freed while they are still in cache, not when the whole tree goes.
  if constexpr (Own) std::vector<el::El>().swap(el.children_);
  path.resize(path_mark);

  // The measure key stands in as the measure identity: equal keys measure equally.
  const bool measured = prepared.measure_key.has_value();
  const void* identity = measured ? reinterpret_cast<const void*>(static_cast<uintptr_t>(*prepared.measure_key)) : nullptr;
  const auto synced = store.sync_node(id.value, static_cast<uint32_t>(index), std::move(style), measured, identity,
                                      false, children_start, any_child_changed);
  nodes[index].slot = synced.slot;

  if (pending) {
    pending->start = static_cast<uint32_t>(index);
    pending->len = static_cast<uint32_t>(nodes.size() - index);
    pending->slots = store.run_from(children_begin);
    pending->nodes = memo_reuse::describe_run(nodes.written().subspan(index));
    pending->first_id = nodes[index].id;
    pending->last_id = nodes.back().id;
    ctx.pending.push_back(std::move(*pending));
  }

  if constexpr (Own) {
    el.memo.reset();
    el.memo_built.reset();
    el.rare.reset();
  }
  return {synced.slot, synced.changed};
}

}  // namespace

std::pair<std::string, NodeId> resolve_path_and_id(const std::string& path, size_t new_index, FlattenCtx& ctx) {
  const size_t limit = std::min(ctx.old_count(), ctx.old_limit);
  const auto new_index32 = static_cast<uint32_t>(new_index);
  if (ctx.keep_layouts && !path.empty() && ctx.cursor < limit) {
    Node& old = ctx.old_node(ctx.cursor);
    if (can_hand_over(old, path)) {
      ctx.moved_paths.emplace_back(static_cast<uint32_t>(ctx.cursor), new_index32);
      ++ctx.cursor;
      return {take_path(old), old.id};
    }
  }
  // The old node next in line usually stands at the same path: it holds the id that path maps
  // to (every id is given through the map, and the map keeps the ids of live nodes), so the walk
  // of an unchanged tree finds each id without hashing its path.
  if (!ctx.keep_layouts && ctx.cursor < limit) {
    const Node& old = ctx.old_node(ctx.cursor);
    if (!old.vacated && old.path == path) {
      ++ctx.cursor;
      return {path, old.id};
    }
  }
  if (auto found = ctx.node_ids->find(path); found != ctx.node_ids->end()) {
    const NodeId id = found->second;
    if (!ctx.keep_layouts && ctx.old_index_of) {
      // Back in step with the old list after an insertion or a removal.
      if (auto at = ctx.old_index_of->find(id); at != ctx.old_index_of->end() && at->second < limit)
        ctx.cursor = at->second + 1;
    }
    if (ctx.keep_layouts && ctx.old_index_of) {
      if (auto at = ctx.old_index_of->find(id); at != ctx.old_index_of->end() && at->second < limit) {
        Node& old = ctx.old_node(at->second);
        if (old.id == id && can_hand_over(old, path)) {
          ctx.moved_paths.emplace_back(static_cast<uint32_t>(at->second), new_index32);
          ctx.cursor = at->second + 1;
          return {take_path(old), id};
        }
      }
    }
    return {path, id};
  }
  const NodeId id{(*ctx.next_node_id)++};
  ctx.node_ids->emplace(path, id);
  return {path, id};
}

void restore_moved_paths(std::span<const std::pair<uint32_t, uint32_t>> moved, std::span<Node> old_nodes,
                         std::span<Node> new_nodes) {
  for (const auto& [old_index, new_index] : moved) old_nodes[old_index].path = std::move(new_nodes[new_index].path);
}

Flattened flatten_owned(el::El& el, const Inputs& in, std::string& path, LayoutStore& store,
                        std::vector<Node>& nodes, FlattenCtx& ctx) {
  NodeSink sink(nodes, nodes.size());
  return walk<true>(el, in, path, store, sink, ctx);
}

Flattened flatten_ref(const el::El& el, const Inputs& in, std::string& path, LayoutStore& store,
                      std::vector<Node>& nodes, FlattenCtx& ctx) {
  NodeSink sink(nodes, nodes.size());
  return walk<false>(el, in, path, store, sink, ctx);
}

Flattened flatten_with_buf(el::El el, std::optional<size_t> parent, std::string& path, size_t index, uint8_t growth,
                           std::array<float, 2> motion, float pixel_scale, bool row, LayoutStore& store,
                           NodeSink& nodes, FlattenCtx& ctx) {
  if (path.capacity() - path.size() < 128) path.reserve(path.size() + 128);
  Inputs in;
  in.parent = parent;
  in.index = index;
  in.growth = growth;
  in.motion = motion;
  in.pixel_scale = pixel_scale;
  in.row = row;
  return walk<true>(el, in, path, store, nodes, ctx);
}

Flattened flatten_with_buf(el::El el, std::optional<size_t> parent, std::string& path, size_t index, uint8_t growth,
                           std::array<float, 2> motion, float pixel_scale, bool row, LayoutStore& store,
                           std::vector<Node>& nodes, FlattenCtx& ctx) {
  NodeSink sink(nodes, nodes.size());
  return flatten_with_buf(std::move(el), parent, path, index, growth, motion, pixel_scale, row, store, sink, ctx);
}

}  // namespace vorn::runtime::flatten
