/*
 * Keeps the state that decides which window an event reaches, and delivers it there. route()
 * handles the kinds that need no place first, then resolves a point and passes it on as a key,
 * file or pointer event, converted to the target window's own points. Windows answer by queueing
 * requests, which take effect in drain(), so a caller drains after routing. Stacking order, key
 * window, hover, capture and drag are all indices into the same member list, which never changes
 * after construction.
 */
#include "vorn/src/host/desktop_run/desk.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "base/src/quoted.h"
#include "vorn/src/app/desktop/displays.h"

namespace vorn::desktop {

namespace {

using namespace vorn::tooling;

// Kinds whose offset target means "where the pointer already is".
bool acts_at_pointer(const Kind& kind) {
  return std::holds_alternative<kind::Scroll>(kind) || std::holds_alternative<kind::Fling>(kind) ||
         std::holds_alternative<kind::Wheel>(kind) || std::holds_alternative<kind::Magnify>(kind) ||
         std::holds_alternative<kind::Rotate>(kind) || std::holds_alternative<kind::SmartMagnify>(kind);
}

bool is_down(const Kind& kind) {
  return std::holds_alternative<kind::PrimaryDown>(kind) || std::holds_alternative<kind::SecondaryDown>(kind) ||
         std::holds_alternative<kind::OtherDown>(kind);
}

bool is_up(const Kind& kind) {
  return std::holds_alternative<kind::PrimaryUp>(kind) || std::holds_alternative<kind::SecondaryUp>(kind) ||
         std::holds_alternative<kind::OtherUp>(kind);
}

bool is_key_kind(const Kind& kind) {
  return std::holds_alternative<kind::Physical>(kind) || std::holds_alternative<kind::KeyDown>(kind) ||
         std::holds_alternative<kind::CodedKey>(kind) || std::holds_alternative<kind::Paste>(kind) ||
         std::holds_alternative<kind::KeyUp>(kind);
}

float nearest_away(float v) { return std::round(v); }  // std::round takes halves away from zero

}  // namespace

// Members start stacked in index order, so the highest index is on top within its layer. Stacking
// comes before choosing the key window, because that choice searches from the top.
Desk::Desk(std::vector<std::shared_ptr<window::Member>> members, std::array<float, 2> origin, float scale,
           std::size_t tool, bool accessory)
    : members_(std::move(members)), origin_(origin), scale_(scale), tool_(tool), accessory_(accessory) {
  for (std::size_t i = 0; i < members_.size(); ++i) order_.push_back(i);
  restack();
  repair_key();
}

void Desk::restack() {
  // The comparison looks at the layer alone; the stable sort is what preserves the order within
  // each layer.
  std::stable_sort(order_.begin(), order_.end(),
                   [&](std::size_t a, std::size_t b) { return !members_[a]->on_top() && members_[b]->on_top(); });
}

std::array<float, 2> Desk::snapped_origin(std::size_t index) const {
  const window::Rect f = members_[index]->frame();
  // Rounding happens in pixels: at scale 2 an offset of 10.3 points is 20.6 pixels, becomes 21 and
  // comes back as 10.5 points.
  return {nearest_away((f.x - origin_[0]) * scale_) / scale_, nearest_away((f.y - origin_[1]) * scale_) / scale_};
}

std::optional<std::size_t> Desk::hit(float x, float y) const {
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    const window::Member& m = *members_[*it];
    if (!m.visible()) continue;
    const auto o = snapped_origin(*it);
    const window::Rect f = m.frame();
    // A click-through window does not end the search, so the point falls to whatever lies below.
    // Left and top edges belong to the window, right and bottom edges do not.
    if (o[0] > x || o[1] > y || m.click_through()) continue;
    if (x < o[0] + f.width && y < o[1] + f.height) return *it;
  }
  return std::nullopt;
}

void Desk::front(std::size_t index) {
  // The index must be one of the members, each of which is in the order exactly once. With order
  // 0, 1, 2 and window 2 on top, raising 0 gives 1, 2, 0 and restacking gives 1, 0, 2.
  order_.erase(std::find(order_.begin(), order_.end(), index));
  order_.push_back(index);
  restack();
}

