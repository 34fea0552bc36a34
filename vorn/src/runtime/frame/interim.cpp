// Interim bodies of the services the frame turn calls before their owners land: each gives the
// answer of a window in which that service has nothing to do yet. A service that lands replaces
// its body here with its own definition.
#include <algorithm>
#include <cmath>

#include "vorn/src/el/input_spec.h"
#include "vorn/src/runtime/runtime.h"

namespace vorn::runtime {

void Runtime::step_scroll(float) {}
void Runtime::reveal_row(const reveal::ScrollReveal&, bool) {}
void Runtime::drop_scroll_holds() {}
void Runtime::capture_keeps(el::tx::Tx&) {}
void Runtime::apply_keeps() {}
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
bool Runtime::playground_escape(const edit::keys::KeyEvent&, el::tx::Tx&) { return false; }
// --- scrolling (the scrolling service replaces these) ---
// A wheel gesture the device reports with phases begins: a new gesture whose idle gap is long.
void Runtime::wheel_began(const gesture::WheelInput&) {
  next_wheel_gesture();
  wheel_lock.phased = true;
  wheel_lock.last_event_at = clock_reading();
}
// Default scrolling moves the vertical viewport under the point by the vertical delta.
void Runtime::wheel_scroll_for(uint64_t, std::array<float, 2> point, std::array<float, 2> delta) {
  if (delta[1] != 0) wheel(point[0], point[1], delta[1]);
}
void Runtime::fling_xy(float x, float y, std::array<float, 2> v) { fling(x, y, v[1]); }
// A viewport's state, made on first use; its range follows its laid-out content: the lowest
// bottom edge of its descendants below its own content box.
types::ScrollState* Runtime::scroll_state_for(size_t node) {
  const types::Node& n = nodes[node];
  auto at = scroll_states.try_emplace(n.id).first;
  float bottom = n.layout_result[3] - n.layout_result[11];
  for (size_t i = node + 1; i < nodes.size(); ++i) {
    bool under = false;
    for (std::optional<size_t> p = nodes[i].parent; p && *p >= node && !under; p = nodes[*p].parent) under = *p == node;
    if (!under) break;
    bottom = std::max(bottom, nodes[i].layout_result[3]);
  }
  at->second.range = std::max(double(bottom - (n.layout_result[3] - n.layout_result[11])), 0.0);
  return &at->second;
}

// --- title bar (the title-bar service replaces these): the outcome the host reads after a
// press, with the double-press test of two presses within the interval and 4 points ---
namespace {
bool titlebar_double(const std::optional<std::pair<double, std::array<float, 2>>>& last, double now, float x, float y,
                     double interval) {
  return last && now - last->first <= interval && std::fabs(x - last->second[0]) <= 4 && std::fabs(y - last->second[1]) <= 4;
}
}  // namespace
void Runtime::press_region(double now, float x, float y, double interval) {
  if (titlebar_double(titlebar_last_press, now, x, y, interval)) {
    titlebar_last_press.reset();
    titlebar_outcome = titlebar_press::Outcome::DoubleClick;
    return;
  }
  titlebar_last_press = std::pair{now, std::array<float, 2>{x, y}};
  titlebar_outcome = titlebar_press::Outcome::WindowDrag;
}
void Runtime::press_empty(double now, float x, float y, double interval) {
  if (!(y < title_inset)) return;
  if (titlebar_double(titlebar_last_press, now, x, y, interval)) {
    titlebar_last_press.reset();
    titlebar_outcome = titlebar_press::Outcome::DoubleClick;
    return;
  }
  titlebar_last_press = std::pair{now, std::array<float, 2>{x, y}};
}

// --- playground (the component playground replaces this): the model itself ---
states::States Runtime::handler_states() { return states(); }

// Headless: links are recorded for tooling, never opened.
void Runtime::open_links(std::vector<el::tx::QueuedLink> links) {
  for (el::tx::QueuedLink& link : links) open_urls.push_back(std::move(link.link));
}

}  // namespace vorn::runtime
