#pragma once
// What each commit changed in the nodes the accessibility tree is made from, noted only while an
// assistive technology listens. The commit has the previous and the new node side by side; the
// update after the frame then rebuilds the marked nodes alone instead of fingerprinting every
// node of the window again.
#include <cstdint>
#include <span>
#include <vector>

namespace vorn::runtime::types { class Node; }

namespace vorn::runtime::a11y_marks {

struct Marks {
  bool wanted = false;  // set by the accessibility update once it has a walk to compare against
  // Some commit since the last update changed what the marks cannot describe (the tree's shape,
  // a fact that reaches into a subtree, a live binding): the next update walks every node.
  bool unknown = true;
  std::vector<uint32_t> changed;  // indices in the current node list, in the order found

  // After an update: the next commits are compared afresh.
  void clear() {
    unknown = false;
    changed.clear();
  }
};

// Compares the list a commit installs with the one before it, pair by pair.
void note(Marks& marks, std::span<const types::Node> before, std::span<const types::Node> after);

}  // namespace vorn::runtime::a11y_marks