bool Desk::takes_focus(std::size_t index) const {
  return members_[index]->visible() && !members_[index]->click_through();
}

void Desk::make_key(std::size_t index) {
  if (key_ == index && active_) return;
  // The old key window hears of its loss before the new one gains focus. While the application is
  // inactive the old one has no focus to lose, so only the new one is told.
  if (key_ && active_ && *key_ != index) members_[*key_]->focus(false);
  members_[index]->focus(true);
  key_ = index;
  active_ = true;
}

void Desk::apply(std::size_t index, window::Raise raise) {
  if (raise.raise && members_[index]->visible()) front(index);
  // Becoming key does not raise a window, and a request from a hidden or click-through window is
  // dropped.
  if (raise.activate && takes_focus(index)) make_key(index);
}

void Desk::repair_key() {
  // A key window that can still hold focus stays key even when others are above it; only a lost
  // one is replaced by the topmost candidate, or by none.
  if (key_ && takes_focus(*key_)) return;
  std::optional<std::size_t> top;
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    if (takes_focus(*it)) {
      top = *it;
      break;
    }
  }
  if (top == key_) return;
  // In an inactive application the key window changes silently; it is told of its focus when the
  // application becomes active again.
  if (active_) {
    if (key_) members_[*key_]->focus(false);
    if (top) members_[*top]->focus(true);
  }
  key_ = top;
}

void Desk::drain(const displays::VirtualDesktop& desktop, double t) {
  for (int pass = 1;; ++pass) {
    // Windows drain in index order, so when two of one layer ask to be raised in the same pass,
    // the higher index ends on top. One window's drain may queue work for another, hence the
    // repeated passes.
    for (std::size_t i = 0; i < members_.size(); ++i) apply(i, members_[i]->drain(desktop, t));
    repair_key();
    // A hidden window must not keep the pointer or a held press, or later moves would still be
    // sent to it.
    if (hover_ && !members_[*hover_]->visible()) hover_.reset();
    if (capture_ && !members_[*capture_]->visible()) capture_.reset();
    const bool waiting = std::any_of(members_.begin(), members_.end(), [](const auto& m) { return m->pending(); });
    if (!waiting) return;
    if (pass == kDrainPasses) {
      std::fputs(fmt::format("vorn: windows still made requests of each other after {} passes at t = {:.3f}; "
                             "the rest wait a frame\n",
                             kDrainPasses, t)
                     .c_str(),
                 stderr);
      return;
    }
  }
}

WindowFrame Desk::snapshot(std::size_t index, double t) const {
  const window::Member& m = *members_[index];
  // The frame is reported as it is, without the snapping to pixels that hit testing and input use.
  const window::Rect f = m.frame();
  WindowFrame out{m.key(), t, f.x - origin_[0], f.y - origin_[1], f.width, f.height, m.visible(), focused(index)};
  tooling::headless_run::record_frame(out);
  return out;
}

std::optional<std::array<float, 2>> Desk::find(const std::string& key) {
  std::vector<std::size_t> candidates;
  if (key_) candidates.push_back(*key_);
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    // The key window is already first in the list. Without a key window this comparison is true
    // for every index, so nothing is left out.
    if (*it != key_) candidates.push_back(*it);
  }
  for (std::size_t i : candidates) {
    if (!members_[i]->visible()) continue;
    if (auto q = members_[i]->find(key)) {
      const auto o = snapped_origin(i);
      return std::array<float, 2>{(*q)[0] + o[0], (*q)[1] + o[1]};
    }
  }
  return std::nullopt;
}

std::vector<platform::reopen::Candidate> Desk::reopen_candidates() const {
  std::vector<platform::reopen::Candidate> out;
  for (const auto& m : members_) out.push_back(m->reopen_candidate());
  return out;
}

