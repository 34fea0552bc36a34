// The runtime's side of the pop-up menu queue: a presenter takes the front request for showing,
// and its answer (a pick or a cancel) runs the request's callback in a transaction of its own.
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/src/quoted.h"
#include "vorn/src/engine/runtime/commit/elements/elements.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime {

// The outer optional is empty when there is nothing to take: the queue is empty or a menu is
// already open. The inner one is empty when the front request cannot be shown. In that case the
// request stays at the front, marked open, until `resolve_popup` answers it.
std::optional<std::optional<popup_menu::Show>> Runtime::take_popup() {
  frame::Latched& l = turn.latched;
  if (l.popup_open || l.popups.empty()) return std::nullopt;
  const el::tx::PopupRequest& front = l.popups.front();
  std::optional<std::string> fault;
  std::optional<visible::Box> box;
  if (const std::string* key = front.anchor.key()) {
    if (const auto at = elements::first_named(*this, *key)) box = drawn_rect(*at);
    if (!box) fault = "no element keyed " + vorn::quoted(*key) + " to anchor to";
  } else {
    // A presenter cannot place a menu at a point that is not one.
    const auto point = std::get<popup_menu::PopupAnchor::Point>(front.anchor.at);
    // A point becomes a box of zero size, so keyed and point anchors go on in the same form.
    if (std::isfinite(point.x) && std::isfinite(point.y)) box = visible::Box{point.x, point.y, 0, 0};
    else fault = "no finite point to anchor to";
  }
  // Set before the faults are looked at, so a request that cannot be shown also blocks further
  // takes until it is answered.
  l.popup_open = true;
  // A fault in the menu replaces one in the anchor, so a single message is printed.
  if (auto malformed = front.menu.fault()) fault = std::move(malformed);
  if (fault) {
    std::fprintf(stderr, "vorn: pop-up menu: %s\n", vorn::terminal_safe(*fault).c_str());
    return std::optional<popup_menu::Show>();
  }
  // With no fault `box` is set, since both branches above leave either a box or a fault.
  popup_menu::Show show = popup_menu::Show::make(front.menu, front.anchor, *box);
  log_event("popup-menu:open");
  // A menu must not open under a live press.
  if (pointer.capture || pointer.secondary_capture || pointer.pending_drag_out) {
    cancel_pointer();
    app.dirty = true;
  }
  return std::optional<popup_menu::Show>(std::move(show));
}

// An empty `pick` is a cancel. A pick is checked before anything changes, so an unknown or
// disabled item leaves the request at the front and it can be answered again.
std::expected<void, popup_menu::PopupMenuError> Runtime::resolve_popup(const std::optional<std::string>& pick) {
  using Error = popup_menu::PopupMenuError;
  frame::Latched& l = turn.latched;
  if (l.popups.empty()) return std::unexpected(Error{Error::Kind::NoMenu, {}});
  if (pick) {
    const popup_menu::Item* item = l.popups.front().menu.find(*pick);
    if (!item) return std::unexpected(Error{Error::Kind::NoItem, *pick});
    if (!item->enabled) return std::unexpected(Error{Error::Kind::Disabled, *pick});
  }
  // Moved out and popped before the callback runs, so the callback already finds the queue without
  // this request and no menu open.
  el::tx::PopupRequest request = std::move(l.popups.front());
  l.popups.pop_front();
  l.popup_open = false;
  log_event(pick ? "popup-menu:pick:" + *pick : std::string("popup-menu:cancel"));

  el::tx::Tx answer = transaction();
  if (request.on_pick) {
    states::States model = states();
    (*request.on_pick)(model, pick, answer);
  }
  // Must come before the merge, which moves `answer` away.
  latch_requests(answer);  // the callback may ask for the next menu
  action::merge(frame_input.tx, std::move(answer));
  app.dirty = true;
  return {};
}

std::optional<std::string> Runtime::popup_json() const {
  const frame::Latched& l = turn.latched;
  if (l.popups.empty()) return std::nullopt;
  const el::tx::PopupRequest& front = l.popups.front();
  nlohmann::ordered_json out = nlohmann::ordered_json::parse(front.menu.to_json());
  out["open"] = l.popup_open;
  if (const std::string* key = front.anchor.key()) {
    out["anchor"] = {{"key", *key}};
  } else {
    const auto point = std::get<popup_menu::PopupAnchor::Point>(front.anchor.at);
    out["anchor"] = {{"x", point.x}, {"y", point.y}};
  }
  // The front request is not counted: three in the queue give 2.
  out["queued"] = l.popups.size() - 1;
  // Invalid UTF-8 in a string is replaced; the default handling would throw.
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Cancels from the front until `resolve_popup` fails on an empty queue. With two requests whose
// callbacks ask for nothing, the third call ends it. The cap stops callbacks that keep queueing
// menus.
void Runtime::cancel_popups() {
  constexpr size_t kMaxCancels = 64;
  for (size_t n = 0; n < kMaxCancels; ++n)
    if (!resolve_popup(std::nullopt)) return;
  frame::Latched& l = turn.latched;
  if (l.popups.empty()) return;
  std::fprintf(stderr, "vorn: pop-up menu callbacks kept asking for menus while their window went away; dropping %zu\n",
               l.popups.size());
  // These requests go without their callbacks being run.
  l.popups.clear();
  l.popup_open = false;
}

void Runtime::open_popup_headless() {
  auto taken = take_popup();
  // Loops while a request was taken but cannot be shown, cancelling it to reach the next. It ends
  // with a menu open or nothing to take.
  while (taken && !*taken) {
    (void)resolve_popup(std::nullopt);
    taken = take_popup();
  }
}

}  // namespace vorn::runtime
