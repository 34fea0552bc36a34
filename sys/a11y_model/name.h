#pragma once
// The name a node is announced by: its label, else for controls named by their content the
// labels found inside them, else a label's own text. The dump and every platform adapter use the
// same rule, so what tooling shows is what an assistive technology reads.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sys/a11y_model/model.h"

namespace vorn::a11y {

// Finds a node of the same tree by identifier; null when it is not there.
using FindNode = std::function<const Node*(NodeId)>;

// Appends the labels found below `node`: labels' values, images' labels, and what lies inside
// generic containers.
void descendant_labels(const Node& node, const FindNode& find, std::vector<std::string>& out);

// The node's name, or none.
std::optional<std::string> accessible_name(const Node& node, const FindNode& find);

}  // namespace vorn::a11y