std::expected<std::array<float, 2>, std::string> Desk::target_point(const Ev& event) {
  if (const auto* point = std::get_if<target::Point>(&event.target)) return std::array<float, 2>{point->x, point->y};
  if (const auto* element = std::get_if<target::Element>(&event.target)) {
    if (auto at = find(element->key)) return *at;
    return std::unexpected("script: no element with key " + vorn::quoted(element->key) + " in a visible window");
  }
  const auto& offset = std::get<target::Offset>(event.target);
  // For these kinds the offset's numbers are ignored. The point comes from the hovered window's
  // pointer, or is the output's corner when there is none.
  if (acts_at_pointer(event.kind)) {
    if (hover_) {
      if (auto q = members_[*hover_]->pointer()) {
        const auto o = snapped_origin(*hover_);
        return std::array<float, 2>{(*q)[0] + o[0], (*q)[1] + o[1]};
      }
    }
    return std::array<float, 2>{0, 0};
  }
  // Other offsets count from the last press, not from the last move: after a press at (100, 50),
  // an offset of (5, 0) gives (105, 50) however often it is repeated.
  return std::array<float, 2>{press_[0] + offset.dx, press_[1] + offset.dy};
}

template <class Offer>
std::optional<std::string> Desk::offer_to_all(Offer&& offer) {
  std::vector<std::size_t> candidates;
  if (key_) candidates.push_back(*key_);
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    if (*it != key_) candidates.push_back(*it);
  }
  std::optional<std::string> first_refusal;
  for (std::size_t i : candidates) {
    std::optional<std::string> refused = offer(*members_[i]);
    if (!refused) return std::nullopt;
    // Only the first refusal is kept, which is the key window's when there is one. Hidden windows
    // are asked too.
    if (!first_refusal) first_refusal = std::move(refused);
  }
  return first_refusal.value_or("no window");
}

template <class IsOpen>
std::size_t Desk::dialog_owner(IsOpen&& is_open) {
  if (key_ && is_open(*members_[*key_])) return *key_;
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    if (is_open(*members_[*it])) return *it;
  }
  // With no dialog open the event still goes to a window, whose refusal then explains the failure.
  // The fallback index may lie outside an empty desk, so callers check it against the member
  // count.
  return key_.value_or(tool_);
}

std::expected<void, std::string> Desk::route(const Ev& event, const displays::VirtualDesktop& desktop, double t) {
  const Kind& kind = event.kind;
  if (std::holds_alternative<kind::Mark>(kind)) return {};
  if (const auto* focus = std::get_if<kind::Focus>(&kind)) {
    // The key window is told only of a real change, and it stays key while the application is
    // inactive, so activation returns focus to it.
    if (focus->focused != active_ && key_) members_[*key_]->focus(focus->focused);
    active_ = focus->focused;
    return {};
  }
  if (std::holds_alternative<kind::Reopen>(kind)) {
    reopen(desktop, t);
    return {};
  }
  if (const auto* menu = std::get_if<kind::Menu>(&kind)) {
    if (auto refused = offer_to_all([&](window::Member& m) { return m.menu(menu->id); })) {
      return std::unexpected("script menu: " + *refused);
    }
    return {};
  }
  if (const auto* shortcut = std::get_if<kind::Shortcut>(&kind)) {
    if (auto refused = offer_to_all([&](window::Member& m) { return m.shortcut(shortcut->chord); })) {
      return std::unexpected("script shortcut: " + *refused);
    }
    return {};
  }
  if (const auto* pick = std::get_if<kind::MenuPick>(&kind)) {
    const std::size_t owner = dialog_owner([](window::Member& m) { return m.popup_open(); });
    if (owner >= members_.size()) return {};
    if (auto refused = members_[owner]->resolve_popup(pick->id)) return std::unexpected("script pop-up menu: " + *refused);
    return {};
  }
  if (const auto* dialog = std::get_if<kind::FileDialog>(&kind)) {
    const std::size_t owner = dialog_owner([](window::Member& m) { return m.file_dialog_open(); });
    if (owner >= members_.size()) return {};
    if (auto refused = members_[owner]->resolve_file_dialog(dialog->path)) {
      return std::unexpected("script file dialog: " + *refused);
    }
    return {};
  }
  // Only the kinds from here on need a place, so a missing element cannot fail a menu, shortcut or
  // dialog event.
  auto p = target_point(event);
  if (!p) return std::unexpected(std::move(p.error()));
  if (is_key_kind(kind)) {
    // Keys go to the key window wherever the point is, and are dropped without an error when
    // nothing has focus.
    if (active_ && key_) members_[*key_]->input(kind, (*p)[0], (*p)[1]);
    return {};
  }
  if (const auto* files = std::get_if<kind::Files>(&kind)) {
    file_drag(*files, *p);
    return {};
  }
  pointer_event(event, *p);
  return {};
}

