// Interim bodies of the services the frame turn calls before their owners land: each gives the
// answer of a window in which that service has nothing to do yet. A service that lands replaces
// its body here with its own definition.
#include "vorn/src/el/input_spec.h"
#include "vorn/src/runtime/runtime.h"

namespace vorn::runtime {

void Runtime::step_scroll(float) {}
void Runtime::reveal_row(const reveal::ScrollReveal&, bool) {}
void Runtime::drop_scroll_holds() {}
void Runtime::capture_keeps(el::tx::Tx&) {}
void Runtime::apply_keeps() {}
// The hover report queues the change for the next dispatch.
void Runtime::report_hover(const std::string& path, bool hovered) { actions.push(action::HoverChange{path, hovered}); }
void Runtime::cancel_pointer() {
  turn.pressed.reset();
  turn.deferred_release.reset();
}
// The pointer service replaces this: until then a held press counts as the drag Escape cancels.
bool Runtime::cancel_drag() {
  if (!turn.pressed) return false;
  cancel_pointer();
  return true;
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
  for (const uint64_t id : std::exchange(l.clipboard_reads_to_send, {}))
    actions.push(action::ClipboardReply{clipboard::content::ClipboardContent::of(content), id});
  if (l.paste)
    actions.push(action::Paste{clipboard::content::ClipboardContent::of(content), *std::exchange(l.paste, std::nullopt)});
}
// --- keys: the stages other services own answer that they did not take the key ---
bool Runtime::route_stage_key(const edit::keys::KeyEvent& event, el::tx::Tx& tx) { return route_key(event, false, tx); }
bool Runtime::playground_key(const edit::keys::KeyEvent&, bool, el::tx::Tx&, bool&) { return false; }
bool Runtime::selection_key(const edit::keys::KeyEvent&, el::tx::Tx&) { return false; }
bool Runtime::playground_escape(const edit::keys::KeyEvent&, el::tx::Tx&) { return false; }
// --- pointer (the pointer service replaces these) ---
void Runtime::hide_help() {
  if (help.shown) help.shown.reset(), help.dismissed = true;
}
bool Runtime::node_contains(size_t i, std::array<float, 2> p) const {
  const auto& r = nodes[i].layout_result;
  return p[0] >= r[0] && p[0] < r[2] && p[1] >= r[1] && p[1] < r[3];
}

// --- selection (the selection service replaces these) ---
bool Runtime::press_link(const std::string&, uint32_t, el::tx::Tx&) { return false; }
bool Runtime::secondary_press_link(const std::string&, uint32_t, float, float, el::tx::Tx&) { return false; }

// --- scrolling (the scrolling service replaces this) ---
void Runtime::wheel_scroll_for(uint64_t, std::array<float, 2>, std::array<float, 2>) {}

// --- playground (the component playground replaces this): the model itself ---
states::States Runtime::handler_states() { return states(); }

// Headless: links are recorded for tooling, never opened.
void Runtime::open_links(std::vector<el::tx::QueuedLink> links) {
  for (el::tx::QueuedLink& link : links) open_urls.push_back(std::move(link.link));
}

}  // namespace vorn::runtime
