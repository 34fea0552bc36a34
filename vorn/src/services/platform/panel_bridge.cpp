#include "vorn/src/services/platform/panel_bridge.h"

#include <map>
#include <set>

namespace vorn::platform::native::panel_bridge {

namespace ui = sys::native_ui;

namespace {
thread_local std::map<int64_t, Source> t_bridge_windows;  // by window number
thread_local std::set<int64_t> t_bridge_lost;              // panel numbers
}  // namespace

Answer forward(Selector selector, const Source* source, Caller caller) {
  if (!source) return Answer::Window;
  switch (selector) {
    case Selector::IsVisible:
    case Selector::OcclusionState:
    case Selector::BackingScaleFactor:
    case Selector::Screen:
    case Selector::InvalidateCursorRects: return Answer::Panel;
    case Selector::Frame:
    case Selector::IsKeyWindow:
    case Selector::InLiveResize: return source->adopted ? Answer::Panel : Answer::Window;
    case Selector::SetTitle: return source->adopted ? Answer::Both : Answer::Window;
    case Selector::SetFrame:
    case Selector::SetFrameOrigin:
    case Selector::SetContentSize:
    case Selector::SetLevel:
    case Selector::SetIgnoresMouseEvents:
      return source->adopted && caller == Caller::Framework ? Answer::Panel : Answer::Window;
    case Selector::ContentView: return caller == Caller::Framework ? Answer::Panel : Answer::Window;
  }
  return Answer::Window;
}

void add(const ui::Window& window, Source source) { t_bridge_windows[window.number] = std::move(source); }

void remove(const ui::Window& window) {
  auto it = t_bridge_windows.find(window.number);
  if (it == t_bridge_windows.end()) return;
  if (it->second.panel) t_bridge_lost.erase(it->second.panel->number);
  t_bridge_windows.erase(it);
}

const Source* source(const ui::Window& window) {
  auto it = t_bridge_windows.find(window.number);
  return it == t_bridge_windows.end() ? nullptr : &it->second;
}

bool reattach(const ui::Window& panel) {
  for (auto& [number, s] : t_bridge_windows) {
    if (!s.panel || s.panel.get() != &panel) continue;
    if (s.panel->view == s.view && s.view->window.lock() == s.panel) return false;
    for (const auto& w : ui::server().windows) {
      if (w->number == number && w->view == s.view) w->view.reset();
    }
    s.panel->view = s.view;
    s.view->window = s.panel;
    t_bridge_lost.insert(s.panel->number);
    return true;
  }
  return false;
}

bool take_lost(const ui::Window& panel) { return t_bridge_lost.erase(panel.number) > 0; }

}  // namespace vorn::platform::native::panel_bridge
