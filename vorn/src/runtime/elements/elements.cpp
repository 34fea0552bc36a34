/*
 * Resolves queries against the runtime's current node list and changes nothing in it. A query
 * becomes a node index in `first_named`, and `find` turns that index into a point through the
 * drawn boxes, which share the node list's indices. Help is decided apart from this, from a node's
 * own flags, its concealment and the measured width of its text.
 */
#include "vorn/src/runtime/elements/elements.h"

#include <algorithm>
#include <cstdint>

#include "vorn/src/el/text_spec/text_spec.h"
#include "vorn/src/runtime/runtime.h"
#include "sys/paragraph/layout.h"

namespace vorn::runtime::elements {

namespace {

// A lone "#" or a mixed segment such as "#a1" is an ordinary key, not an index.
bool index_segment(std::string_view s) {
  return s.size() >= 2 && s[0] == '#' && std::all_of(s.begin() + 1, s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Takes the last "/"-separated segment off `text`; false when none is left.
bool pop_segment(std::string_view& text, bool& exhausted, std::string_view& segment) {
  if (exhausted) return false;
  const size_t cut = text.rfind('/');
  // The flag, not an empty `text`, marks the end, so the empty first segment of "/a" is still
  // handed out once.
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
  bool path_done = false, query_done = false;
  std::string_view want, have;
  // Compares from the last segment backwards. For path "list/#3/row", the query "list/row" matches
  // because "#3" is skipped, while "#3/row" fails: its "#3" is compared with "list".
  while (pop_segment(query, query_done, want)) {
    do {
      if (!pop_segment(path, path_done, have)) return false;
    } while (index_segment(have));
    if (have != want) return false;
  }
  return true;
}

bool concealed(const types::Node& node) {
  return node.cold->a11y.secure || (node.text && (node.text->secure || node.text->conceal_glyphs));
}

std::optional<std::string> help_of(const Runtime& rt, const types::Node& node) {
  const auto& help = node.cold->help;
  if (!help) return std::nullopt;
  const bool filled_from_text = node.cold->cold_flags[0];
  // Text already known to be elided needs no width check.
  if (!filled_from_text || node.elided_range) {
    // Explicit help is the application's own words; filled-in help repeats the node's text.
    if (filled_from_text && concealed(node)) return std::nullopt;
    return help;
  }
  if (concealed(node) || !node.text || !node.text->cut_off_help || node.cold->run_layout || !node.text_layout)
    return std::nullopt;
  const auto& box = node.layout_result;
  const float room = std::max(0.0f, (box[2] - box[0]) - box[8] - box[10]);
  // The text width is in scaled pixels, so the room is scaled too. At scale 2, a box 100 wide with
  // insets of 10 and 10 leaves 80, and help appears only above 160.5.
  if (node.text_layout->width() > rt.pixel_scale * room + 0.5f) return help;
  return std::nullopt;
}

std::optional<size_t> first_named(const Runtime& rt, std::string_view query) {
  const bool by_path = query.find('/') != std::string_view::npos;
  for (size_t i = 0; i < rt.nodes.size(); ++i) {
    const types::Node& n = rt.nodes[i];
    bool match;
    if (by_path) {
      const std::string_view path = n.path;
      match = path == query ||
              (path.size() > query.size() && path.ends_with(query) && path[path.size() - query.size() - 1] == '/') ||
              keyed_suffix(path, query);
    } else {
      match = n.key == query;
    }
    // A leaving match does not end the search, so a later live node with the same name is still
    // found.
    if (match && !rt.subtree_exiting(i)) return i;
  }
  return std::nullopt;
}

std::optional<std::array<float, 2>> find(const Runtime& rt, std::string_view query) {
  // Links and highlights are found through their drawn boxes, which the text painters give.
  const std::optional<size_t> i = first_named(rt, query);
  if (!i || *i >= rt.drawn_boxes.size()) return std::nullopt;
  // Boxes hold left, top, width and height: {10, 20, 100, 40} gives {60, 40}.
  const auto& b = rt.drawn_boxes[*i];
  return std::array<float, 2>{b[0] + b[2] / 2, b[1] + b[3] / 2};
}

}  // namespace vorn::runtime::elements
