#pragma once
// A laid-out text as the edit model sees it for visual line moves: line edges and moves up and
// down answered by the caret geometry of the real layout.
#include <algorithm>
#include <optional>

#include "sys/paragraph/layout.h"
#include "vorn/src/text/edit/caret_layout.h"
#include "vorn/src/text/engine/cursor.h"

namespace vorn::text {

class LayoutCaret final : public vorn::edit::CaretLayout {
 public:
  explicit LayoutCaret(const sys::paragraph::Layout& layout) : layout_(layout) {}

  uint64_t line_edge(uint64_t index, bool end) const override {
    return cursor::line_edge(layout_, clamp(index), end);
  }
  std::optional<uint64_t> move_line(uint64_t index, bool down) const override {
    return cursor::move_line(layout_, clamp(index), down);
  }

 private:
  uint32_t clamp(uint64_t index) const {
    return uint32_t(std::min<uint64_t>(index, layout_.text().size()));
  }
  const sys::paragraph::Layout& layout_;
};

}  // namespace vorn::text
