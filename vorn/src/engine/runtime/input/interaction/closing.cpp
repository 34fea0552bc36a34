// Closing a timed interaction: the tracker closes it at the first present after the frame that
// built it (or, when that frame drew nothing, at the next frame's start); a slow one is sent with
// what the window held and the keyed subtrees it rebuilt most.
#include <memory>
#include <string>
#include <utility>

#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime {

namespace interaction_timing {

namespace {

// Without a name table the raw text names the interaction; only its own hash is missing.
Name unnormalised(std::string text) { return Name{std::make_shared<const std::string>(std::move(text)), 0}; }

}  // namespace

Name Timing::route(std::optional<std::string_view> screen, std::optional<std::string_view> modal) const {
  if (hooks.route) return hooks.route(screen, modal);
  std::string text(screen.value_or("root"));
  if (modal) text += "+modal:" + std::string(*modal);
  return unnormalised(std::move(text));
}

Name Timing::control(std::string_view key_path) const {
  return hooks.control ? hooks.control(key_path) : unnormalised(std::string(key_path));
}

Name Timing::fixed(std::string_view word) const {
  return hooks.fixed ? hooks.fixed(word) : unnormalised(std::string(word));
}

}  // namespace interaction_timing

void Runtime::interaction_presented(input::time::Instant presented, std::optional<input::time::Instant> display) {
  if (!dispatch.timing.on() || !dispatch.timing.hooks.finish) return;
  if (auto record = dispatch.timing.hooks.finish(presented, display)) interaction_finished(std::move(*record));
}

void Runtime::interaction_finished(interaction_timing::Finished record) {
  if (record.slow) {
    interaction_timing::Slow slow;
    slow.measured = std::move(record.measured);
    slow.nodes = tree.nodes.size();
    for (const auto& [first, count] : dispatch.reused) slow.reused_nodes += count;
    for (auto& [path, count] : interaction_timing::rebuilt_subtrees(tree.nodes, dispatch.reused))
      slow.rebuilt.emplace_back(dispatch.timing.control(path), count);
    // A sent record always names a cause; one the tracker left open goes out as queued.
    slow.cause = record.cause == interaction_timing::kNoCause ? interaction_timing::kCauseQueued : record.cause;
    if (dispatch.timing.hooks.send) dispatch.timing.hooks.send(std::move(slow));
  }
  dispatch.reused.clear();
  if (dispatch.timing.hooks.roll) dispatch.timing.hooks.roll(false);
}

void Runtime::interaction_run_ends() {
  if (!dispatch.timing.on()) return;
  if (dispatch.timing.hooks.frame_begins) {
    if (auto record = dispatch.timing.hooks.frame_begins(false)) interaction_finished(std::move(*record));
  }
  if (dispatch.timing.hooks.roll) dispatch.timing.hooks.roll(true);
  if (dispatch.timing.hooks.flush) dispatch.timing.hooks.flush();
}

}  // namespace vorn::runtime
