#pragma once
// Focus between measuring and apply, and the focus rows of virtual lists after apply. Focus can
// move without the application asking for an element: it marked a text edit focused, or the
// focused element vanished or can no longer take focus.
#include <optional>
#include <span>
#include <string>

#include "vorn/src/runtime/types.h"

namespace vorn::runtime { class Runtime; }

namespace vorn::runtime::commit_focus {

// Whether node `i` of `nodes` can take focus now: not a vacated placeholder, visible (opacity
// above 0 with every ancestor's) and laid out with a width and a height.
bool reachable(std::span<const types::Node> nodes, size_t i);

// Works out which element holds focus in `fresh`, the measured list about to be applied, moves
// focus there and updates `last_focus`. True when focus changed (the commit then measures again).
bool sync_requested_focus(Runtime& rt, std::span<const types::Node> fresh);

// Moves focus to `target`. The focus handlers of the elements involved join with the focus
// subsystem; until then focus is the key path alone. True when it changed.
bool set_focus(Runtime& rt, std::optional<std::string> target);

// After apply: each virtual list's focus row follows the focus path, also while the focused row
// is unmounted. (The held text selection is re-synced here once selections are kept.)
void resync_focus_rows(Runtime& rt);

}  // namespace vorn::runtime::commit_focus
