#pragma once
// What an element hands over when it is dragged out to another application: files, a PNG image,
// text. An item with none of the three counts as nothing and starts no drag.
#include <optional>
#include <string>
#include <vector>

namespace vorn::drag_out {

struct DragItem {
  std::vector<std::string> files;  // paths
  std::optional<std::string> png;  // encoded image bytes
  std::optional<std::string> text;
  bool empty() const { return files.empty() && (!png || png->empty()) && !text; }
  friend bool operator==(const DragItem&, const DragItem&) = default;
};

}  // namespace vorn::drag_out