void Desk::pointer_event(const Ev& event, std::array<float, 2> p) {
  const Kind& kind = event.kind;
  const bool captured_kind = std::holds_alternative<kind::Move>(kind) || is_up(kind);
  std::optional<std::size_t> target;
  bool hit_tested = false;
  // During a press, moves and releases stay with the pressed window even outside its frame. Hover
  // is left alone then, since no hit test was made.
  if (captured_kind && capture_) {
    target = capture_;
  } else {
    target = hit(p[0], p[1]);
    hit_tested = true;
  }
  if ((std::holds_alternative<kind::Move>(kind) || is_down(kind)) && hit_tested) {
    if (hover_ && hover_ != target) members_[*hover_]->leave();
    hover_ = target;
  }
  if (is_down(kind)) {
    press_ = p;
    // A press on the bare desktop captures nothing and deactivates the application, but the key
    // window is remembered.
    capture_ = target;
    if (target) {
      front(*target);
      make_key(*target);
    } else {
      if (key_ && active_) members_[*key_]->focus(false);
      active_ = false;
    }
  }
  // The capture ends only after the target was chosen from it, so the release still reaches the
  // pressed window.
  if (is_up(kind)) capture_.reset();
  if (!target) {
    if (std::holds_alternative<kind::Resize>(kind) && !resize_missed_) {
      resize_missed_ = true;
      std::fputs(fmt::format("vorn: script: resize at ({}, {}) hits no window\n", p[0], p[1]).c_str(), stderr);
    }
    return;
  }
  const auto o = snapped_origin(*target);
  members_[*target]->input(kind, p[0] - o[0], p[1] - o[1]);
}

void Desk::file_drag(const kind::Files& files, std::array<float, 2> p) {
  const std::optional<std::size_t> target = files.stage == FileStage::Leave ? drag_ : hit(p[0], p[1]);
  // A drag that moves to another window or off all of them sends the old one a leave first. For a
  // scripted leave the target is the dragged-over window itself, so its leave is sent once, below.
  if (drag_ && target != drag_) members_[*drag_]->input(kind::Files{FileStage::Leave, {}}, 0, 0);
  // Only the over stage keeps a window as the drag's target; any other stage ends the drag.
  drag_ = files.stage == FileStage::Over && target ? target : std::nullopt;
  if (!target) return;
  const auto o = snapped_origin(*target);
  kind::Files copy{files.stage, files.stage == FileStage::Leave ? std::vector<std::string>{} : files.paths};
  members_[*target]->input(copy, p[0] - o[0], p[1] - o[1]);
}

void Desk::reopen(const displays::VirtualDesktop& desktop, double t) {
  auto has_visible = [](const std::vector<platform::reopen::Candidate>& cs) {
    return std::any_of(cs.begin(), cs.end(), [](const auto& c) { return c.eligible && c.visible && !c.minimized; });
  };
  const bool visible_windows = has_visible(reopen_candidates());
  bool handled = accessory_;
  // The hook stands left of the "or" so that it runs for every member; the other way round, the
  // first one to handle the reopen would silence the rest.
  for (auto& m : members_) handled = m->reopen_hook(visible_windows) || handled;
  if (handled) return;
  // Requests made by the hooks are applied first, so the choice sees the windows as they now are.
  // Candidates are in member order, which makes the chosen position a member index.
  drain(desktop, t);
  if (auto chosen = platform::reopen::target(reopen_candidates())) apply(*chosen, members_[*chosen]->reopen());
}

}  // namespace vorn::desktop
