// The runtime's reports to elements about themselves (scroll ends, visible rows, rectangles,
// visibility): one slot each, the payload handed on, no logic of their own.
#include <concepts>

#include "vorn/src/engine/runtime/input/arms.h"

namespace vorn::runtime::arms {

// Finds the element by the action's key, whatever the action's type, then calls the one handler
// slot that matches that type. An empty slot makes the report unhandled.
Exit report(Runtime& rt, action::Action& action, el::tx::Tx& tx) {
  const std::string* key = std::visit(
      [](const auto& a) -> const std::string* {
        // Only a `key` that is a plain string matches; an action with no key, or with an optional
        // one, gives null and ends as unhandled.
        if constexpr (requires { { a.key } -> std::same_as<const std::string&>; }) return &a.key;
        else return nullptr;
      },
      action);
  if (!key) return kUnhandled;
  const auto found = handlers_at(rt, *key);
  if (!found) return kUnhandled;
  // A reference into the element's handlers, so each arm copies its handler out before calling it.
  const el::handler_set::Handlers& h = *found->handlers;
  states::States s = rt.handler_states();
  using namespace action;
  switch (action.index()) {
    case index_of<ScrollAtEnd>: {
      if (!h.scroll_at_end) return kUnhandled;
      const auto handler = h.scroll_at_end;
      (*handler)(s, std::get<action::ScrollAtEnd>(action).at_end);
      return handled(true);
    }
    case index_of<ScrollNearEnd>: {
      // The slot holds a pair whose first part is the handler; both the slot and that part must be
      // set.
      if (!h.scroll_near_end || !h.scroll_near_end->first) return kUnhandled;
      const auto handler = h.scroll_near_end->first;
      (*handler)(s, std::get<action::ScrollNearEnd>(action).beyond);
      return handled(true);
    }
    case index_of<VisibleRows>: {
      if (!h.visible_rows) return kUnhandled;
      const auto handler = h.visible_rows;
      const auto [start, end] = std::get<action::VisibleRows>(action).rows;
      // Here the handler's own result decides whether the report was handled; the other arms
      // report true once they have called theirs.
      return handled((*handler)(s, start, end));
    }
    case index_of<LayoutTx>: {
      if (!h.layout) return kUnhandled;
      const auto handler = h.layout;
      (*handler)(s, std::get<action::LayoutTx>(action).rect, tx);
      return handled(true);
    }
    case index_of<Layout>: {
      // `Layout` goes to the `layout_shifted` slot and gets no transaction, while `LayoutTx` goes
      // to `layout` and does.
      if (!h.layout_shifted) return kUnhandled;
      const auto handler = h.layout_shifted;
      (*handler)(s, std::get<action::Layout>(action).rect);
      return handled(true);
    }
    case index_of<DrawnLayout>: {
      if (!h.drawn_layout) return kUnhandled;
      const auto handler = h.drawn_layout;
      (*handler)(s, std::get<action::DrawnLayout>(action).rect, tx);
      return handled(true);
    }
    case index_of<Visible>: {
      if (!h.visible) return kUnhandled;
      const auto handler = h.visible;
      (*handler)(s, std::get<action::Visible>(action).visible, tx);
      return handled(true);
    }
    // An action that has a key and an element but is not a report ends here.
    default: return kUnhandled;
  }
}

}  // namespace vorn::runtime::arms
