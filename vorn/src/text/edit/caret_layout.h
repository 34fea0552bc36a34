#pragma once
// What the edit model asks of a laid-out text for visual line moves. The text engine's layout
// implements it; without one the edit model falls back to logical lines and the text ends.
// Indices are byte indices into the displayed text.
#include <cstdint>
#include <optional>

namespace vorn::edit {

class CaretLayout {
 public:
  virtual ~CaretLayout() = default;
  // Start (end false) or end (end true) of the visual line holding `index`.
  virtual uint64_t line_edge(uint64_t index, bool end) const = 0;
  // The index on the visual line above or below; none when there is no line to move to.
  virtual std::optional<uint64_t> move_line(uint64_t index, bool down) const = 0;
};

}  // namespace vorn::edit
