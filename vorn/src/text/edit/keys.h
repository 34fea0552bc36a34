#pragma once
// The one key event value of the framework, and the two chord classifiers text inputs use.
// A key event may carry text typed into a secure field: that text lives in a zeroising buffer and
// never appears in the event's diagnostic text.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/src/secret_buffer.h"

namespace vorn::edit::keys {

enum class Modifier : uint8_t { ShiftLeft, ShiftRight, ControlLeft, ControlRight, AltLeft, AltRight, SuperLeft, SuperRight, Fn };

namespace key {
struct Text {
  SecretBuffer text;
  friend bool operator==(const Text&, const Text&) = default;
};
struct Enter { friend bool operator==(Enter, Enter) = default; };
struct Backspace { friend bool operator==(Backspace, Backspace) = default; };
struct Delete { friend bool operator==(Delete, Delete) = default; };
struct Left { friend bool operator==(Left, Left) = default; };
struct Right { friend bool operator==(Right, Right) = default; };
struct Up { friend bool operator==(Up, Up) = default; };
struct Down { friend bool operator==(Down, Down) = default; };
struct Home { friend bool operator==(Home, Home) = default; };
struct End { friend bool operator==(End, End) = default; };
struct PageUp { friend bool operator==(PageUp, PageUp) = default; };
struct PageDown { friend bool operator==(PageDown, PageDown) = default; };
struct Insert { friend bool operator==(Insert, Insert) = default; };
struct PrintScreen { friend bool operator==(PrintScreen, PrintScreen) = default; };
struct ScrollLock { friend bool operator==(ScrollLock, ScrollLock) = default; };
struct Pause { friend bool operator==(Pause, Pause) = default; };
struct Escape { friend bool operator==(Escape, Escape) = default; };
struct Tab { friend bool operator==(Tab, Tab) = default; };
struct Command {
  char32_t ch = 0;  // letters arrive folded to lower case
  friend bool operator==(Command, Command) = default;
};
struct Function {
  uint8_t number = 0;  // F1–F24 as 1–24
  friend bool operator==(Function, Function) = default;
};
struct ContextMenu { friend bool operator==(ContextMenu, ContextMenu) = default; };
struct ModifierKey {
  Modifier modifier = Modifier::ShiftLeft;
  bool pressed = false;
  friend bool operator==(ModifierKey, ModifierKey) = default;
};
}  // namespace key

// What was pressed; the alternatives keep the declaration order of the key table.
using Key = std::variant<key::Text, key::Enter, key::Backspace, key::Delete, key::Left, key::Right, key::Up,
                         key::Down, key::Home, key::End, key::PageUp, key::PageDown, key::Insert,
                         key::PrintScreen, key::ScrollLock, key::Pause, key::Escape, key::Tab, key::Command,
                         key::Function, key::ContextMenu, key::ModifierKey>;

// Diagnostic text of a key for logs and traces. A Text key shows only its length, never the
// typed characters: the event cannot know whether it was typed into a secure field.
std::string describe(const Key& key);
std::string describe(Modifier modifier);

struct KeyEvent {
  Key key;
  bool shift = false;
  bool cmd = false;   // the primary modifier: Control on Linux
  bool alt = false;
  bool ctrl = false;  // Control apart from the primary; Linux keys never carry it
  bool logo = false;  // Super, a modifier of its own

  static KeyEvent text(std::string_view typed) { return KeyEvent{key::Text{SecretBuffer(typed)}}; }
  static KeyEvent command(char32_t ch) {
    KeyEvent e{key::Command{ch}};
    e.cmd = true;
    return e;
  }

  // The letter of a Command chord that editing reacts to (cmd+shift+z passes for redo).
  std::optional<char32_t> edit_command() const;

  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

}  // namespace vorn::edit::keys
