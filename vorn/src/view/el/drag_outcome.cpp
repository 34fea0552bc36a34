#include "vorn/src/view/el/drag_outcome.h"

namespace vorn::drag_out {

const char* outcome_name(DragOutcome outcome) {
  switch (outcome) {
    case DragOutcome::Copied: return "Copied";
    case DragOutcome::Moved: return "Moved";
    case DragOutcome::Linked: return "Linked";
    case DragOutcome::Cancelled: return "Cancelled";
  }
  return "?";
}

}  // namespace vorn::drag_out
