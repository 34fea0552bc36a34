// The commit's comparison of each node with its previous self, for the accessibility update.
// (The previous node's text layout is released before this runs: the update compares layouts
// itself.)
// A node is marked when anything the accessibility node, its fingerprint or its text lines read
// may differ; marking too much only costs a rebuild that finds the node unchanged. A difference
// that reaches beyond the node and its ancestors (the shape, hiding, focus groups, modals, set
// positions, scroll viewports, keys the active descendant looks for) or comes from a live binding
// the frame updates in place makes the next update walk everything.
#include "vorn/src/engine/runtime/a11y/a11y_marks.h"

#include <cstring>

#include "vorn/src/view/el/focus.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime::a11y_marks {

namespace {

using types::Node;

enum class Diff { Same, Content, Reach };

Diff worst(Diff a, Diff b) { return a > b ? a : b; }

template <class A>
bool same_bits(const A& a, const A& b) {
  return std::memcmp(&a, &b, sizeof(A)) == 0;
}

Diff text_diff(const Node& o, const Node& n) {
  if (o.text.get() == n.text.get()) return Diff::Same;
  if ((o.text && o.text->rare->live) || (n.text && n.text->rare->live)) return Diff::Reach;
  if (!o.text || !n.text) return Diff::Content;
  const el::text_spec::TextSpec& a = *o.text;
  const el::text_spec::TextSpec& b = *n.text;
  const bool same = a.content == b.content && a.source_text() == b.source_text() && a.rare->links == b.rare->links &&
                    a.secure == b.secure && a.conceal_glyphs == b.conceal_glyphs && a.selectable == b.selectable &&
                    bool(a.rare->link_press) == bool(b.rare->link_press) && bool(a.rare->link_secondary) == bool(b.rare->link_secondary) &&
                    a.wrap == b.wrap && a.align == b.align;
  return same ? Diff::Same : Diff::Content;
}

Diff cold_diff(const Node& o, const Node& n) {
  const types::NodeCold& a = o.cold.get();
  const types::NodeCold& b = n.cold.get();
  if (&a == &b) return Diff::Same;
  if (!a.live.empty() || !b.live.empty()) return Diff::Reach;
  const auto position = [](const types::NodeCold& c) {
    return c.a11y.more && c.a11y.more->position ? *c.a11y.more->position : std::pair<uint64_t, uint64_t>{0, 0};
  };
  if (a.a11y.hidden != b.a11y.hidden || position(a) != position(b) || a.scroll.has_value() != b.scroll.has_value())
    return Diff::Reach;
  const bool same = a.label == b.label && a.help == b.help && a.a11y == b.a11y && a.scroll == b.scroll &&
                    a.run_layout == b.run_layout && a.cold_flags == b.cold_flags && bool(a.sticky) == bool(b.sticky);
  return same ? Diff::Same : Diff::Content;
}

Diff focus_diff(const Node& o, const Node& n) {
  if (o.focus.get() == n.focus.get()) return Diff::Same;
  const bool group_o = o.focus && o.focus->group, group_n = n.focus && n.focus->group;
  if (group_o != group_n) return Diff::Reach;
  return o.focus && n.focus && *o.focus == *n.focus ? Diff::Same : Diff::Content;
}

Diff handlers_diff(const Node& o, const Node& n) {
  const auto& a = o.handlers.get();
  const auto& b = n.handlers.get();
  if (&a == &b) return Diff::Same;
  if (a.modal.has_value() != b.modal.has_value()) return Diff::Reach;
  const auto bits = [](const auto& h) {
    return uint32_t(bool(h.press)) | uint32_t(bool(h.double_press)) << 1 | uint32_t(bool(h.hover)) << 2 |
           uint32_t(bool(h.drag)) << 3 | uint32_t(bool(h.drag_out)) << 4 | uint32_t(bool(h.secondary_press)) << 5 |
           uint32_t(bool(h.a11y_step)) << 6;
  };
  return bits(a) == bits(b) && o.handlers.present() == n.handlers.present() ? Diff::Same : Diff::Content;
}

Diff visual_diff(const Node& o, const Node& n) {
  const float a = o.visual.opacity, b = n.visual.opacity;
  // Below these a subtree leaves the tree, or stops being reachable.
  if ((a > 0.01f) != (b > 0.01f) || (a > 0) != (b > 0)) return Diff::Reach;
  const auto shows_media = [](const Node& x) {
    return x.visual.cold.present() && (x.visual.cold->image || x.visual.cold->video);
  };
  return same_bits(a, b) && shows_media(o) == shows_media(n) ? Diff::Same : Diff::Content;
}

Diff node_diff(const Node& o, const Node& n) {
  // (Paths go with ids; the new list has often taken over the old strings.)
  if (n.vacated || o.key != n.key) return Diff::Reach;
  Diff d = worst(worst(text_diff(o, n), cold_diff(o, n)), worst(focus_diff(o, n), handlers_diff(o, n)));
  d = worst(d, visual_diff(o, n));
  if (d == Diff::Reach) return d;
  // A node a memo carried over left only its place behind: its new self is rebuilt.
  const bool own_changed = o.vacated || o.input || n.input || o.inert != n.inert ||
                           (o.role != n.role && std::strcmp(o.role, n.role) != 0) ||
                           !same_bits(o.layout_result, n.layout_result) ||
                           o.elided_range != n.elided_range;
  return own_changed ? worst(d, Diff::Content) : d;
}

}  // namespace

void note(Marks& marks, std::span<const types::Node> before, std::span<const types::Node> after) {
  if (marks.unknown) return;
  const auto give_up = [&] {
    marks.unknown = true;
    marks.changed.clear();
  };
  if (before.size() != after.size()) return give_up();
  // Past this many the walk over every node is the cheaper update.
  const size_t most = after.size() / 8 + 8;
  for (size_t i = 0; i < after.size(); ++i) {
    const Node& o = before[i];
    const Node& n = after[i];
    if (!(o.id == n.id) || o.parent != n.parent) return give_up();
    const Diff d = node_diff(o, n);
    if (d == Diff::Reach) return give_up();
    if (d == Diff::Content) {
      marks.changed.push_back(uint32_t(i));
      if (marks.changed.size() > most) return give_up();
    }
  }
}

}  // namespace vorn::runtime::a11y_marks
