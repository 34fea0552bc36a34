#pragma once
// Keycaps for recordings: the labels the script's keys and chords show as caps, and the list of
// caps that typing grows, repeats count up and time empties.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn/src/core/dev_options/args.h"

namespace vorn::edit::keys { struct KeyEvent; }
namespace vorn::shortcuts::parse { struct Shortcut; }

namespace vorn::keycaps {

// The corner the caps sit in and their colours, as the command line names them.
using KeycapCorner = tooling::args::KeycapCorner;
using KeycapTheme = tooling::args::KeycapTheme;

struct Cap {
  std::string label;  // before counting: the typed text, or the modifiers and key joined by "+"
  uint64_t id = 0;    // names the cap's element, which it keeps while its label grows
  double time = 0;    // script seconds of the last update
  uint32_t count = 1;
  bool text = false;  // collects typed text

  // What the cap shows: long typed text cut to its end, blank text as visible spaces, a repeated
  // key with its count ("Ctrl+K ×3").
  std::string shown() const;
};

struct Keycaps {
  std::vector<Cap> caps;  // in creation order
  uint64_t next_id = 0;

  // Typing within a second of the last typed cap grows it; the same key within a second counts
  // up; anything else starts a cap.
  void push(std::string label, bool text, double t);
};

// The first character upper-cased when lowering that gives it back; the rest lowered.
std::string title(std::string_view text);
// The label of a key press and whether it is typed text; none for a modifier key's release.
std::optional<std::pair<std::string, bool>> key_label(const edit::keys::KeyEvent& event);
// The label of a chord: its modifiers' names, then its key's, joined by "+" ("Alt+Shift+K").
std::string chord_label(const shortcuts::parse::Shortcut& chord);

}  // namespace vorn::keycaps
