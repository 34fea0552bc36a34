#pragma once
// What a drop target needs of the platform's drag in progress: the operations the source
// allows, the pointer, the dragged items with their types and data, and the source's promised
// files. The X11 drag protocol and the tests' fake both give it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::platform::drop {

struct Point {
  float x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Operation bits a source allows, and the answer a destination gives.
inline constexpr uint8_t kOperationNone = 0, kOperationCopy = 1, kOperationGeneric = 4;

class DropInfo {
 public:
  virtual ~DropInfo() = default;
  virtual uint8_t source_operations() = 0;
  // In the view's own points, origin top-left.
  virtual Point location() = 0;
  // The types of each dragged item, in the item's order.
  virtual std::vector<std::vector<std::string>> item_types() = 0;
  virtual std::optional<std::string> item_string(size_t item, std::string_view type) = 0;
  virtual std::optional<std::string> item_data(size_t item, std::string_view type) = 0;
  // Starts writing the promised files into `folder`; `arrived` is called once per file (with
  // its path, or none when it failed), on any thread. Answers how many files to expect; 0 when
  // the drag promises none.
  virtual size_t receive_promises(const std::string& folder, std::function<void(std::optional<std::string>)> arrived) = 0;
};

}  // namespace vorn::platform::drop
