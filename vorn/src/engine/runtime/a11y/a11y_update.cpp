// Activation, the update after each frame (nothing, the scroll viewports alone, or the changed
// nodes), the whole tree for tooling, and an element's text lines.
#include <algorithm>
#include <bit>

#include "sys/paragraph/layout.h"
#include "vorn/src/engine/runtime/a11y/a11y_facts.h"
#include "vorn/src/engine/runtime/a11y/a11y_text.h"
#include "vorn/src/engine/runtime/a11y/a11y_tree.h"

namespace vorn::runtime {

using namespace a11y_facts;
using namespace a11y_tree;

namespace {

WindowPrint current_print(const Runtime& rt) {
  WindowPrint p;
  p.applies = rt.commits.count;
  for (const auto& [id, state] : rt.scrolling.states) {
    const uint64_t painted = uint64_t(std::bit_cast<uint32_t>(state.painted_offset_x)) << 32 |
                             std::bit_cast<uint32_t>(state.painted_offset);
    p.scroll_hash += (id.value * 0x9e3779b97f4a7c15ull) ^ painted;
  }
  if (rt.focus.path) {
    p.focus_hash = hash_str(*rt.focus.path);
    if (rt.focus.focused_link) p.focus_hash ^= uint64_t(*rt.focus.focused_link + 1) << 48;
  }
  p.title_hash = hash_str(rt.window.title.text.value_or(""));
  if (rt.help.shown) {
    const uint64_t xy = uint64_t(std::bit_cast<uint32_t>(rt.help.shown->x)) << 32 | std::bit_cast<uint32_t>(rt.help.shown->y);
    p.tooltip_hash = (std::rotl(hash_str(rt.help.shown->text), 5) ^ xy) * 0x517cc1b727220a95ull;
  }
  p.width = std::bit_cast<uint32_t>(rt.window.viewport[0]);
  p.height = std::bit_cast<uint32_t>(rt.window.viewport[1]);
  p.scale = std::bit_cast<uint32_t>(rt.window.pixel_scale);
  p.settling = rt.paint.still_settling ? 1 : 0;
  return p;
}

// Whether the nodes are drawn where they were at the last update.
bool same_drawn(const Runtime& rt, const A11yTree& st) {
  return st.boxes_seen == rt.drawn.boxes && st.scales_seen == rt.drawn.scales;
}

void note_drawn(const Runtime& rt, A11yTree& st) {
  st.boxes_seen = rt.drawn.boxes;
  st.scales_seen = rt.drawn.scales;
}

}  // namespace

namespace a11y_tree {
Sent::Sent(vorn::a11y::Node sent, uint64_t print, uint32_t seen)
    : fingerprint(print), epoch(seen),
      parts(std::any_of(sent.children.begin(), sent.children.end(), [](NodeId c) { return (c & 0xffff) != 0; })),
      node(std::make_unique<vorn::a11y::Node>(std::move(sent))) {}
}  // namespace a11y_tree

std::string Runtime::a11y_display_text(size_t i) const {
  const types::Node& n = tree.nodes[i];
  if (n.input) return std::string(n.input->edit.display().text.view());
  return n.text ? n.text->content : std::string();
}

std::optional<std::vector<a11y_text::Line>> Runtime::a11y_lines(size_t i) const {
  const types::Node& n = tree.nodes[i];
  if (!n.text || !n.text_layout || cut_short(n)) return std::nullopt;
  const std::string text = a11y_display_text(i);
  if (text.size() > 65536) return std::nullopt;
  std::array<float, 4> r{};
  if (i < drawn.boxes.size()) r = drawn.boxes[i];
  const auto& insets = n.layout_result;  // content insets at 8..11: left, top, right, bottom
  float x0 = r[0] + insets[8];
  const float right = r[0] + r[2] - insets[10];
  const float width = n.text_layout->width() / window.pixel_scale;
  if (!n.text->wrap && n.text->align == 1) x0 += (right - x0 - width) * 0.5f;
  else if (!n.text->wrap && n.text->align >= 2) x0 = right - width;
  if (n.input && n.input->flags[1]) {
    if (const auto at = measure.single_line_scrolls.find(n.path); at != measure.single_line_scrolls.end()) x0 -= at->second;
  }
  std::vector<a11y_text::Line> out = a11y_text::lines(*n.text_layout, text, {x0, r[1] + insets[9]}, window.pixel_scale);
  a11y_text::fold_lines(out, kMaxLines - 1);
  return out;
}

void Runtime::a11y_activate(std::string name) {
  if (!a11y_state) a11y_state = std::make_unique<A11yTree>();
  a11y_state->full = true;
  a11y_state->print.settling = 2;
  a11y_state->name = std::move(name);
}

std::optional<vorn::a11y::TreeUpdate> Runtime::a11y_update() {
  if (!a11y_state || tree.nodes.empty() || drawn.boxes.size() != tree.nodes.size()) return std::nullopt;
  A11yTree& st = *a11y_state;
  const WindowPrint now = current_print(*this);
  const bool same_print = now == st.print;
  if (!st.full && st.print.settling != 2) {
    // Nodes can move with no commit (a relayout after a resize, layout motion settling): the
    // drawn boxes are compared too.
    if (same_print && same_drawn(*this, st)) return std::nullopt;
    WindowPrint but_scroll = now;
    but_scroll.scroll_hash = st.print.scroll_hash;
    if (!same_print && !paint.sticky_present && but_scroll == st.print) {
      // Only the scroll viewports moved: each is rebuilt alone with its stored context.
      vorn::a11y::TreeUpdate update;
      for (const auto& [i, walk] : st.viewports) {
        if (i >= tree.nodes.size()) continue;
        const auto role = a11y_role(i);
        if (!role) continue;
        const auto sent = st.sent.find(element_id(tree.nodes[i].id));
        if (sent == st.sent.end()) continue;
        vorn::a11y::Node& was = *sent->second.node;
        vorn::a11y::Node node = a11y_node(i, *role, walk);
        if (was.size_of_set) node.size_of_set = was.size_of_set;
        // Fields the build adds beside the node content are carried over too.
        node.position_in_set = node.position_in_set ? node.position_in_set : was.position_in_set;
        node.text_selection = was.text_selection;
        // The children list stays the sent one: compared without it, moved rather than copied.
        std::vector<vorn::a11y::NodeId> children = std::move(was.children);
        was.children.clear();
        if (!(node == was)) {
          was = node;
          node.children = children;
          update.nodes.emplace_back(sent->first, std::move(node));
        }
        was.children = std::move(children);
        sent->second.fingerprint += 1;
      }
      st.walked.clear();  // the viewports' entries no longer hold the fingerprints walked
      st.print = now;
      note_drawn(*this, st);
      update.focus = kWindowId;
      if (focus.path) {
        for (size_t i = 0; i < tree.nodes.size(); ++i) {
          if (tree.nodes[i].path != *focus.path) continue;
          const size_t links = tree.nodes[i].text ? tree.nodes[i].text->rare->links.size() : 0;
          const vorn::a11y::NodeId id = focus.focused_link && *focus.focused_link < links ? link_id(tree.nodes[i].id, *focus.focused_link)
                                                                              : element_id(tree.nodes[i].id);
          if (st.sent.contains(id)) update.focus = id;
          break;
        }
      }
      return update;
    }
  }
  Found& found = st.found;
  const bool patched = a11y_tree::patch(*this, st, now);
  st.patches += patched;
  if (!patched) {
    st.scene_slots.refresh(*this);
    a11y_tree::walk(*this, st.scene_slots, found);
  }
  const uint32_t epoch = st.epoch + 1;
  std::vector<bool> changed(found.slots.size());
  // The walk that found the last update's slots again, in the same order, compares each with the
  // fingerprint kept beside it: then every element entry is still wanted, and only a rebuilt
  // element can leave lines or links behind.
  bool same_slots = !st.full && st.walked.size() == found.slots.size();
  for (size_t k = 0; same_slots && k < found.slots.size(); ++k) same_slots = st.walked[k].first == found.slots[k].id;
  size_t seen = 0;
  if (same_slots) {
    for (size_t k = 0; k < found.slots.size(); ++k) changed[k] = st.walked[k].second != found.slots[k].fingerprint;
  } else {
    // One lookup per slot: whether it changed, and, as it is seen in this epoch, its sent entry
    // (with the lines and links of an unchanged element) is kept.
    for (size_t k = 0; k < found.slots.size(); ++k) {
      const auto sent = st.sent.find(found.slots[k].id);
      changed[k] = st.full || sent == st.sent.end() || sent->second.fingerprint != found.slots[k].fingerprint;
      if (sent == st.sent.end()) continue;
      sent->second.epoch = epoch;
      ++seen;
      if (changed[k] || !sent->second.parts) continue;
      for (const vorn::a11y::NodeId child : sent->second.node->children) {
        if ((child & 0xffff) == 0) continue;  // an element: its own slot decides
        if (const auto c = st.sent.find(child); c != st.sent.end() && c->second.epoch != epoch) {
          c->second.epoch = epoch;
          ++seen;
        }
      }
    }
  }
  Built built = a11y_build(found, changed, st.name);
  st.print = now;
  const bool was_full = std::exchange(st.full, false);
  st.epoch = epoch;
  vorn::a11y::TreeUpdate update;
  update.nodes.reserve(built.size());
  std::vector<vorn::a11y::NodeId> old_parts;  // lines and links the rebuilt elements had
  for (auto& [id, node, print] : built) {
    const auto at = st.sent.find(id);
    if (at == st.sent.end()) {
      st.sent.emplace(id, Sent(node, print, epoch));
      ++seen;
    } else {
      if (at->second.epoch != epoch) ++seen;
      if (same_slots && at->second.parts) {
        for (const vorn::a11y::NodeId child : at->second.node->children)
          if ((child & 0xffff) != 0) old_parts.push_back(child);
      }
      at->second = Sent(node, print, epoch);
    }
    update.nodes.emplace_back(id, std::move(node));
  }
  if (same_slots) {
    // A part not rebuilt in this epoch is one its element no longer has.
    for (const vorn::a11y::NodeId part : old_parts)
      if (const auto at = st.sent.find(part); at != st.sent.end() && at->second.epoch != epoch) st.sent.erase(at);
  } else if (seen != st.sent.size()) {
    // Entries not seen in this epoch belong to nodes that are gone.
    absl::erase_if(st.sent, [&](const auto& entry) { return entry.second.epoch != epoch; });
  }
  st.walked.resize(found.slots.size());
  for (size_t k = 0; k < found.slots.size(); ++k) st.walked[k] = {found.slots[k].id, found.slots[k].fingerprint};
  if (!patched) {
    std::swap(st.viewports, found.viewports);
    a11y_tree::keep_frame(*this, st);
  }
  note_drawn(*this, st);
  // From here on each commit notes what it changed for the next update.
  st.marks.wanted = true;
  st.marks.clear();
  if (was_full) update.tree = a11y_info();
  update.focus = found.focus;
  return update;
}

vorn::a11y::TreeUpdate Runtime::accessibility_tree() const {
  const Found found = a11y_walk();
  const std::vector<bool> changed(found.slots.size(), true);
  Built built = a11y_build(found, changed, a11y_state ? std::string_view(a11y_state->name) : std::string_view());
  vorn::a11y::TreeUpdate update;
  update.nodes.reserve(built.size());
  for (auto& [id, node, print] : built) update.nodes.emplace_back(id, std::move(node));
  update.tree = a11y_info();
  update.focus = found.focus;
  return update;
}

}  // namespace vorn::runtime
