// Secondary (right) button presses: the press chooses the element the gesture is meant for; the
// release over that same element queues its secondary press, its link's secondary press, or, on
// selectable text with no handler of its own, selects the word and opens a "Copy" menu.
#include <cmath>

#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/view/shortcuts/parse.h"

namespace vorn::runtime {

namespace {

// Whether the element's text answers secondary presses on its links.
bool answers_link_secondary(const types::Node& n) { return n.text && n.text->rare->link_secondary && !n.text->rare->links.empty(); }

// Scans in list order, so when several nodes share a path the lowest index wins; a path no node
// has gives nullopt.
std::optional<size_t> first_at(const Runtime& rt, std::string_view path) {
  for (size_t i = 0; i < rt.tree.nodes.size(); ++i)
    if (rt.tree.nodes[i].path == path) return i;
  return std::nullopt;
}

}  // namespace

// Finds the path a secondary press at this point is meant for: first the box under the point, then
// a climb from its node through the parents. secondary_down and secondary_up both call it, so a
// press and its release are judged by the same rules.
std::optional<std::string_view> Runtime::secondary_target(float x, float y) const {
  const Point p{x, y};
  std::optional<size_t> hit;
  // Walks the boxes from last to first, so where boxes overlap the later one wins.
  for (size_t k = regions.hit_boxes.size(); k-- > 0;) {
    if (!box_contains(regions.hit_boxes[k].node, regions.hit_boxes[k].rect, p)) continue;
    hit = hit_node(regions.hit_boxes[k].node);
    // A containing box whose node cannot be resolved ends the search; the boxes beneath it do not
    // get the press.
    if (!hit) return std::nullopt;
    break;
  }
  std::optional<std::string_view> fallback;
  for (std::optional<size_t> at = hit; at; at = tree.nodes[*at].parent) {
    // The climb ends at the first node that is not live, but selectable text already found below
    // it still counts.
    if (!live_for_hit(*at)) return fallback;
    const types::Node& n = tree.nodes[*at];
    if (n.handlers.present() && n.handlers->secondary_press) return n.path;
    if (answers_link_secondary(n) && link_at(*at, p)) return n.path;
    // Text is remembered while the climb goes on, because a handler further up takes precedence.
    // Selectable text inside a row with a secondary_press handler therefore yields the row, and
    // the text is returned when no such ancestor turns up.
    if (!fallback && !n.input && n.text && n.text->selectable && !n.text->secure) fallback = n.path;
  }
  return fallback;
}

// Records what the gesture started on and queues no action; secondary_up compares the release with
// this record.
void Runtime::secondary_down(float x, float y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  pointer.position = Point{x, y};
  release_hover_hold();
  paint.focus_visible = false;
  dismiss_help();
  const std::optional<std::string_view> target = secondary_target(x, y);
  // The capture holds its own string, not the view into the node list that secondary_target
  // returns.
  pointer.secondary_capture = target ? std::optional<std::string>(*target) : std::nullopt;
  // Cleared first so that a press away from links does not inherit the link of an earlier press.
  pointer.secondary_link.reset();
  if (pointer.secondary_capture)
    if (const std::optional<size_t> i = first_at(*this, *pointer.secondary_capture); i && answers_link_secondary(tree.nodes[*i]))
      pointer.secondary_link = link_at(*i, {x, y});
}

// Ends the gesture: both captures are taken, the release is matched against them, and every path
// after that runs `leave`.
void Runtime::secondary_up(float x, float y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  const Point p{x, y};
  pointer.position = p;
  // Both values are moved out before any of the returns below, so one release uses up the press,
  // and `leave` sees no secondary capture from this gesture.
  const std::optional<uint32_t> pressed_link = std::exchange(pointer.secondary_link, std::nullopt);
  const std::optional<std::string> k = std::exchange(pointer.secondary_capture, std::nullopt);
  // Delivers a pointer leave that was held back during the gesture, or one due because the release
  // fell outside the window. It waits while another capture is active. The far edges count as
  // outside: in a viewport 800 wide, x = 800 leaves and 799.5 does not.
  const auto leave = [&] {
    if (pointer.capture || pointer.secondary_capture) return;
    const bool was = std::exchange(pointer.leave_pending, false);
    const bool outside = !(x >= 0 && y >= 0 && x < window.viewport[0] && y < window.viewport[1]);
    if (was || outside) pointer_leave();
  };
  if (!k || secondary_target(x, y) != std::optional<std::string_view>(*k)) return leave();
  // The dereference holds because the comparison above has just matched this path to a node in the
  // tree.
  const size_t n = *first_at(*this, *k);
  const Point local = to_local(n, p);
  if (answers_link_secondary(tree.nodes[n])) {
    const std::optional<uint32_t> l = link_at(n, p);
    // Press and release must be on the same link: down on link 2 and up on link 2 queues it. Down
    // on link 2 and up on link 3, or with just one end on a link, queues nothing. With no link at
    // either end the element itself is handled below.
    if (l && pressed_link == l) {
      frame_input.actions.push(action::LinkSecondary{*k, *l, local, p});
      return leave();
    }
    if (l || pressed_link) return leave();
  } else if (pressed_link) {
    return leave();
  }
  // Repeats the fallback test of secondary_target, since the path alone does not tell whether it
  // was chosen for its handler, its link or its text.
  const std::optional<size_t> m = node(*k);
  const bool plain_text = m && !tree.nodes[*m].input && tree.nodes[*m].text && tree.nodes[*m].text->selectable &&
                          !tree.nodes[*m].text->secure && !(tree.nodes[*m].handlers.present() && tree.nodes[*m].handlers->secondary_press);
  if (!plain_text) {
    frame_input.actions.push(action::SecondaryPress{*k, local, p});
    return leave();
  }
  select_word_at(*m, p);  // outside the selection: the word there becomes it
  // Read after the word selection above, so the menu offers the text selected at this moment.
  std::optional<std::string> text = copy_text();
  popup_menu::Item copy{"copy", "Copy", text.has_value(), false, std::nullopt, std::nullopt};
  if (auto shortcut = shortcuts::parse::Shortcut::from_str("mod+c")) copy.key_equivalent = shortcut->to_string();
  el::tx::PopupRequest request;
  request.menu.items.push_back(std::move(copy));
  request.anchor = popup_menu::PopupAnchor{};
  request.anchor.at = popup_menu::PopupAnchor::Point{x, y};
  // The callback owns the text, so a later change of selection does not alter what is copied. A
  // menu closed without a pick passes an empty optional, which is unequal to "copy" and does
  // nothing.
  request.on_pick = el::make_callback<void(states::States&, const std::optional<std::string>&, el::tx::Tx&)>(
      [text = std::move(text)](states::States&, const std::optional<std::string>& pick, el::tx::Tx& tx) {
        if (pick == "copy" && text) tx.copy(*text);
      });
  log_event("selection menu " + *k);
  turn.latched.popups.push_back(std::move(request));
  leave();
}

}  // namespace vorn::runtime
