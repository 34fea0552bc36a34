/*
 * Turns an accessibility tree update into JSON: Tree indexes the nodes by id, and node() descends
 * from the root, adding up offsets so that bounds share the root's coordinates. Tree keeps
 * pointers into the update, which must outlive it. The JSON type keeps insertion order, so the
 * order of statements in node() is the order of keys in the output.
 */
#include "sys/a11y_model/dump.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "sys/a11y_model/name.h"

namespace vorn::a11y::dump {

namespace {

using Json = nlohmann::ordered_json;

// Rounded to 0.1 with halves away from zero; what is not finite is null.
Json tenth(double v) {
  if (!std::isfinite(v)) return nullptr;
  const double r = std::round(v * 10) / 10;
  // A value such as -0.04 rounds to -0, which equals 0 and is replaced here; it would print as
  // "-0.0" otherwise.
  return r == 0 ? 0.0 : r;  // never -0
}

// Null holds the place of an absent number, so "range" has four entries whichever limits are set.
Json number_or_null(const std::optional<double>& v) {
  if (!v || !std::isfinite(*v)) return nullptr;
  return *v;
}

void push_actions(const Node& n, Json& out) {
  static constexpr std::pair<Action, const char*> kNamed[] = {
      {Action::Click, "click"}, {Action::Focus, "focus"}, {Action::ShowContextMenu, "context-menu"},
      {Action::Expand, "expand"}, {Action::Collapse, "collapse"}, {Action::Increment, "increment"},
      {Action::Decrement, "decrement"}, {Action::SetValue, "set-value"},
      {Action::ReplaceSelectedText, "replace-selected-text"}, {Action::SetTextSelection, "set-text-selection"},
      {Action::ScrollIntoView, "scroll-into-view"}, {Action::ScrollUp, "scroll-up"},
      {Action::ScrollDown, "scroll-down"}, {Action::ScrollLeft, "scroll-left"},
      {Action::SetScrollOffset, "set-scroll-offset"},
  };
  Json list = Json::array();
  // Names follow the order of the table, so equal sets of actions give equal output.
  for (const auto& [action, name] : kNamed)
    if (n.has(action)) list.push_back(name);
  if (!list.empty()) out["actions"] = std::move(list);
}

}  // namespace

Tree::Tree(const TreeUpdate& update) : focus_(update.focus) {
  nodes_.reserve(update.nodes.size());
  // If an id occurs twice, the later node wins.
  for (const auto& [id, node] : update.nodes) nodes_[id] = &node;
}

const Node* Tree::find(NodeId id) const {
  const auto at = nodes_.find(id);
  return at == nodes_.end() ? nullptr : at->second;
}

void Tree::descendant_labels(const Node& node, std::vector<std::string>& out) const {
  // The qualifier is needed: the bare name would find this member instead of the free function.
  a11y::descendant_labels(node, [this](NodeId id) { return find(id); }, out);
}

std::optional<Json> Tree::node(NodeId id, Point origin, bool is_root) const {
  const auto at = nodes_.find(id);
  // The caller drops a child for which nothing is returned, so unknown ids and text runs leave no
  // trace in the output.
  if (at == nodes_.end() || at->second->role == Role::TextRun) return std::nullopt;
  const Node& n = *at->second;
  Point own = origin;
  // Entries 4 and 5 are the translation. A node moved by 5 inside a parent moved by 10 has its
  // bounds shifted by 15. The root's own transform is not applied.
  if (n.transform && !is_root) {
    own.x += (*n.transform)[4];
    own.y += (*n.transform)[5];
  }
  Json o = Json::object();
  o["role"] = std::string(role_name(n.role));
  if (n.key) o["key"] = *n.key;
  if (std::optional<std::string> name = accessible_name(n, [this](NodeId c) { return find(c); })) o["name"] = *name;
  if (n.value && n.role != Role::Label) o["value"] = *n.value;
  if (n.description) o["description"] = *n.description;
  if (n.placeholder) o["placeholder"] = *n.placeholder;
  if (n.numeric_value)
    o["range"] = Json::array({number_or_null(n.numeric_value), number_or_null(n.min_numeric_value),
                              number_or_null(n.max_numeric_value), number_or_null(n.numeric_value_step)});
  // Level and position are stored from zero and written from one, so a stored 0 becomes 1; the set
  // size is a count and stays as it is.
  if (n.level) o["level"] = *n.level + 1;
  if (n.position_in_set) o["position"] = *n.position_in_set + 1;
  if (n.size_of_set) o["setSize"] = *n.size_of_set;
  if (n.shortcut) o["shortcut"] = *n.shortcut;
  if (n.url) o["url"] = *n.url;
  if (n.active_descendant) {
    // A target outside this update leaves the key out, while a target without a key of its own is
    // written as null.
    const auto target = nodes_.find(*n.active_descendant);
    if (target != nodes_.end()) o["activeDescendant"] = target->second->key ? Json(*target->second->key) : Json(nullptr);
  }
  if (n.sort) o["sort"] = *n.sort == SortDirection::Ascending ? "ascending" : "descending";
  Json states = Json::array();
  // Focus on the root is not reported, so no node is marked when the focus rests there.
  if (id == focus_ && !is_root) states.push_back("focused");
  if (n.flagged(flag::kDisabled)) states.push_back("disabled");
  if (n.flagged(flag::kReadOnly)) states.push_back("read-only");
  if (n.invalid) states.push_back("invalid");
  if (n.flagged(flag::kModal)) states.push_back("modal");
  if (n.toggled) states.push_back(*n.toggled == Toggled::False ? "unchecked" : *n.toggled == Toggled::True ? "checked" : "mixed");
  if (n.expanded) states.push_back(*n.expanded ? "expanded" : "collapsed");
  if (n.selected) states.push_back(*n.selected ? "selected" : "unselected");
  if (n.live == Live::Polite) states.push_back("live-polite");
  if (n.live == Live::Assertive) states.push_back("live-assertive");
  if (n.flagged(flag::kClipsChildren)) states.push_back("clips");
  if (!states.empty()) o["states"] = std::move(states);
  push_actions(n, o);
  if (n.bounds) {
    const Rect& b = *n.bounds;
    // Position and size are rounded separately, so they need not add up to the rounded far edge:
    // 0.14 to 0.38 gives 0.1 and 0.2, not 0.4 in total.
    o["bounds"] = Json::array({tenth(b.x0 + own.x), tenth(b.y0 + own.y), tenth(b.x1 - b.x0), tenth(b.y1 - b.y0)});
  }
  // The vertical offset decides whether the entry appears; the other two count as 0 when absent.
  if (n.scroll_y)
    o["scroll"] = Json::array({tenth(n.scroll_x.value_or(0)), tenth(*n.scroll_y), tenth(n.scroll_y_max.value_or(0))});
  if (n.text_selection) {
    const TextSelection& s = *n.text_selection;
    // Only the low 16 bits of a node id are written: 0x2000a appears as 10.
    o["selection"] = Json::array({s.anchor.node & 0xffff, s.anchor.character_index, s.focus.node & 0xffff,
                                  s.focus.character_index});
  }
  Json children = Json::array();
  // Children receive the summed offset. Nothing here stops a cycle, so the child lists must form a
  // tree.
  for (const NodeId child : n.children)
    if (std::optional<Json> c = node(child, own, false)) children.push_back(std::move(*c));
  if (!children.empty()) o["children"] = std::move(children);
  return o;
}

Json json(const TreeUpdate& update) {
  // Without a declared root the first node serves. For an empty update the id 1 is looked up, not
  // found, and the result is null.
  const NodeId root = update.tree ? update.tree->root : update.nodes.empty() ? 1 : update.nodes.front().first;
  std::optional<Json> out = Tree(update).node(root, {}, true);
  return out ? std::move(*out) : Json(nullptr);
}

}  // namespace vorn::a11y::dump
