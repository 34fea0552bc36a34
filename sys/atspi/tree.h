#pragma once
// The adapter's own copy of the window's tree and what the bus protocol reads of it: roles and
// states as the protocol numbers them, absolute extents, named actions, the text of an element
// gathered from its text runs, and the events an update raises.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "sys/a11y_model/model.h"

namespace sys::atspi {

using vorn::a11y::Node;
using vorn::a11y::NodeId;

// An event to raise: its interface member, detail, two numbers and either a node or a text.
struct Event {
  const char* interface_name = "";  // "Object", "Focus" or "Window"
  const char* member = "";
  std::string detail;
  int32_t detail1 = 0, detail2 = 0;
  NodeId source = 0;              // the node it is about (0: the application)
  std::optional<NodeId> child;    // variant (so) for children-changed
  std::optional<std::string> text;  // variant s for property changes
};

uint32_t role_number(vorn::a11y::Role role);
std::string role_text(vorn::a11y::Role role);
// The two 32-bit words of the node's state set. `focused`: the node holds focus; `window_shown`:
// its window is on the screen (in a hidden one nothing is showing or visible).
std::array<uint32_t, 2> states(const Node& node, bool focused, bool window_shown = true);
// The actions DoAction offers, by name, in a fixed order.
std::vector<std::pair<vorn::a11y::Action, const char*>> named_actions(const Node& node);

// An element's text: its text runs' values joined, with each character's byte length and the
// run and index it belongs to.
struct Text {
  std::string text;
  struct Char {
    uint32_t start = 0, length = 0;
    NodeId run = 0;
    size_t index = 0;  // in its run
  };
  std::vector<Char> chars;
};

class Tree {
 public:
  // Applies an update and gives the events it raises. The first update replaces everything.
  std::vector<Event> apply(vorn::a11y::TreeUpdate update);
  const Node* find(NodeId id) const;
  // The name the node is announced by (its label, or what its content says).
  std::string name_of(const Node& node) const;
  std::optional<NodeId> parent(NodeId id) const;
  // Children the bus sees: text runs fold into their element's text and are left out.
  std::vector<NodeId> children(NodeId id) const;
  size_t index_in_parent(NodeId id) const;
  NodeId focus() const { return focus_; }
  // The node's box in window points: its bounds moved by the translations above it.
  std::optional<vorn::a11y::Rect> extents(NodeId id) const;
  std::optional<Text> text(NodeId id) const;
  bool empty() const { return nodes_.empty(); }

 private:
  std::unordered_map<NodeId, Node> nodes_;
  std::unordered_map<NodeId, NodeId> parents_;
  NodeId focus_ = 1;
  bool started_ = false;
};

}  // namespace sys::atspi
