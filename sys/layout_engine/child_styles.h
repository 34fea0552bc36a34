#pragma once
// The styles of one container's children for the container's visit. A host that keeps styles in
// another form expands each one; a child whose style the host reports equal to the previous
// child's shares that expansion, so a container of many alike children holds a handful of
// expanded styles rather than one per child (a full style is over half a kilobyte, and a copy
// per item made the items of a wide grid outgrow the caches).
#include <forward_list>

#include "sys/layout_engine/tree.h"

namespace layout_engine::detail {

class ChildStyles {
 public:
  explicit ChildStyles(const LayoutTree& tree) : tree_(tree) {}
  ChildStyles(const ChildStyles&) = delete;
  ChildStyles& operator=(const ChildStyles&) = delete;

  // The child's style, valid for as long as this object lives. Children are asked in order.
  const Style& of(NodeId child) {
    if (!previous_ || !tree_.same_style(child, previous_node_)) {
      Style& scratch = expanded_.emplace_front();
      previous_ = &tree_.style(child, scratch);
      if (previous_ != &scratch) expanded_.pop_front();
    }
    previous_node_ = child;
    return *previous_;
  }

 private:
  const LayoutTree& tree_;
  // A list keeps every expansion where it is as more are added, and allocates nothing until the
  // first one.
  std::forward_list<Style> expanded_;
  const Style* previous_ = nullptr;
  NodeId previous_node_ = 0;
};

}  // namespace layout_engine::detail
