#pragma once
// Which children make up a scroll viewport's content: the present direct children, the stack
// among them, and the child whose reach is the content's end. Also the vertical glide, which
// heads for the bottom when it has no target, the slack, and where a stuck viewport is painted.
#include <cstddef>
#include <optional>

namespace vorn::runtime { class Runtime; }
namespace vorn::runtime::types { struct ScrollState; }

namespace vorn::runtime::scroll_bottom {

// The viewport's present direct children (not exiting, in the scene) one at a time: the first
// after index `after` (start with `after` = the viewport), or none past its subtree.
//   for (auto c = next_scroll_child(rt, v, v); c; c = next_scroll_child(rt, v, *c))
std::optional<size_t> next_scroll_child(const Runtime& rt, size_t viewport, size_t after);

// The first present direct child that is a stack.
std::optional<size_t> scroll_stack(const Runtime& rt, size_t viewport);
// The stack child, or else the child reaching furthest down (the later one on a tie).
std::optional<size_t> scroll_content(const Runtime& rt, size_t viewport);

// One step of the vertical glide; true while it still moves. Settles at once when both the
// offset and the goal are at or past the bottom.
bool glide(types::ScrollState& state, float dt);

// One frame of the stick-to-bottom slack of a stuck viewport (only called with motion time);
// true while the slack is out or just changed.
bool step_slack(Runtime& rt, size_t viewport, types::ScrollState& state, float motion_time);

// How far the content lags its layout in the presented frame, against the viewport's bottom as
// painted now; none before the content was presented.
std::optional<double> stuck_lag(const Runtime& rt, size_t viewport, size_t content, float painted_bottom);
// The offset that pins the content's end to the viewport's painted bottom while the viewport is
// stuck; none when it is not stuck or nothing is presented yet.
std::optional<double> stuck_offset(const Runtime& rt, size_t viewport, float painted_bottom);

}  // namespace vorn::runtime::scroll_bottom
