/*
 * Finds one staged element by scanning the list in order and, at a key or path match, climbing
 * parent indices until `is_stage` accepts a key.
 */
#include "vorn/src/view/playground/testing.h"

#include "vorn/src/view/playground/split.h"

namespace vorn::playground::testing {

std::optional<size_t> stage_element(std::span<const StageElementView> elements, std::string_view text) {
  for (size_t i = 0; i < elements.size(); ++i) {
    const StageElementView& element = elements[i];
    if (element.exiting || !(element.key == text || element.path == text)) continue;
    // Parents always come before their children, so the walk up ends.
    for (std::optional<size_t> at = i; at && *at < elements.size(); at = elements[*at].parent) {
      if (elements[*at].key && is_stage(*elements[*at].key)) return i;
      // A parent index not below the current one ends the climb, which rules out a cycle.
      if (elements[*at].parent && *elements[*at].parent >= *at) break;
    }
  }
  return std::nullopt;
}

}  // namespace vorn::playground::testing
