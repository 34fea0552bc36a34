// Requests of assistive technologies: focus, step, text edits through the same edit sequence as
// typing, and scrolling through the transaction. Like pointer input, each request may only reach
// an element the user could reach: not inert, not leaving, and within an open modal's reach.
#include <fmt/format.h>

#include "vorn/src/view/el/focus.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/engine/runtime/input/arms.h"

namespace vorn::runtime::arms {

namespace {

using namespace a11y_actions;

constexpr float kUnit = 40;  // points per scroll unit

// Whether the element at `key` exists and the user could reach it now.
bool reachable_key(const Runtime& rt, const std::string& key) {
  const std::optional<size_t> i = rt.node(key);
  return i && !rt.tree.nodes[*i].inert && !rt.behind_modal(*i);
}

}  // namespace

Exit a11y(Runtime& rt, action::A11y& action, el::tx::Tx& tx) {
  A11yAct& a = action.act;
  // The accessibility tree can name an element that input cannot reach (inert, leaving, behind
  // a modal): a focus, step or edit request for it changes nothing.
  if (a.kind.index() <= 4 && !reachable_key(rt, a.key)) return handled(false);
  states::States s = rt.handler_states();
  switch (a.kind.index()) {
    case 0: {
      log(rt, [&] { return "a11y focus " + a.key; });
      rt.set_focus(a.key, true);
      if (const auto link = std::get<act::Focus>(a.kind).link) rt.focus.focused_link = *link;
      return handled(true);
    }
    case 1: {
      // The element's own assistive step handler, else the step its focus record declares
      // (the one the tree offers increment and decrement for).
      const auto found = handlers_at(rt, a.key);
      if (!found) return handled(false);
      const auto& focus = rt.tree.nodes[found->index].focus;
      const auto handler = found->handlers->a11y_step ? found->handlers->a11y_step
                           : focus                    ? focus->on_step
                                                      : decltype(found->handlers->a11y_step){};
      if (!handler) return handled(false);
      const int32_t delta = std::get<act::Step>(a.kind).delta;
      log(rt, [&] { return fmt::format("a11y step {} {}", delta, a.key); });
      (*handler)(s, delta, tx);
      return handled(true);
    }
    case 2: case 3: case 4: {
      // An edit on an element that does not take edits leaves focus where it was.
      const auto i = rt.node(a.key);
      const el::InputSpec* input = i ? rt.tree.nodes[*i].input.get() : nullptr;
      log(rt, [&] { return "a11y edit " + a.key; });
      if (!input || !input->edit_accessor) return handled(false);
      if (rt.focus.path != a.key) rt.set_focus(a.key, true);
      const auto apply = [&](edit::TextEdit& e) -> edit::KeyOutcome {
        if (const auto* set = std::get_if<act::SetValue>(&a.kind)) {
          e.set_selection(0, e.text().size());
          return e.paste(set->value);
        }
        if (const auto* replace = std::get_if<act::ReplaceSelected>(&a.kind)) return e.paste(replace->text);
        const auto& sel = std::get<act::SetSelection>(a.kind);
        e.set_selection(e.model_index(sel.anchor), e.model_index(sel.focus));
        return {};
      };
      return handled(rt.input_edit(apply, tx));
    }
    case 5: tx.scroll_into_view(a.key); return handled(true);
    case 6: {
      const auto& by = std::get<act::ScrollBy>(a.kind);
      if (a.page && by.dx == 0) {
        tx.scroll_page(a.key, by.dy);
        return handled(true);
      }
      for (size_t i = 0; i < rt.tree.nodes.size(); ++i) {
        if (rt.tree.nodes[i].path != a.key) continue;
        const auto state = rt.scrolling.states.find(rt.tree.nodes[i].id);
        if (state == rt.scrolling.states.end()) continue;
        const auto& box = rt.tree.nodes[i].layout_result;
        const float ux = a.page ? 0.9f * box[6] : kUnit, uy = a.page ? 0.9f * box[7] : kUnit;
        tx.scroll_to_instant(a.key, float(state->second.offset_x) + float(by.dx) * ux,
                             float(state->second.offset_y) + float(by.dy) * uy);
        return handled(true);
      }
      return handled(false);
    }
    case 7: {
      const auto& to = std::get<act::ScrollTo>(a.kind);
      tx.scroll_to_instant(a.key, to.offset[0], to.offset[1]);
      return handled(true);
    }
    default: return handled(false);
  }
}

}  // namespace vorn::runtime::arms
