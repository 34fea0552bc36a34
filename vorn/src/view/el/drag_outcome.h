#pragma once
// What became of content dragged out of the window.
#include <cstdint>

namespace vorn::drag_out {

enum class DragOutcome : uint8_t { Copied = 0, Moved = 1, Linked = 2, Cancelled = 3 };
// "Copied", "Moved", "Linked", "Cancelled".
const char* outcome_name(DragOutcome outcome);

}  // namespace vorn::drag_out
