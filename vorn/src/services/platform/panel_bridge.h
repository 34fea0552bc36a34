#pragma once
// One native window that is both the shell's window and the overlay panel: the shell keeps
// sending its window messages, and the bridge decides, by selector and by who sent the message
// (the framework and the shell, or the system), whether the panel or the hidden window answers.
// It also puts the adopted view back when it was taken out of the panel.
#include <cstdint>
#include <memory>
#include <optional>

#include "sys/native_ui/native_ui.h"

namespace vorn::platform::native::panel_bridge {

struct Source {
  std::shared_ptr<sys::native_ui::ContentView> view;
  std::shared_ptr<sys::native_ui::Window> panel;
  bool adopted = true;
};

enum class Selector : uint8_t {
  ContentView, IsVisible, OcclusionState, BackingScaleFactor, Screen, InvalidateCursorRects, Frame, IsKeyWindow,
  InLiveResize, SetFrame, SetFrameOrigin, SetContentSize, SetTitle, SetLevel, SetIgnoresMouseEvents,
};
enum class Caller : uint8_t { Framework, System };
// Who answers: the panel, the hidden window itself, or both (the panel first).
enum class Answer : uint8_t { Panel, Window, Both };

// The forwarding table; `source` is the window's entry, null when it has none.
Answer forward(Selector selector, const Source* source, Caller caller);

// The window's entry, registered by adoption; an entry for the same window replaces the earlier one.
void add(const sys::native_ui::Window& window, Source source);
void remove(const sys::native_ui::Window& window);
const Source* source(const sys::native_ui::Window& window);
// Puts a lost view back into its panel; true when it had to. The panel is marked lost until
// `take_lost` consumes the mark.
bool reattach(const sys::native_ui::Window& panel);
bool take_lost(const sys::native_ui::Window& panel);

}  // namespace vorn::platform::native::panel_bridge
