#pragma once
// The arms of the dispatcher, one function per family of actions, and what they share: how an
// arm ends, the handler lookup, and the event log lines. Internal to input/.
#include <optional>
#include <string>
#include <string_view>

#include "vorn/src/engine/runtime/event_log.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime {
// Offers one wheel step to the first live, reachable node at `key`: 2 when there is none or it
// has no wheel handler, 1 when its handler took the step, 0 when it declined.
uint8_t call_wheel(Runtime& rt, const std::string& key, const action::WheelEvent& event, el::tx::Tx& tx);
}  // namespace vorn::runtime

namespace vorn::runtime::arms {

// How an arm ended: handled (its transaction is folded, with `result`) or unhandled (dropped).
struct Exit {
  bool handled = true;
  bool result = false;
};
inline Exit handled(bool result) { return {true, result}; }
inline constexpr Exit kUnhandled{false, false};

// What a dispatch knows besides the action: the frame's transaction, and the handler label,
// which an arm sets once its handler ran when the label depends on that.
struct Frame {
  el::tx::Tx& frame_tx;
  const char* label = nullptr;
};

// The handler record of the live node at `key`, with its index; none when the node is gone or
// leaving. A node without a record answers with the shared empty one.
struct Found {
  size_t index = 0;
  const el::handler_set::Handlers* handlers = nullptr;
};
std::optional<Found> handlers_at(const Runtime& rt, std::string_view key);

// Pushes an event log line while the log is on; `line` is only formatted then.
template <class F>
void log(Runtime& rt, F&& line) {
  if (rt.tracing.names) event_log::push(rt.tracing.log, line());
}

Exit pointer(Runtime& rt, action::Action& action, el::tx::Tx& tx, Frame& frame);
Exit text_pointer(Runtime& rt, action::InputPointer& action, el::tx::Tx& tx);
Exit keys(Runtime& rt, action::Action& action, el::tx::Tx& tx, Frame& frame);
Exit wheel(Runtime& rt, action::Action& action, el::tx::Tx& tx, Frame& frame);
Exit report(Runtime& rt, action::Action& action, el::tx::Tx& tx);
Exit content(Runtime& rt, action::Action& action, el::tx::Tx& tx);
Exit a11y(Runtime& rt, action::A11y& action, el::tx::Tx& tx);

}  // namespace vorn::runtime::arms
