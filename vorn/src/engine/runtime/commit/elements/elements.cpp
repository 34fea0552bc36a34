/*
 * Answers tooling's lookups by scanning the runtime's node list together with the records of the
 * last drawing, and changes neither. A name goes through `first_named`; `find` then falls back to
 * links and after them to highlight marks, so the first kind that yields a point decides. Drawn
 * boxes and zooms share the node list's indices but can be shorter than it, so an index is checked
 * against their size before it is used. Results that hold string views point into the tree and
 * last only as long as its nodes do.
 */
#include "vorn/src/engine/runtime/commit/elements/elements.h"

#include <algorithm>
#include <cstdint>

#include "sys/paragraph/layout.h"
#include "vorn-motion/src/scene/scene.h"
#include "vorn-motion/src/store/typed.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/view/text_flight/selects.h"
#include "vorn/src/engine/runtime/paint/tracks/tracks.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime::elements {

using vorn_motion::props::PaintProp;

namespace {

bool index_segment(std::string_view s) {
  // The size test comes first, so an empty segment is never indexed and a bare "#" is not an
  // index: "#12" passes, "#" and "#a" do not.
  return s.size() >= 2 && s[0] == '#' && std::all_of(s.begin() + 1, s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Takes the last "/"-separated segment off `text`; false when none is left.
bool pop_segment(std::string_view& text, bool& exhausted, std::string_view& segment) {
  // The flag marks the end, not an empty view, because an empty segment is a valid one: "a/"
  // yields "" first and then "a".
  if (exhausted) return false;
  const size_t cut = text.rfind('/');
  if (cut == std::string_view::npos) {
    segment = text;
    exhausted = true;
  } else {
    segment = text.substr(cut + 1);
    text = text.substr(0, cut);
  }
  return true;
}

}  // namespace

bool keyed_suffix(std::string_view path, std::string_view query) {
  // Both strings are read from their last segment backwards. With path "list/#3/row" and query
  // "list/row", "row" meets "row", "#3" is passed over and "list" meets "list". The query "#3/row"
  // fails here, since the path's "#3" is skipped before it can be compared; `first_named` catches
  // that one with its plain suffix test.
  bool path_done = false, query_done = false;
  std::string_view want, have;
  while (pop_segment(query, query_done, want)) {
    do {
      // The path ran out while the query still had a segment to place.
      if (!pop_segment(path, path_done, have)) return false;
    } while (index_segment(have));
    if (have != want) return false;
  }
  return true;
}

std::array<float, 4> text_box(const Runtime& rt, size_t i) {
  // A node that has not been drawn yet may lie past the end of the drawn boxes.
  if (i < rt.drawn.boxes.size()) {
    const auto& [x, y, w, h] = rt.drawn.boxes[i];
    // One positive side is enough to count as drawn. The size becomes far edges, so {10, 20, 30,
    // 5} is returned as {10, 20, 40, 25}.
    if (w > 0 || h > 0) return {x, y, x + w, y + h};
  }
  const auto& r = rt.tree.nodes[i].layout_result;
  return {r[0], r[1], r[2], r[3]};
}

bool concealed(const types::Node& node) {
  constexpr size_t kConcealedEntry = 0;
  return node.cold->a11y.secure || (node.text && (node.text->secure || node.text->conceal_glyphs)) ||
         (node.input && node.input->flags[kConcealedEntry] != 0);
}

std::optional<std::string> help_of(const Runtime& rt, const types::Node& node) {
  const auto& help = node.cold->help;
  if (!help) return std::nullopt;
  const bool filled_from_text = node.cold->cold_flags[0];
  // Explicit help, and filled-in help of a node with an elided range, needs no measuring; other
  // filled-in help has to prove below that the text does not fit.
  if (!filled_from_text || node.elided_range) {
    // Explicit help is the application's own words; filled-in help repeats the node's text.
    if (filled_from_text && concealed(node)) return std::nullopt;
    return help;
  }
  if (concealed(node) || !node.text || !node.text->cut_off_help || node.cold->run_layout || !node.text_layout)
    return std::nullopt;
  const auto& box = node.layout_result;
  // The laid-out width less box entries 8 and 10, held at zero so that a very narrow box does not
  // give negative room.
  const float room = std::max(0.0f, (box[2] - box[0]) - box[8] - box[10]);
  // The text's width is compared with the room scaled to pixels, with half a pixel of tolerance
  // against rounding. At a pixel scale of 2 and a room of 100, help appears only for text wider
  // than 200.5.
  if (node.text_layout->width() > rt.window.pixel_scale * room + 0.5f) return help;
  return std::nullopt;
}

std::optional<size_t> first_named(const Runtime& rt, std::string_view query) {
  // A slash anywhere in the query switches from comparing keys to comparing paths.
  const bool by_path = query.find('/') != std::string_view::npos;
  for (size_t i = 0; i < rt.tree.nodes.size(); ++i) {
    const types::Node& n = rt.tree.nodes[i];
    bool match;
    if (by_path) {
      const std::string_view path = n.path;
      // The plain suffix must begin at a segment border: "b/c" matches "a/b/c" but not "a/bb/c".
      // The size test comes before the subtraction, which would wrap around for a path no longer
      // than the query.
      match = path == query ||
              (path.size() > query.size() && path.ends_with(query) && path[path.size() - query.size() - 1] == '/') ||
              keyed_suffix(path, query);
    } else {
      match = n.key == query;
    }
    // A node on its way out is passed over, so a later node with the same name can still be found.
    if (match && !rt.subtree_exiting(i)) return i;
  }
  return std::nullopt;
}

namespace {

using Point = std::array<float, 2>;

Point centre(const regions::Rect& b) { return {(b[0] + b[2]) / 2, (b[1] + b[3]) / 2}; }

std::optional<Point> first_box_of(const std::vector<std::pair<uint32_t, regions::Rect>>& boxes, uint32_t index) {
  for (const auto& [k, box] : boxes)
    if (k == index) return centre(box);
  return std::nullopt;
}

std::optional<Point> find_link(const Runtime& rt, std::string_view query) {
  for (size_t i = 0; i < rt.tree.nodes.size(); ++i) {
    const types::Node& n = rt.tree.nodes[i];
    if (!n.text || rt.subtree_exiting(i)) continue;
    const auto& links = n.text->rare->links;
    const auto link = std::find_if(links.begin(), links.end(), [&](const auto& l) { return l.url == query; });
    if (link == links.end()) continue;
    // Boxes are tagged with the link's position in the list, hence the iterator difference. A link
    // without a box does not end the search; the next node is tried.
    if (auto at = first_box_of(rt.link_boxes(i, text_box(rt, i)), uint32_t(link - links.begin()))) return at;
  }
  return std::nullopt;
}

std::optional<Point> find_highlight(const Runtime& rt, std::string_view query) {
  for (size_t i = 0; i < rt.tree.nodes.size(); ++i) {
    const types::Node& n = rt.tree.nodes[i];
    if (!n.text || n.text->rare->highlights.empty() || rt.subtree_exiting(i)) continue;
    const auto& marks = n.text->rare->highlights;
    const auto mark = std::find_if(marks.begin(), marks.end(), [&](const auto& h) {
      return h.key && flight::selects_under(query, n.path, *h.key);
    });
    if (mark == marks.end()) continue;
    // A node without a recorded zoom is treated as unzoomed.
    const float zoom = i < rt.paint.node_zooms.size() ? rt.paint.node_zooms[i] : 1.0f;
    const auto boxes = rt.highlight_boxes_in(rt.tree.nodes, i, text_box(rt, i), zoom);
    if (auto at = first_box_of(boxes, uint32_t(mark - marks.begin()))) return at;
  }
  return std::nullopt;
}

bool shows(const color::Color& c) { return !(c.a == 0); }  // a NaN alpha counts as painting

// The element's visual part paints something of its own beyond its box colours.
bool paints_itself(const el::visual::VisualCold& v) {
  return !v.shadows.empty() || v.video || v.icon || v.icon_color_set || v.outline || v.fill_gradient ||
         v.gradient || v.shape || v.image || v.effect || v.backdrop_blur != 0;
}

}  // namespace

std::optional<std::array<float, 2>> find(const Runtime& rt, std::string_view query) {
  if (const std::optional<size_t> i = first_named(rt, query)) {
    // Ends the search here on purpose: a link or mark that shares the name must not stand in for
    // the matched node.
    if (*i >= rt.drawn.boxes.size()) return std::nullopt;  // matched, not drawn yet
    const auto& [x, y, w, h] = rt.drawn.boxes[*i];
    return Point{x + w / 2, y + h / 2};
  }
  if (auto at = find_link(rt, query)) return at;
  return find_highlight(rt, query);
}

FxHashSet<std::string_view> blank_leaves(const Runtime& rt) {
  std::vector<bool> parent(rt.tree.nodes.size(), false);
  // Parents are marked in a pass of their own, so the leaf test below does not depend on the order
  // of the nodes.
  for (const types::Node& n : rt.tree.nodes)
    if (n.parent && *n.parent < parent.size()) parent[*n.parent] = true;
  FxHashSet<std::string_view> out;
  for (size_t i = 0; i < rt.tree.nodes.size(); ++i) {
    const types::Node& n = rt.tree.nodes[i];
    const auto& v = n.visual;
    if (parent[i] || n.text || n.input || (n.focus && n.focus->focusable) || n.cold->attr_d) continue;
    // Hover and press colours count even while neither state is active, because the leaf would
    // paint once it is.
    if (shows(v.fill) || shows(v.hover_color) || shows(v.press_color) || paints_itself(*v.cold)) continue;
    if (v.border_width != 0 &&
        (shows(v.border_color) || (v.cold->border_bottom_color && shows(*v.cold->border_bottom_color))))
      continue;
    // Stores a view of the node's path, so the set must not be used after the tree changes.
    out.insert(n.path);
  }
  return out;
}

std::optional<bool> backdrop_dark(const Runtime& rt) {
  if (rt.output.transparent_window) return std::nullopt;
  // The drawn window frame comes first when the window draws its own; the backdrop is under it.
  const size_t at = !rt.tree.nodes.empty() && rt.tree.nodes[0].key == "vorn-frame" ? 1 : 0;
  if (at >= rt.tree.nodes.size()) return std::nullopt;
  const types::Node& n = rt.tree.nodes[at];
  color::Color c = n.visual.fill;
  // While the fill animates, the colour on its way is judged instead of the node's own fill.
  if (vorn_motion::store::is_animating(rt.motion.scene.store, n.id, PaintProp::FillColor))
    c = rt.motion.scene.get<color::Color>(n.id, PaintProp::FillColor).value_or(c);
  // Written as a negation so that a NaN alpha also gives no answer.
  if (!(c.a > 0.5f)) return std::nullopt;
  // The weights add up to 1, so a grey is judged by its own value: 0.2 is dark, 0.3 is not.
  return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b < 0.25f;
}

std::vector<std::tuple<std::string, std::string_view, bool>> touched_tracks(const Runtime& rt) {
  const auto& store = rt.motion.scene.store;
  std::vector<std::tuple<std::string, std::string_view, bool>> out;
  for (const vorn_motion::store::TrackId id : store.touched_last) {
    // A track touched in the last tick may have been released since, and its slot must not be read
    // then.
    if (!store.valid(id)) continue;
    const auto& meta = store.meta[id.index];
    const auto at = rt.tree.node_index.find(meta.node);
    std::string owner = at != rt.tree.node_index.end() && at->second < rt.tree.nodes.size()
                            ? rt.tree.nodes[at->second].path
                            : "node:" + std::to_string(meta.node.value);
    out.emplace_back(std::move(owner), vorn_motion::props::prop_name(meta.prop),
                     store.running_slot[id.index] != vorn_motion::store::NONE);
  }
  // Sorting has to come first, as `std::unique` drops only neighbouring repeats.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

FxHashMap<std::string, video::Snapshot> videos(const Runtime& rt) {
  FxHashMap<std::string, video::Snapshot> out;
  for (const types::Node& n : rt.tree.nodes) {
    const auto& surface = n.visual.cold->video;
    if (!surface || !surface->handle) continue;
    // The static cast checks nothing: the handle must hold a `native_surface::State`.
    const native_surface::NativeSurface shown(std::static_pointer_cast<native_surface::State>(surface->handle));
    if (auto element = std::dynamic_pointer_cast<video::Shared>(shown.video()))
      out.insert_or_assign(n.path, element->snapshot());
  }
  return out;
}

}  // namespace vorn::runtime::elements
