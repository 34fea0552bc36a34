// Interim bodies of the services the frame turn calls before their owners land: each gives the
// answer of a window in which that service has nothing to do yet. A service that lands replaces
// its body here with its own definition.
#include "vorn/src/runtime/runtime.h"

namespace vorn::runtime {

void Runtime::step_scroll(float) {}
void Runtime::reveal_row(const reveal::ScrollReveal&, bool) {}
void Runtime::drop_scroll_holds() {}
void Runtime::capture_keeps(el::tx::Tx&) {}
void Runtime::apply_keeps() {}
bool Runtime::run_action(const action::Action&, el::tx::Tx&) { return false; }
// The hover report queues the change for the next dispatch.
void Runtime::report_hover(const std::string& path, bool hovered) { actions.push(action::HoverChange{path, hovered}); }
void Runtime::cancel_pointer() {
  turn.pressed.reset();
  turn.deferred_release.reset();
}
std::array<float, 2> Runtime::to_local(size_t node, std::array<float, 2> point) const {
  const auto& box = nodes[node].layout_result;
  return {point[0] - box[0], point[1] - box[1]};
}
// The memory clipboard of headless runs: the queued write (or clear) lands at once.
void Runtime::flush_memory_clipboard() {
  frame::Latched& l = turn.latched;
  if (l.clipboard_clear) memory_clipboard.reset();
  l.clipboard_clear = false;
  if (l.clipboard_write) memory_clipboard = std::move(l.clipboard_write);
  l.clipboard_write.reset();
  const std::string content = memory_clipboard.value_or("");
  for (const uint64_t id : std::exchange(l.clipboard_reads_to_send, {})) actions.push(action::ClipboardReply{content, id});
  if (l.paste) actions.push(action::Paste{content, std::exchange(l.paste, std::nullopt)->key});
}
// Headless: links are recorded for tooling, never opened.
void Runtime::open_links(std::vector<el::tx::QueuedLink> links) {
  for (el::tx::QueuedLink& link : links) open_urls.push_back(std::move(link.link));
}

}  // namespace vorn::runtime
