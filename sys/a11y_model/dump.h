#pragma once
// The accessibility tree as JSON for tooling: one object per node, nested through "children",
// keys in a fixed order, coordinates in window points. Text runs are left out.
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "sys/a11y_model/model.h"

namespace vorn::a11y::dump {

class Tree {
 public:
  explicit Tree(const TreeUpdate& update);
  // The object of node `id`, its bounds shifted by `origin`; none for an unknown node or a text run.
  std::optional<nlohmann::ordered_json> node(NodeId id, Point origin, bool is_root) const;
  // Appends the labels found below `node`: labels' values, images' labels, and what lies inside
  // generic containers.
  void descendant_labels(const Node& node, std::vector<std::string>& out) const;

 private:
  const Node* find(NodeId id) const;
  std::unordered_map<NodeId, const Node*> nodes_;
  NodeId focus_ = 1;
};

// The root node's object, or null.
nlohmann::ordered_json json(const TreeUpdate& update);

}  // namespace vorn::a11y::dump
