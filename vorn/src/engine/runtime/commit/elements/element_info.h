#pragma once
// One element of the window as developer tooling sees it after a frame: where it is drawn and
// where layout puts it, what it paints and says, its focus and input state, and whether it or its
// surroundings move. `Runtime::elements` lists one per node the motion scene shows, then entries
// for flying text, inline links and highlight marks. Plain values: nothing refers back into the
// runtime, so a list outlives the frame it describes.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "vorn/src/core/color/color.h"

namespace vorn::runtime::elements {

// x, y, width, height in window points.
struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct ElementInfo {
  std::string path;  // the key path; derived entries have paths of their own
  std::optional<std::string> key;
  std::optional<std::string> label;
  std::optional<std::string> text;      // absent for concealed text
  std::optional<std::string> help;      // only when it applies now
  std::optional<std::string> selected;  // the part of the text inside the current selection
  std::optional<uint32_t> level;
  std::string role = "group";
  std::optional<std::string_view> trace_label;  // static text
  std::optional<std::pair<std::string_view, std::string_view>> inherited_texts;  // static texts
  // Index of the parent node in the runtime's node list (for a link or mark: its text node).
  std::optional<size_t> parent;
  // Its own index in that list; none for flying text, links and marks.
  std::optional<size_t> node;

  Rect rect;     // where it is drawn now
  Rect target;   // its laid-out box, before the scroll offsets of its ancestors
  Rect visible;  // `rect` cut by its clip, never of negative size
  // The scroll displacement its scrolling ancestors apply, less what element flights carry.
  std::array<float, 2> offset{};
  color::Color fill{};
  std::optional<color::Color> color;  // the text colour, when it has one
  std::optional<Rect> caret;          // the focused text input's caret
  float opacity = 1, scale = 1, blur = 0;  // as the paint pass used them, ancestors included
  float radius = 0;
  float hover = 0, press = 0;
  // The abrupt changes it announces: 1 offset, scale or frame jumps; 2 scale or frame jumps;
  // 4 opacity jumps; 16 a hover transition that jumps.
  uint32_t intent = 0;
  float sticky = 0;  // how far its sticky setting pushed it, points

  bool focusable = false, focused = false, focus_visible = false;
  bool inert = false;       // takes no input now
  bool exiting = false;     // it or an ancestor plays its exit
  bool moving = false;      // it or an ancestor animates, or text lands on it
  bool revealing = false;   // its text appears word by word, or a text flight lands on it
  bool growing = false;     // an ancestor's growth track still moves
  bool scrolling = false;   // an ancestor's scroll is dragged or flung
  bool trace_hidden = false;  // a virtual list's container that paints nothing
  bool drag_out = false;
  bool item_selected = false;
  std::optional<bool> expanded;
  std::optional<double> loop_phase;  // 0 to 1, when it has a loop
};

}  // namespace vorn::runtime::elements
