#pragma once
// Focus between measuring and apply, and the focus rows of virtual lists after apply. Focus can
// move without the application asking for an element: it marked a text edit focused, or the
// focused element vanished or can no longer take focus.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime { class Runtime; }
namespace vorn::runtime::memo_reuse { struct MovedSpan; }
namespace vorn::runtime::flatten { class StayedRuns; }

namespace vorn::runtime::commit_focus {

// Whether node `i` of `nodes` can take focus now: not a vacated placeholder, not inert, visible (opacity
// above 0 with every ancestor's) and laid out with a width and a height.
bool reachable(std::span<const types::Node> nodes, size_t i);

// Works out which element holds focus in `fresh`, the measured list about to be applied (an edit
// the application marked focused, a leaving element's successor, the current focus while it can
// hold it), moves focus there with `fresh` in place, and updates `last_focus` and the histories
// of focused edits whose inputs left. True when focus changed (the commit then measures again).
bool sync_requested_focus(Runtime& rt, std::vector<types::Node>& fresh);
// The same, told which nodes of `fresh` hold an input (their indices, ascending), as placing the
// list found them: what only inputs can answer is then asked of those alone. `carried` are the
// runs memo reuse moved out of the applied list (its moved spans): what they left behind holds no
// input and no focus, so the walks over the applied list pass them. `stayed` are those of them
// left standing where they were (stayed_runs.h), vacated before a walk that reads their parents.
bool sync_requested_focus(Runtime& rt, std::vector<types::Node>& fresh, std::span<const uint32_t> inputs,
                          std::span<const memo_reuse::MovedSpan> carried = {}, flatten::StayedRuns* stayed = nullptr);

// After apply: each virtual list's focus row follows the focus path, also while the focused row
// is unmounted.
void resync_focus_rows(Runtime& rt);

}  // namespace vorn::runtime::commit_focus
