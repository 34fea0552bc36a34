// The walk over the node list that decides which nodes form the accessibility tree, with a
// fingerprint per included node, and the build of the nodes whose fingerprint changed.
#include <algorithm>
#include <bit>
#include <cstring>

#include "base/src/utf8.h"
#include "sys/a11y_model/roles.h"
#include "vorn/src/view/el/visual.h"
#include "vorn/src/engine/runtime/a11y/a11y_facts.h"
#include "vorn/src/engine/runtime/a11y/a11y_text.h"
#include "vorn/src/engine/runtime/a11y/a11y_tree.h"
#include "vorn/src/engine/runtime/commit/text_layout/single_line.h"
#include "vorn/src/engine/runtime/input/node_traits.h"

namespace vorn::runtime {

using namespace a11y_facts;
using namespace a11y_tree;
using vorn::a11y::Action;
using vorn::a11y::Role;

namespace a11y_tree {
// One-shot hash of a single string, for the values that are folded together outside a running
// FxState.
uint64_t hash_str(std::string_view text) {
  FxState s;
  s.write_str(text);
  return s.finish();
}
}  // namespace a11y_tree

namespace {

uint64_t f32_bits(float v) { return std::bit_cast<uint32_t>(v); }
uint64_t f64_bits(double v) { return std::bit_cast<uint64_t>(v); }

void add_opt_str(FxState& s, const std::optional<std::string>& v) {
  // Presence is hashed first, which keeps a missing string apart from an empty one.
  s.add(v.has_value());
  if (v) s.write_str(*v);
}

// The end of the text counts as a boundary, so a slice may run up to text.size().
bool char_start(std::string_view text, size_t at) { return at >= text.size() || !utf8::is_continuation(text[at]); }

// Whether a single-line text without run layout is wider than its box.
bool wider_than_box(const Runtime& rt, const types::Node& n) {
  if (!n.text || n.text->wrap || n.cold->run_layout || !n.text_layout) return false;
  const auto& box = n.layout_result;
  const float room = std::max(0.0f, (box[2] - box[0]) - box[8] - box[10]);
  // The layout's width is in device pixels and the room in logical ones, hence the scale. With
  // room 100 at scale 2, a text counts as wider above 200.5; the half pixel absorbs rounding.
  return n.text_layout->width() > room * rt.window.pixel_scale + 0.5f;
}

}  // namespace

// Hashes the facts a built node is made from. A node is rebuilt when its print changes, so a new
// fact shown by the built node must be added here too, or assistive technology keeps the stale
// value.
uint64_t a11y_tree::node_print(const Runtime& rt, size_t i, Role role, const Walk& walk) {
  const types::Node& n = rt.tree.nodes[i];
  const types::NodeCold& cold = *n.cold;
  const el::a11y::A11y& d = cold.a11y;
  FxState s;
  s.write_str(n.role);
  s.add(uint64_t(role));
  add_opt_str(s, n.key);
  add_opt_str(s, cold.label);
  add_opt_str(s, cold.help);
  s.add(d.level.value_or(0xffffffffu));
  // Three states in one number: 0 for not declared, 1 for collapsed, 2 for expanded.
  s.add(d.expanded ? 1 + *d.expanded : 0);
  // Each small field gets its own bit position, so two different sets of flags do not cancel out.
  s.add(uint64_t(d.toggled) << 8 | uint64_t(d.live_region) << 16 | uint64_t(d.disabled) << 24 |
        uint64_t(d.secure) << 25 | uint64_t(d.hidden) << 26);
  if (const el::a11y::A11yMore* m = d.more ? &*d.more : nullptr) {
    add_opt_str(s, m->description);
    add_opt_str(s, m->value);
    add_opt_str(s, m->shortcut);
    s.add(m->position ? m->position->first : ~0ull);
    s.add(m->position ? m->position->second : ~0ull);
    s.add(uint64_t(m->invalid) | uint64_t(m->read_only) << 8 | uint64_t(m->sort_ascending ? 1 + *m->sort_ascending : 0) << 16);
    if (m->range) {
      s.add(f64_bits(m->range->value));
      s.add(f64_bits(m->range->min));
      s.add(f64_bits(m->range->max));
      // NaN stands for a range without a step.
      s.add(f64_bits(m->range->step.value_or(std::numeric_limits<double>::quiet_NaN())));
    }
  }
  if (d.more && d.more->active_descendant) {
    // The id of the node it resolves to is hashed, so the print also changes when the same
    // declaration comes to point at another node.
    if (const auto ad = rt.a11y_active_descendant(i)) s.add(rt.tree.nodes[*ad].id.value);
  }
  s.add(cut_short(n) || wider_than_box(rt, n));
  const bool hide_text = secret(n);
  if (n.text) {
    // The text of a secret node stays out of the hash; the flags behind the secrecy go in instead,
    // so switching one of them still changes the print.
    if (hide_text) s.add(uint64_t(d.secure) | uint64_t(concealed_text(n)) << 1 | uint64_t(secure_input(n)) << 2);
    else s.write_str(n.text->source_text());
    s.add(uint64_t(n.text->selectable) | uint64_t(bool(n.text->rare->link_press)) << 1 |
          uint64_t(bool(n.text->rare->link_secondary)) << 2);
    s.add(n.text->rare->links.size());
    for (const auto& link : n.text->rare->links) {
      s.add(uint64_t(link.start) << 32 | link.end);
      s.write_str(link.url);
      s.write_str(link.kind);
      add_opt_str(s, link.label);
    }
  }
  // The layout's address stands in for its line geometry: a relayout that puts a new object
  // elsewhere changes the print even when the text is the same.
  s.add(reinterpret_cast<uintptr_t>(n.text_layout.get()));
  // The shift binds tighter than the xor, so the start fills the upper half: the range 2, 7 gives
  // 0x200000007.
  if (n.elided_range) s.add(n.elided_range->first << 32 ^ n.elided_range->second);
  if (n.input) {
    const edit::TextEdit& e = n.input->edit;
    if (!hide_text) s.write_str(e.text());
    if (e.preedit) {
      if (!hide_text) s.write_str(e.preedit->text.view());
      // A composition without a cursor is marked by all ones.
      s.add(e.preedit->cursor ? e.preedit->cursor->first << 32 ^ e.preedit->cursor->second : ~0ull);
    }
    s.add(e.anchor);
    s.add(e.caret);
    s.write_str(n.input->placeholder);
    s.add(uint64_t(n.input->flags[0]) | uint64_t(n.input->flags[1]) << 8 | uint64_t(bool(n.input->edit_accessor)) << 16);
    // Scrolling a single-line input moves its text without a new layout, so the offset has to be
    // part of the print.
    const auto offset = rt.measure.single_line_scrolls.find(n.path);
    if (offset != rt.measure.single_line_scrolls.end()) s.add(f32_bits(offset->second));
  }
  if (n.handlers.present()) {
    const auto& h = *n.handlers;
    // Handlers count by presence alone: replacing one closure with another leaves the print as it
    // was, while adding or removing one changes it.
    s.add(uint64_t(bool(h.press)) | uint64_t(bool(h.secondary_press)) << 1 | uint64_t(node_traits::pressable(n)) << 2 |
          uint64_t(h.modal.has_value()) << 3 | uint64_t(bool(h.a11y_step)) << 4);
  }
  if (n.focus) s.add(uint64_t(n.focus->selected) | uint64_t(n.focus->default_button) << 1 |
                     uint64_t(bool(n.focus->on_step)) << 2 | uint64_t(n.focus->focusable) << 3);
  bool group_above = false;
  // Looks for a focus group among the ancestors, not on the node itself, and stops at the first
  // one found.
  for (auto at = n.parent; at && !group_above; at = rt.tree.nodes[*at].parent)
    group_above = rt.tree.nodes[*at].focus && rt.tree.nodes[*at].focus->group;
  s.add(uint64_t(group_above) | uint64_t(actionable(rt, i)) << 1 | uint64_t(focusable(rt, i)) << 2 |
        uint64_t(n.inert) << 3);
  if (const auto st = rt.scrolling.states.find(n.id); st != rt.scrolling.states.end() && n.cold->scroll) {
    const auto& v = st->second;
    s.add(f64_bits(v.offset_x));
    s.add(f64_bits(v.offset_y));
    s.add(f64_bits(v.max_x));
    s.add(f64_bits(v.max_y));
    s.add(f32_bits(v.painted_offset));
    s.add(f32_bits(v.painted_offset_x));
  }
  // The drawn boxes can be fewer than the nodes, so a node without one adds no geometry.
  if (i < rt.drawn.boxes.size()) {
    const auto& r = rt.drawn.boxes[i];
    // The offset gathered from scrolling ancestors is included, so a scroll above changes the
    // prints of the nodes it moves. The values pass through q, as the built bounds do.
    s.add(f64_bits(q(double(r[0]) + walk.offset[0])));
    s.add(f64_bits(q(double(r[1]) + walk.offset[1])));
    s.add(f64_bits(q(std::max(double(r[2]), 0.0))));
    s.add(f64_bits(q(std::max(double(r[3]), 0.0))));
  }
  s.add(walk.in_viewport);
  s.add(f32_bits(rt.window.pixel_scale));
  s.add(f32_bits(i < rt.drawn.scales.size() ? rt.drawn.scales[i] : 1.0f));
  s.add(n.visual.cold.present() && (n.visual.cold->image || n.visual.cold->video));
  uint64_t h = s.finish();
  if (!rt.tree.virtual_lists.empty()) {
    // Hashes the row's place in its virtual list, so a row that keeps its key but moves gets a new
    // print. Index 0 is folded in as 1.
    if (const auto index = rt.a11y_index_in_list(i)) h = fold(h, *index + 1);
  }
  return h;
}

// The hash of the words this node itself can lend to a name, or 0 for none. A label wins over the
// text, and a hidden, secret or faded out node lends nothing to its ancestors.
uint64_t a11y_tree::own_text(const types::Node& n) {
  if (n.cold->a11y.hidden || secret(n) || faded_out(n)) return 0;
  if (n.cold->label) return hash_str(*n.cold->label);
  return plain_text(n) ? hash_str(n.text->source_text()) : 0;
}

// The tooltip is built together with the window, so its text and box belong to this print; without
// a tooltip its share is 0.
uint64_t a11y_tree::window_print(const Runtime& rt) {
  FxState window;
  window.add(f32_bits(rt.window.viewport[0]));
  window.add(f32_bits(rt.window.viewport[1]));
  window.add(f32_bits(rt.window.pixel_scale));
  uint64_t tip = 0;
  if (const auto& shown = rt.help.shown) {
    tip = fold(fold(fold(fold(hash_str(shown->text), f32_bits(shown->x)), f32_bits(shown->y)), f32_bits(shown->width)),
               f32_bits(shown->height));
  }
  window.add(tip);
  window.add(hash_str(rt.window.title.text.value_or("")));
  return window.finish();
}

std::optional<size_t> Runtime::a11y_index_in_list(size_t i) const {
  const types::Node& n = tree.nodes[i];
  // Applies to direct children of a virtual list that carry a key, since the list finds its rows
  // by key.
  if (!n.parent || tree.virtual_lists.empty() || !n.key) return std::nullopt;
  const auto list = tree.virtual_lists.find(tree.nodes[*n.parent].path);
  if (list == tree.virtual_lists.end()) return std::nullopt;
  const auto index = list->second.index_of(*n.key);
  if (!index) return std::nullopt;
  return size_t(*index);
}

vorn::a11y::TreeInfo Runtime::a11y_info() const { return {kWindowId, "Vorn", "0.0.1"}; }

// Runs the walk with freshly made scene slots and buffers; the function below can also refill a
// Found that the caller keeps, reusing its memory.
Found Runtime::a11y_walk() const {
  SceneSlots slots;
  slots.refresh(*this);
  Found found;
  a11y_tree::walk(*this, slots, found);
  return found;
}

// One forward pass fills the slots and edges, then further passes complete the prints. It relies
// on each parent standing before its children in the node list, because a child starts from its
// parent's finished Walk.
void a11y_tree::walk(const Runtime& rt, const SceneSlots& scene_slots, Found& found) {
  const auto& nodes = rt.tree.nodes;
  const size_t count = nodes.size();
  // Step 2: with a modal open, what lies above its reach stays in the tree to hold it.
  const auto& modal_reach = rt.focus.modal_reach;
  const bool modal_open = !modal_reach.empty();
  std::vector<uint8_t> reach_above;
  if (modal_open) {
    reach_above.assign(count, 0);
    for (size_t i = 0; i < count && i < modal_reach.size(); ++i) {
      if (!modal_reach[i]) continue;
      // The climb stops at the first ancestor already marked, since everything above that one was
      // marked when it was.
      for (auto at = nodes[i].parent; at && !reach_above[*at]; at = nodes[*at].parent) reach_above[*at] = 1;
    }
  }
  found.slots.clear();
  found.edges.clear();
  found.viewports.clear();
  // Focus stays on the window unless the focused node gets a slot of its own below.
  found.focus = kWindowId;
  found.slots.reserve(count / 2 + 2);
  found.edges.reserve(count / 2 + 2);
  // Slot 0 is the window and has no node; the slots of elements start at 1.
  found.slots.push_back(Slot{});
  // Each node's own exposable text, hashed here while the node is at hand; after the walk they
  // are folded over whole subtrees.
  std::vector<uint64_t>& texts = found.texts;
  texts.assign(count, 0);
  std::vector<Walk>& walks = found.walks;
  walks.assign(count, Walk{});
  found.own_texts.resize(count);
  found.slot_of.assign(count, kNoSlot);
  found.parents.resize(count);
  found.ids.resize(count);
  found.layouts.resize(count);
  found.scene_hidden = false;
  std::optional<size_t> focused;
  for (size_t i = 0; i < count; ++i) {
    const types::Node& n = nodes[i];
    // The per-node arrays are filled before any node is skipped, so they cover hidden nodes too.
    // own_texts keeps the plain hash, while texts is folded over subtrees later.
    texts[i] = found.own_texts[i] = own_text(n);
    found.parents[i] = n.parent ? uint32_t(*n.parent) : kNoSlot;
    found.ids[i] = n.id.value;
    found.layouts[i] = n.text_layout.get();
    const auto slot_in_scene = scene_slots.at(i);
    const bool scene_hides =
        !slot_in_scene || rt.motion.scene.nodes[*slot_in_scene].phase == vorn_motion::scene::Phase::Exiting;
    found.scene_hidden |= scene_hides;
    Walk w = n.parent ? walks[*n.parent] : Walk{};
    if (n.parent) {
      const types::Node& p = nodes[*n.parent];
      if (const auto st = rt.scrolling.states.find(p.id); st != rt.scrolling.states.end()) {
        // A scroller's shift applies to its children and not to itself, and nested scrollers add
        // up: shifts of -40 and -10 move the inner content by -50.
        const auto shift = painted_shift(rt, *n.parent, st->second);
        w.offset[0] += shift[0];
        w.offset[1] += shift[1];
        w.in_viewport = true;
      }
    }
    // Noted before the hidden checks, so a focused node that turns out hidden is not replaced by
    // another match, and focus stays on the window.
    if (!focused && rt.focus.path && n.path == *rt.focus.path) focused = i;
    // Hiding is inherited through the Walk, so a whole subtree is dropped once its top is hidden.
    if (w.hidden) {
      walks[i] = w;
      continue;
    }
    // With a modal open, nodes past the end of modal_reach count as out of reach.
    const bool out_of_reach = modal_open && !(i < modal_reach.size() && modal_reach[i]) && !reach_above[i];
    if (n.vacated || n.cold->a11y.hidden || faded_out(n) || scene_hides || out_of_reach) {
      w.hidden = true;
      walks[i] = w;
      continue;
    }
    const std::optional<Role> role = rt.a11y_role(i);
    // A node without a role gets no slot but passes its Walk on unchanged, so its children attach
    // to the nearest included ancestor.
    if (!role) {
      walks[i] = w;
      continue;
    }
    Slot slot;
    slot.node = uint32_t(i);
    slot.walk = w;
    slot.id = element_id(n.id);
    slot.role = *role;
    slot.fingerprint = node_print(rt, i, *role, w);
    // Must come before w.parent is overwritten below: here it is still the slot of the parent,
    // afterwards it is this node's own slot.
    found.edges.emplace_back(w.parent, slot.id);
    if (scroll_viewport(rt, n)) found.viewports.emplace_back(i, w);
    // The set size declared by an item belongs to its container, so it is stored on the parent's
    // slot. When several items declare one, the last in node order wins.
    if (n.cold->a11y.more && n.cold->a11y.more->position) found.slots[w.parent].set_size = n.cold->a11y.more->position->second;
    found.slots.push_back(std::move(slot));
    w.parent = uint32_t(found.slots.size() - 1);
    found.slot_of[i] = w.parent;
    walks[i] = w;
    if (focused == i) {
      const size_t links = n.text ? n.text->rare->links.size() : 0;
      // A focused link index left from an older text may be out of range now; focus then falls
      // back to the element.
      found.focus = rt.focus.focused_link && *rt.focus.focused_link < links ? link_id(n.id, *rt.focus.focused_link) : element_id(n.id);
    }
  }
  // Each node's text hash comes to cover the exposable texts of its whole subtree (a name can
  // come from the words below a node) and joins the node's fingerprint.
  for (size_t i = count; i-- > 0;) {
    // Going backwards finishes each child before its parent, so one pass is enough: in a chain 0,
    // 1, 2, node 2 folds into 1 and then 1 into 0.
    const auto parent = nodes[i].parent;
    if (parent && *parent < count) texts[*parent] = fold(texts[*parent], texts[i]);
  }
  for (size_t k = 1; k < found.slots.size(); ++k)
    found.slots[k].fingerprint = fold(found.slots[k].fingerprint, texts[*found.slots[k].node]);
  // Step 5: the window's own facts.
  found.slots[0].fingerprint = window_print(rt);
  // Step 6: a parent changes when its children or its declared set size do.
  std::vector<uint64_t>& children = found.kid_prints;
  children.assign(found.slots.size(), 0);
  // Folds the ids of the children and not their prints, so this value follows children that come
  // or go, not changes inside one of them.
  for (const auto& [parent, child] : found.edges) children[parent] = fold(children[parent], child);
  for (size_t k = 0; k < found.slots.size(); ++k) {
    Slot& slot = found.slots[k];
    // Done last because a later child can still set set_size on a slot made long before.
    slot.fingerprint = slot_print(slot.fingerprint, children[k], slot.set_size);
  }
}

// Expects `changed` to have one entry per slot of `found`, and `found` to come from a walk over
// the current nodes, since the slots refer to them by index. Lines, links and the tooltip get
// nodes of their own, carrying the print of the slot they were built with.
Built Runtime::a11y_build(const Found& found, const std::vector<bool>& changed, std::string_view name) const {
  const size_t slots = found.slots.size();
  std::vector<std::vector<vorn::a11y::NodeId>> kids(slots);
  // Edges are in node order, so the children come out in that order as well.
  for (const auto& [parent, child] : found.edges)
    if (changed[parent]) kids[parent].push_back(child);
  Built out;
  // The extra place is for the tooltip; text lines and links can still grow the list.
  out.reserve(size_t(std::count(changed.begin(), changed.end(), true)) + 1);
  for (size_t k = 0; k < slots; ++k) {
    if (!changed[k]) continue;
    const Slot& slot = found.slots[k];
    if (!slot.node) {
      vorn::a11y::Node window;
      window.role = Role::Window;
      // Bounds are given in logical units, and this transform scales them to device pixels.
      window.transform = vorn::a11y::Affine{this->window.pixel_scale, 0, 0, this->window.pixel_scale, 0, 0};
      window.bounds = vorn::a11y::Rect{0, 0, q(this->window.viewport[0]), q(this->window.viewport[1])};
      // A title that is set but empty leaves the window unlabelled; `name` is used when no title
      // is set at all.
      if (this->window.title.text) {
        if (!this->window.title.text->empty()) window.label = *this->window.title.text;
      } else if (!name.empty()) {
        window.label = std::string(name);
      }
      if (slot.set_size) window.size_of_set = *slot.set_size;
      window.children = std::move(kids[k]);
      if (help.shown) {
        vorn::a11y::Node tip;
        tip.role = Role::Tooltip;
        tip.label = help.shown->text;
        const double x0 = q(help.shown->x), y0 = q(help.shown->y);
        tip.bounds = vorn::a11y::Rect{x0, y0, x0 + q(std::max(help.shown->width, 0.0f)),
                                      y0 + q(std::max(help.shown->height, 0.0f))};
        window.children.push_back(kTooltipId);
        out.emplace_back(kTooltipId, std::move(tip), slot.fingerprint);
      }
      out.emplace_back(kWindowId, std::move(window), slot.fingerprint);
      continue;
    }
    const size_t i = *slot.node;
    const types::Node& n = tree.nodes[i];
    vorn::a11y::Node node = a11y_node(i, slot.role, slot.walk);
    // The list's own size comes first, and a size declared by an item replaces it below.
    if (const auto list = tree.virtual_lists.find(n.path); list != tree.virtual_lists.end())
      node.size_of_set = list->second.size();
    // A position the node already has is kept over its index in the virtual list.
    if (!node.position_in_set) {
      if (const auto index = a11y_index_in_list(i)) node.position_in_set = *index;
    }
    if (slot.set_size) node.size_of_set = *slot.set_size;
    // The element takes its place ahead of its lines and links and is filled in at the end. It is
    // remembered by index because the additions in between can reallocate `out` and would leave a
    // reference dangling.
    const size_t at = out.size();
    out.emplace_back(slot.id, vorn::a11y::Node{}, slot.fingerprint);
    std::vector<vorn::a11y::NodeId> children;
    // An input exposes its lines so that a caret can be placed in them; other text does so when it
    // can be selected and is neither concealed nor marked secure.
    const bool exposes_lines = n.text && (n.input || (n.text->selectable && !concealed_text(n) && !n.cold->a11y.secure));
    std::optional<std::vector<a11y_text::Line>> lines = exposes_lines ? a11y_lines(i) : std::nullopt;
    if (lines) {
      const std::string text = a11y_display_text(i);
      for (size_t k = 0; k < lines->size(); ++k) {
        const a11y_text::Line& line = (*lines)[k];
        vorn::a11y::Node run;
        run.role = Role::TextRun;
        // Line offsets that do not fit the displayed text, or would cut a UTF-8 character in two,
        // give an empty value; the line keeps its node and bounds.
        const bool bounded = line.start <= line.end && line.end <= text.size() && char_start(text, line.start) &&
                             char_start(text, line.end);
        run.value = bounded ? text.substr(line.start, line.end - line.start) : std::string();
        const auto& [x, y, w, h] = line.rect;
        const float ox = slot.walk.offset[0], oy = slot.walk.offset[1];
        // Turns position and size into edges: a line at 10, 20 sized 100 by 16 under an offset of
        // 0, -5 becomes 10, 15, 110, 31.
        run.bounds = vorn::a11y::Rect{q(x + ox), q(y + oy), q(x + w + ox), q(y + h + oy)};
        run.character_lengths = line.lengths;
        run.character_byte_lengths = line.byte_lengths;
        run.character_positions = line.positions;
        run.character_widths = line.widths;
        run.word_starts = line.word_starts;
        const vorn::a11y::NodeId id = line_id(n.id, k);
        children.push_back(id);
        out.emplace_back(id, std::move(run), slot.fingerprint);
      }
      if (n.input) {
        const edit::TextEdit& e = n.input->edit;
        // The edit's own indices are mapped to the displayed text, which is what the lines were
        // measured on.
        uint64_t anchor = e.display_index(e.anchor), focus = e.display_index(e.caret);
        // While composing, the caret is where it is drawn: at the method's caret in the marked text.
        if (e.preedit) anchor = focus = text_layout::caret_index(e, text);
        const auto a = a11y_text::position(*lines, anchor), f = a11y_text::position(*lines, focus);
        // A selection is reported when both ends fall on a known line.
        if (a && f)
          node.text_selection = vorn::a11y::TextSelection{{line_id(n.id, a->first), a->second},
                                                          {line_id(n.id, f->first), f->second}};
      }
    }
    if (n.text && !n.text->rare->links.empty() && !concealed_text(n)) {
      const auto boxes = link_boxes(i, placed_box(*this, i));
      const bool live = actionable(*this, i);
      const bool can_focus = focusable(*this, i);
      for (size_t j = 0; j < n.text->rare->links.size() && j < kMaxLinks; ++j) {
        std::optional<regions::Rect> joined;
        // Joins the pieces of a wrapped link into one box around them all: 80, 0, 100, 20 and 0,
        // 20, 30, 40 become 0, 0, 100, 40.
        for (const auto& [k, b] : boxes) {
          if (k != j) continue;
          if (!joined) joined = b;
          else *joined = {std::min((*joined)[0], b[0]), std::min((*joined)[1], b[1]), std::max((*joined)[2], b[2]),
                          std::max((*joined)[3], b[3])};
        }
        // A link with no box on screen gets no node.
        if (!joined) continue;
        const text::span::Link& link = n.text->rare->links[j];
        vorn::a11y::roles::RoleFacts facts;
        facts.pressable = facts.labelled = facts.keyed = facts.has_text = true;
        vorn::a11y::Node ln;
        // A link that names no role of its own is a link.
        ln.role = vorn::a11y::roles::map(link.kind.empty() ? "link" : link.kind, facts).value_or(Role::Link);
        if (link.label) ln.label = *link.label;
        else ln.label = std::string(n.text->source_slice(link.start, link.end).value_or(""));
        ln.key = link.url;
        // The target is given as a URL when it contains a scheme separator; any other target stays
        // available as the key alone.
        if (ln.role == Role::Link && link.url.find("://") != std::string::npos) ln.url = link.url;
        const float ox = slot.walk.offset[0], oy = slot.walk.offset[1];
        ln.bounds = vorn::a11y::Rect{q((*joined)[0] + ox), q((*joined)[1] + oy), q((*joined)[2] + ox), q((*joined)[3] + oy)};
        // On an element that cannot be acted on, links are still listed but offer no actions.
        if (live) {
          if (n.text->rare->link_press) ln.add(Action::Click);
          if (can_focus) ln.add(Action::Focus);
          if (n.text->rare->link_secondary) ln.add(Action::ShowContextMenu);
        }
        const vorn::a11y::NodeId id = link_id(n.id, j);
        children.push_back(id);
        out.emplace_back(id, std::move(ln), slot.fingerprint);
      }
    }
    // The element's own lines and links come before its child elements.
    children.insert(children.end(), kids[k].begin(), kids[k].end());
    node.children = std::move(children);
    // Fills the place held since the element was started, now that its children are known.
    std::get<1>(out[at]) = std::move(node);
  }
  return out;
}

}  // namespace vorn::runtime
