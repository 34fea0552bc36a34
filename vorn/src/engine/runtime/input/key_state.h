#pragma once
// What key routing keeps between key events (input/keys.cpp, key_up.cpp, focus_keys.cpp): the
// presses whose releases are still owed, the composition filter of releases, type-ahead, and
// the Tab-reach preferences.
#include <cstdint>
#include <optional>
#include <string>

namespace vorn::runtime::key_state {

struct KeyState {
  std::optional<std::string> key_down_focus;  // focus at the last counted press, while keys are held
  uint32_t keys_down = 0;                     // counted presses whose release is not routed yet
  uint32_t composing_keys = 0;                // presses during a composition whose releases are swallowed
  bool composed_key = false;                  // a key went down during a composition
  bool key_up_swallow = false;                // the next key release is not routed
  bool has_key_up_handlers = false;           // some node handles releases (kept by apply)
  std::string type_ahead;                     // lowercased, typed within a second of each other
  double type_ahead_at = 0;
  bool full_keyboard_access = true;  // the system's preference: Tab reaches every control
  bool tab_to_all = false;           // the window's own switch with the same effect
};

}  // namespace vorn::runtime::key_state
