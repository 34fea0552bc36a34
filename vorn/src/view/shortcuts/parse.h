#pragma once
// Keyboard chords written as text ("alt+shift+k", "cmd+comma"): the grammar that reads them, the
// canonical text they print, and the keycaps that show them.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/src/view/shortcuts/error.h"

namespace vorn::edit::keys { struct KeyEvent; }

namespace vorn::shortcuts {

namespace parse {

inline constexpr uint8_t kControl = 1;
inline constexpr uint8_t kAlt = 2;
inline constexpr uint8_t kShift = 4;
inline constexpr uint8_t kSuper = 8;

// The window's modifier state when a physical key arrives.
struct ModifierState {
  bool shift = false, alt = false, control = false, command = false, logo = false;
};

struct Shortcut {
  uint8_t key = 0;        // a physical key: the position of its entry in the named-key table
  uint8_t modifiers = 0;  // kControl | kAlt | kShift | kSuper

  // `primary_is_control` chooses what "primary", "mod", "cmd" and "command" mean: control,
  // else super. Chords of this program are read with the primary as Control (`from_str`), as
  // Linux applications use it.
  static std::expected<Shortcut, ShortcutError> parse_on(std::string_view text, bool primary_is_control);
  static std::expected<Shortcut, ShortcutError> from_str(std::string_view text) { return parse_on(text, true); }
  // A physical key by its code name ("KeyK", "Comma", "ArrowUp") with the modifiers held; a key
  // outside the table fails with the code's name.
  static std::expected<Shortcut, ShortcutError> from_physical_key(std::string_view code, ModifierState state);

  // The key's table name ("k", "comma", "f5").
  std::string_view key_name() const;
  // The canonical text: "ctrl+", "alt+", "shift+", "super+" as present, then the key's name.
  std::string to_string() const;
  // Succeeds for a function key or a chord holding control, alt or super.
  std::expected<void, ShortcutError> require_modifier() const;
  // Only letters and digits match: same four modifiers (`chord_modifiers`), same character.
  bool matches_key(const edit::keys::KeyEvent& event) const;
  // The modifiers' names as Linux applications show them ("Ctrl", "Alt", "Shift", "Super"),
  // then the key's label; shown joined by "+" ("Ctrl+N").
  std::vector<std::string> menu_keycaps() const;
  // The keycaps joined: "Alt+Shift+K".
  std::string label() const;

  friend bool operator==(Shortcut, Shortcut) = default;
};

// A key event's modifiers as the grammar counts them: its primary (Control) or Control, Alt,
// Shift, and Super.
uint8_t chord_modifiers(const edit::keys::KeyEvent& event);

// How many keys the named-key table holds.
inline constexpr size_t kKeyCount = 86;

}  // namespace parse

namespace keys {

std::vector<std::string> modifier_keycaps(uint8_t modifiers);
// The label of a named key ("Enter", "Esc", "↑"), or the upper-cased name of a function key.
std::optional<std::string> named_label(std::string_view name);
// The character a punctuation key prints on a US keyboard; other names unchanged.
std::string us_label(std::string_view name);
// A single character's capital when it round-trips; anything else unchanged.
std::string capital(std::string_view text);

}  // namespace keys

}  // namespace vorn::shortcuts
