// The runtime's side of the pop-up menu queue: a presenter takes the front request for showing,
// and its answer (a pick or a cancel) runs the request's callback in a transaction of its own.
#include <cstdio>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "base/src/quoted.h"
#include "vorn/src/runtime/elements/elements.h"
#include "vorn/src/runtime/runtime.h"

namespace vorn::runtime {

namespace {

// A menu whose entries cannot be told apart cannot be answered.
std::optional<std::string> popup_menu_fault(const popup_menu::PopupMenu& menu) {
  std::unordered_set<std::string_view> seen;
  for (const popup_menu::Entry& e : menu.entries) {
    if (e.value.empty()) return "an item has an empty id";
    if (!seen.insert(e.value).second) return "duplicate item id " + vorn::quoted(e.value);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::optional<popup_menu::Show>> Runtime::take_popup() {
  frame::Latched& l = turn.latched;
  if (l.popup_open || l.popups.empty()) return std::nullopt;
  const el::tx::PopupRequest& front = l.popups.front();
  std::optional<std::string> fault;
  std::optional<visible::Box> box;
  if (const auto at = elements::first_named(*this, front.anchor_key)) box = drawn_rect(*at);
  if (!box) fault = "no element keyed " + vorn::quoted(front.anchor_key) + " to anchor to";
  l.popup_open = true;
  if (auto malformed = popup_menu_fault(front.menu)) fault = std::move(malformed);
  if (fault) {
    std::fprintf(stderr, "vorn: pop-up menu: %s\n", vorn::terminal_safe(*fault).c_str());
    return std::optional<popup_menu::Show>();
  }
  popup_menu::Show show{front.menu, front.anchor_key, *box};
  log_event("popup-menu:open");
  // A menu must not open under a live press.
  if (turn.pressed || turn.deferred_release) {
    cancel_pointer();
    dirty = true;
  }
  return std::optional<popup_menu::Show>(std::move(show));
}

std::expected<void, popup_menu::PopupMenuError> Runtime::resolve_popup(const std::optional<std::string>& pick) {
  using Error = popup_menu::PopupMenuError;
  frame::Latched& l = turn.latched;
  if (l.popups.empty()) return std::unexpected(Error{Error::Kind::NoMenu, {}});
  if (pick && !l.popups.front().menu.find(*pick)) return std::unexpected(Error{Error::Kind::NoItem, *pick});
  el::tx::PopupRequest request = std::move(l.popups.front());
  l.popups.pop_front();
  l.popup_open = false;
  log_event(pick ? "popup-menu:pick:" + *pick : std::string("popup-menu:cancel"));

  el::tx::Tx answer = transaction();
  if (request.on_pick) {
    states::States model = states();
    (*request.on_pick)(model, pick, answer);
  }
  latch_requests(answer);  // the callback may ask for the next menu
  action::merge(tx, std::move(answer));
  dirty = true;
  return {};
}

void Runtime::open_popup_headless() {
  auto taken = take_popup();
  while (taken && !*taken) {
    (void)resolve_popup(std::nullopt);
    taken = take_popup();
  }
}

}  // namespace vorn::runtime
