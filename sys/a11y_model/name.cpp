/*
 * Works out a node's announced name from the node itself and, for some roles, from its subtree.
 * Child identifiers are resolved through the caller's find function, and the walk is depth first,
 * so words come out in tree order.
 */
#include "sys/a11y_model/name.h"

namespace vorn::a11y {

namespace {

bool named_by_content(Role r) {
  return r == Role::Link || r == Role::MenuItem || r == Role::CheckBox || r == Role::RadioButton ||
         r == Role::Button;
}

}  // namespace

void descendant_labels(const Node& node, const FindNode& find, std::vector<std::string>& out) {
  for (const NodeId child : node.children) {
    const Node* c = find(child);
    // An update may list children that the tree does not hold; they add nothing.
    if (!c) continue;
    if (c->role == Role::Label && c->value) out.push_back(*c->value);
    else if (c->role == Role::Image && c->label) out.push_back(*c->label);
    else if (c->role == Role::GenericContainer) descendant_labels(*c, find, out);
  }
}

std::optional<std::string> accessible_name(const Node& n, const FindNode& find) {
  // A label that is present but empty still wins over the content.
  if (n.label) return n.label;
  if (named_by_content(n.role)) {
    std::vector<std::string> words;
    descendant_labels(n, find, words);
    if (words.empty()) return std::nullopt;
    std::string joined;
    // "Save" and "as" join to "Save as".
    for (const std::string& w : words) joined += (joined.empty() ? "" : " ") + w;
    return joined;
  }
  if (n.role == Role::Label && n.value) return n.value;
  return std::nullopt;
}

}  // namespace vorn::a11y
