/*
 * Maps byte ranges of links and highlights to boxes in window points, finds the link under a
 * pointer, and runs the link handlers. `placed` does the mapping for both kinds of range: `drawn`
 * shifts a range past the elided part, `boxes` asks the layout for its boxes, and `origin` and the
 * pixel scale bring them into the window. `link_at` tests a point against those boxes, and
 * `link_states` builds on it to report what is hovered, pressed and focused.
 */
#include "vorn/src/engine/runtime/selection/selectable/links.h"

#include <algorithm>

#include "sys/paragraph/layout.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/view/el/tx.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/cursor.h"

namespace vorn::runtime {

namespace links {

// With 100 bytes and [10, 90) elided the result is 100 + 10 - 90 + 3 = 23. A cut that runs past
// the content leaves just the head and the ellipsis, here 13; one starting at or past the end
// changes nothing.
uint32_t layout_len(const types::Node& node, const el::text_spec::TextSpec& spec) {
  const uint32_t n = uint32_t(spec.content.size());
  if (!node.elided_range || node.elided_range->first >= n) return n;
  const auto [cut, resume] = *node.elided_range;
  return uint32_t(n < resume ? cut + 3 : n + cut - resume + 3);
}

// With [10, 90) elided, [5, 95) becomes [5, 18) and [95, 99) becomes [18, 22). [5, 50) becomes [5,
// 10), without the ellipsis, and [20, 50) becomes empty at 13.
std::pair<uint32_t, uint32_t> drawn(const types::Node& node, uint32_t start, uint32_t end) {
  end = std::max(end, start);  // a reversed range is empty at its start
  if (!node.elided_range || node.elided_range->first >= end) return {start, end};
  const auto [cut, resume] = *node.elided_range;
  // Only a byte at or past `resume` has a drawn place after the ellipsis; `end - resume` would
  // wrap for an end inside the cut.
  const auto after = [&](uint64_t at) { return uint32_t(cut + 3 + (at - resume)); };
  if (start >= resume) return {after(start), after(end)};
  const auto s = uint32_t(start < cut ? start : cut + 3);
  const auto e = resume < end ? after(end) : uint32_t(cut);
  // For a range inside the cut, `s` is past the ellipsis while `e` is still `cut`; the maximum
  // keeps the range from being reversed.
  return {s, std::max(e, s)};
}

std::array<float, 2> origin(const types::Node& node, const el::text_spec::TextSpec& spec,
                            const sys::paragraph::Layout& layout, const Box& box, float scale, float z) {
  const auto& insets = node.layout_result;
  float x = box[0] + insets[8] * z;
  const float y = box[1] + insets[9] * z;
  // Alignment 1 centres and any other nonzero value aligns right. In a box from 0 to 200 without
  // insets, a text 80 wide starts at 60 or at 120.
  if (!spec.wrap && spec.align != 0) {
    // The full width, as the glyphs are placed.
    const float w = layout.full_width() * z / scale;
    const float right = box[2] - insets[10] * z;
    x = spec.align == 1 ? x + (right - x - w) * 0.5f : right - w;
  }
  return {x, y};
}

std::vector<Box> boxes(const sys::paragraph::Layout& layout, uint32_t length, uint32_t start, uint32_t end) {
  std::vector<Box> out;
  for (const text::cursor::LineBox& b :
       text::cursor::range_boxes(layout, std::min(start, length), std::min(end, length), false)) {
    out.push_back({float(b.box.x0), float(b.box.y0), float(b.box.x1), float(b.box.y1)});
  }
  return out;
}

std::vector<std::pair<uint32_t, Box>> placed(const types::Node& node, const Box& box, float scale, float z,
                                             const std::vector<std::pair<uint32_t, uint32_t>>& ranges) {
  std::vector<std::pair<uint32_t, Box>> out;
  if (!node.text || !node.text_layout) return out;
  const auto& layout = *node.text_layout;
  const auto [ox, oy] = origin(node, *node.text, layout, box, scale, z);
  // Layout units per window point: at scale 2 and zoom 1, a layout x of 100 lies 50 points from
  // the origin. The floor on `z` avoids dividing by zero.
  const float per_point = scale / std::max(z, 0.0001f);
  const uint32_t length = layout_len(node, *node.text);
  // `k` is the position in `ranges`, and a range over several lines yields several entries with
  // the same `k`. `link_boxes` relies on this to return link indices, so it must pass one range
  // for each link, in order.
  for (uint32_t k = 0; k < ranges.size(); ++k) {
    const auto [a, b] = drawn(node, ranges[k].first, ranges[k].second);
    for (const Box& r : boxes(layout, length, a, b))
      out.push_back({k, {r[0] / per_point + ox, r[1] / per_point + oy, r[2] / per_point + ox, r[3] / per_point + oy}});
  }
  return out;
}

}  // namespace links

std::vector<std::pair<uint32_t, regions::Rect>> Runtime::link_boxes(size_t i, const regions::Rect& box) const {
  const types::Node& node = tree.nodes[i];
  if (!node.text || node.text->rare->links.empty()) return {};
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  for (const auto& link : node.text->rare->links) ranges.push_back({link.start, link.end});
  // A node with no recorded paint zoom counts as unzoomed.
  const float z = i < paint.node_zooms.size() ? paint.node_zooms[i] : 1.0f;
  return links::placed(node, box, window.pixel_scale, z, ranges);
}

std::optional<uint32_t> Runtime::link_at(size_t node, std::array<float, 2> p) const {
  if (turn.link_at) return turn.link_at(*this, node, p);  // a test's stand-in
  const types::Node& n = tree.nodes[node];
  if (!n.text || n.text->rare->links.empty()) return std::nullopt;
  // `q` is the pointer in the frame of `box`; the boxes below must be tested against `q`, not `p`.
  const auto [box, q] = unturned_box_and_point(node, p);
  // Right and bottom edges are exclusive, so a point on the edge shared by two boxes hits only
  // one. Where boxes overlap, the first link wins.
  for (const auto& [link, r] : link_boxes(node, box))
    if (r[0] <= q[0] && q[0] < r[2] && r[1] <= q[1] && q[1] < r[3]) return link;
  return std::nullopt;
}

namespace links {

// Cuts at whichever mark comes first: "a/b?x=1#y" gives "a/b".
std::string_view without_query(std::string_view url) {
  const size_t cut = url.find_first_of("?#");
  return cut == std::string_view::npos ? url : url.substr(0, cut);
}

}  // namespace links

bool Runtime::press_link(const std::string& key, uint32_t index, el::tx::Tx& tx) {
  // The link is named by key and index and looked up anew, so a node that has gone, a missing
  // handler or an index out of range returns false and nothing is logged or run.
  const std::optional<size_t> at = node(key);
  if (!at) return false;
  const types::Node& n = tree.nodes[*at];
  if (!n.text || !n.text->rare->link_press || index >= n.text->rare->links.size()) return false;
  // Handler and link are copied out, so the call below does not depend on `n`, which refers into
  // the node list.
  const el::text_spec::LinkHandler handler = n.text->rare->link_press;
  const text::span::Link link = n.text->rare->links[index];
  // Query strings and fragments often carry tokens; the log keeps the address only.
  log_event("link " + key + " " + std::string(links::without_query(link.url)));
  states::States s = handler_states();
  (*handler)(s, tx, link);
  return true;
}

bool Runtime::secondary_press_link(const std::string& key, uint32_t index, float x, float y, el::tx::Tx& tx) {
  const std::optional<size_t> at = node(key);
  if (!at) return false;
  const types::Node& n = tree.nodes[*at];
  if (!n.text || !n.text->rare->link_secondary || index >= n.text->rare->links.size()) return false;
  // Copied for the same reason as in `press_link`; this handler also receives the position as
  // given.
  const el::text_spec::SecondaryLinkHandler handler = n.text->rare->link_secondary;
  const text::span::Link link = n.text->rare->links[index];
  log_event("link secondary " + key + " " + std::string(links::without_query(link.url)));
  states::States s = handler_states();
  (*handler)(s, tx, link, x, y);
  return true;
}

links::LinkStates Runtime::link_states(size_t i) const {
  links::LinkStates out;
  const types::Node& n = tree.nodes[i];
  if (!n.text || n.text->rare->links.empty()) return out;
  // The pointer must be over this very element; `link_at` alone checks only the geometry.
  if (pointer.position && pointer.hovered == n.path) out.hovered = link_at(i, *pointer.position);
  // Pressed shows only while the press could still activate the link: the pointer is back over
  // the same link of the element the press holds.
  if (out.hovered && pointer.capture && pointer.capture->key_path == n.path && pointer.click_armed && pointer.pending_link &&
      pointer.pending_link->first == n.path && pointer.pending_link->second == *out.hovered)
    out.pressed = out.hovered;
  // A focused link is reported only while focus is to be shown and lies on this element.
  if (focus.focused_link && paint.focus_visible && focus.path == n.path) out.focused = focus.focused_link;
  return out;
}

std::vector<std::pair<uint32_t, regions::Rect>> Runtime::highlight_boxes_in(std::span<const types::Node> list, size_t i,
                                                                             const regions::Rect& box, float zoom) const {
  // The node comes from `list` and the zoom from the caller, not from `tree` and `paint`, so `i`
  // must index `list`.
  const types::Node& node = list[i];
  if (!node.text || node.text->rare->highlights.empty()) return {};
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  for (const auto& h : node.text->rare->highlights) ranges.push_back({h.start, h.end});
  return links::placed(node, box, window.pixel_scale, zoom, ranges);
}

}  // namespace vorn::runtime
