// Which handled actions open a timed interaction, under which names.
#include <algorithm>

#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime {

namespace {

using interaction_timing::kContinuous;
using interaction_timing::kDiscrete;
using interaction_timing::kHoverLike;

// Holds plain text until the switch has settled, so the name table is asked only for actions that
// open an interaction.
struct Naming {
  const char* name;
  uint8_t klass;
  std::optional<std::string> control;  // none: the window
};

// An empty key becomes none, so timing_note names the control with the fixed word window.
std::optional<std::string> control_of(const action::Action& action) {
  std::string key = action::key_of(action);
  if (key.empty()) return std::nullopt;
  return key;
}

}  // namespace

std::optional<interaction_timing::Note> Runtime::timing_note(const action::Action& action) const {
  // Tells key_edit from key: true only if the focused path finds a node in the tree and that node
  // has an input.
  const bool text_input = focus.path && [&] {
    const auto i = node(*focus.path);
    return i && tree.nodes[*i].input;
  }();
  std::optional<Naming> n;
  // The case numbers are positions in the Action variant. Reordering its alternatives would put
  // these names on other actions, and the std::get calls in cases 28 and 29 would throw.
  switch (action.index()) {
    case 1: case 26: n = Naming{text_input ? "key_edit" : "key", kDiscrete, focus.path}; break;
    case 4: n = Naming{"dismiss", kDiscrete, control_of(action)}; break;
    case 5: n = Naming{"on_pointer_move", kHoverLike, control_of(action)}; break;
    case 6: n = Naming{"on_hover", kHoverLike, control_of(action)}; break;
    case 7: n = Naming{"on_hover_change", kHoverLike, control_of(action)}; break;
    case 16: n = Naming{"on_press", kDiscrete, control_of(action)}; break;
    case 17: n = Naming{"on_double_press", kDiscrete, control_of(action)}; break;
    case 18: n = Naming{"on_link", kDiscrete, control_of(action)}; break;
    case 19: n = Naming{"on_link_secondary", kDiscrete, control_of(action)}; break;
    case 20: n = Naming{"on_secondary_press", kDiscrete, control_of(action)}; break;
    case 21: case 22: n = Naming{"on_drag", kContinuous, control_of(action)}; break;
    case 23: n = Naming{"on_drag_start", kContinuous, control_of(action)}; break;
    case 24: n = Naming{"on_drag_end", kContinuous, control_of(action)}; break;
    case 25: n = Naming{"on_drop_files", kDiscrete, std::nullopt}; break;
    case 28: {
      const auto& chain = std::get<action::Wheel>(action).chain;
      n = Naming{"on_wheel", kContinuous, chain.empty() ? std::nullopt : std::optional(chain.front())};
      break;
    }
    case 29: {
      const auto& chain = std::get<action::Gesture>(action).chain;
      n = Naming{"gesture", kContinuous, chain.empty() ? std::nullopt : std::optional(chain.front())};
      break;
    }
    case 30: n = Naming{"key_edit", kDiscrete, focus.path}; break;
    case 31: n = Naming{"paste", kDiscrete, focus.path}; break;
    default: return std::nullopt;
  }
  // The screen: the nearest keyed node at or above the control covering half the window.
  std::optional<std::string_view> screen;
  // The floor of 1 keeps an empty window from matching nodes of zero area. With an 800 by 600
  // viewport the threshold is 240000, so a keyed box of 800 by 300 just qualifies.
  const float least = std::max(1.0f, 0.5f * window.viewport[0] * window.viewport[1]);
  if (n->control) {
    if (const auto i = node(*n->control)) {
      // Unkeyed or smaller nodes are passed over on the way up. If none qualifies, screen stays
      // none and the route is asked for without one.
      for (std::optional<size_t> at = i; at; at = tree.nodes[*at].parent) {
        const auto& box = tree.nodes[*at].layout_result;
        if (tree.nodes[*at].key && box[6] * box[7] >= least) {
          screen = tree.nodes[*at].path;
          break;
        }
      }
    }
  }
  std::optional<std::string_view> modal_root;
  // A modal index past the end of the tree counts as no modal.
  if (focus.modal && *focus.modal < tree.nodes.size()) modal_root = tree.nodes[*focus.modal].path;
  interaction_timing::Note note;
  note.route = dispatch.timing.route(screen, modal_root);
  note.control = n->control ? dispatch.timing.control(*n->control) : dispatch.timing.fixed("window");
  // Only the pointer is stored, so a name in the switch must outlive the note, as a string literal
  // does.
  note.action = n->name;
  note.klass = n->klass;
  return note;
}

}  // namespace vorn::runtime
